/*
 * Loads component files and edits their nested Object elements, which are addressed by names
 * joined with dots. Loading runs from the file's bytes through parseDocument to a tree; findObject
 * then descends from the top object through the SubObjects lists, and setObject adds below the
 * object it finds. New objects come in two forms: addObject builds elements, while addObjectText
 * composes the whole object as markup in one text node. Both place their result with
 * appendInLayout and take the indentation from ComponentDocument, so added lines follow the file's
 * own layout. Changes stay in the tree, and print returns them as bytes.
 */
#include "programs/utilities/brackwen/ComponentXml.h"

#include "programs/utilities/brackwen/BrackwenLog.h"
#include "programs/utilities/brackwen/BrackwenMessage.h"
#include "programs/utilities/brackwen/RegularFile.h"
#include "programs/utilities/brackwen/XmlEncoding.h"
#include "shared/library/common/StringUtils.h"

#include <cstring>

namespace Veltra {

namespace {

using Node = tinyxml2::XMLNode;

const char* const WHITE_SPACE = " \t\r\n";

bool isBlank(const char* text) {
    // strspn stops at the first other character or at the terminator, so an empty text counts as
    // blank.
    return text[std::strspn(text, WHITE_SPACE)] == '\0';
}

bool isSpaceText(const Node* node) {
    const tinyxml2::XMLText* text = node == nullptr ? nullptr : node->ToText();
    // A CDATA section is content even when it holds nothing but blanks, so it is not taken for
    // layout.
    return text != nullptr && !text->CData() && isBlank(text->Value());
}

// Counts the elements above the node. The root element gives 0, because its parent is the
// document; a node that is not linked yet gives 0 as well.
int levelOf(const Node* node) {
    int level = 0;
    for (const Node* parent = node->Parent(); parent != nullptr && parent->ToElement() != nullptr;
         parent = parent->Parent()) {
        ++level;
    }
    return level;
}

// Appends child as the last element of parent: on a line of its own one level
// deeper than parent, before the white space that closes parent.
void appendInLayout(ComponentXml::Element* parent, Node* child) {
    const ComponentDocument& document = ComponentDocument::of(*parent);
    if (!document.hasLines()) {
        // In a file that runs its tags together, added white space would be the only layout in it,
        // so the child goes in bare.
        parent->InsertEndChild(child);
        return;
    }
    tinyxml2::XMLDocument* tree = parent->GetDocument();
    const int level = levelOf(parent);
    Node* closing = parent->LastChild();
    Node* space = tree->NewText(document.indentation(level + 1).c_str());
    // The white space before the parent's end tag stays last. With two blanks per level and a
    // parent on level 1, the list ends in "\n" and two blanks; "\n" and four blanks and then the
    // child go in front of that, and the end tag keeps its place.
    if (isSpaceText(closing)) {
        Node* before = closing->PreviousSibling();
        // The closing white space is the parent's only child, so there is no node to insert after.
        if (before == nullptr) {
            parent->InsertFirstChild(space);
        } else {
            parent->InsertAfterChild(before, space);
        }
        parent->InsertAfterChild(space, child);
        return;
    }
    // Nothing closes the parent yet, as in a SubObjects element just made. The white space before
    // the child and the one before the end tag are both added, and the next call finds the latter
    // as closing.
    parent->InsertEndChild(space);
    parent->InsertEndChild(child);
    parent->InsertEndChild(tree->NewText(document.indentation(level).c_str()));
}

// The line the object stood on goes with it: the line break and indentation before
// it, which is what appendInLayout put there, also when text before it joined them
// on reading. A file without line breaks between its tags was given none.
void removeLineBefore(Node* object) {
    tinyxml2::XMLText* text =
        object->PreviousSibling() == nullptr ? nullptr : object->PreviousSibling()->ToText();
    if (text == nullptr || text->CData() || !ComponentDocument::of(*object).hasLines()) {
        return;
    }
    const std::string value = text->Value();
    const std::size_t lineFeed = value.rfind('\n');
    // Something other than blanks and TABs after the last line feed means the object shares its
    // line with text, which then stays untouched.
    if (lineFeed == std::string::npos ||
        value.find_first_not_of(" \t", lineFeed + 1) != std::string::npos) {
        return;
    }
    // "abc\r\n    " is cut to "abc", with lineStart 3. Of "\n\n  " the first line feed remains, so
    // an empty line above the object survives.
    const std::size_t lineStart =
        lineFeed > 0 && value[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
    // Nothing would be left of the text, so the node goes instead of staying behind empty.
    if (lineStart == 0) {
        object->Parent()->DeleteChild(text);
        return;
    }
    text->SetValue(value.substr(0, lineStart).c_str());
}

// Text and attribute values as the parser's printer escapes them.
void appendEscaped(std::string& out, const std::string& text, bool attribute) {
    for (const char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            // Quotes need escaping just inside an attribute, where they could end the value; in
            // text they stay as they are.
            out += attribute ? "&quot;" : "\"";
            break;
        case '\'':
            out += attribute ? "&apos;" : "'";
            break;
        default:
            out += ch;
        }
    }
}

// What addTextChild adds, as text.
void appendTextChild(std::string& out, const std::string& space, const char* tag,
                     const std::string& text, const std::string* type) {
    out += space;
    out += '<';
    out += tag;
    if (type != nullptr) {
        out += " type=\"";
        appendEscaped(out, *type, true);
        out += '"';
    }
    out += '>';
    // Cleaning and marking come before escaping, the same order as in addTextChild, where the
    // printer escapes at the end. The tag is written unescaped, so it must be a valid element
    // name.
    appendEscaped(out, XmlEncoding::markedValue(XmlEncoding::cleanValue(text)), false);
    out += "</";
    out += tag;
    out += '>';
}

// The object whose start tag stands at level, laid out as addObject lays it out.
void appendObjectText(std::string& out, const ComponentDocument& document,
                      const ComponentXml::NewObject& object, int level) {
    static const std::string none;
    const bool lines = document.hasLines();
    // The reference is held across the recursive calls below, which may add deeper levels. The
    // deque in ComponentDocument keeps it valid.
    const std::string& inner = lines ? document.indentation(level + 1) : none;
    // The white space before this tag is the caller's part: the loop below writes it for children,
    // appendInLayout for the outermost object.
    out += "<Object>";
    appendTextChild(out, inner, ComponentXml::NAME, object.name, nullptr);
    appendTextChild(out, inner, ComponentXml::DESCRIPTION, object.description, nullptr);
    // An empty value leaves the whole Value element out unless writeEmptyValue asks for it;
    // addObject applies the same rule.
    if (!object.value.empty() || object.writeEmptyValue) {
        appendTextChild(out, inner, ComponentXml::VALUE, object.value, &object.valueType);
    }
    if (!object.children.empty()) {
        out += inner;
        out += "<SubObjects>";
        for (const ComponentXml::NewObject& child : object.children) {
            out += lines ? document.indentation(level + 2) : none;
            // Two levels deeper, because SubObjects takes the one between. For an object on level
            // 2, Name and SubObjects stand on level 3 and the child objects on level 4.
            appendObjectText(out, document, child, level + 2);
        }
        out += inner;
        out += "</SubObjects>";
    }
    out += lines ? document.indentation(level) : none;
    out += "</Object>";
}

// The parent's list of sub-objects, made (in the file's layout) when it has none.
ComponentXml::Element* subObjectsOf(ComponentXml::Element* parent) {
    ComponentXml::Element* children = ComponentXml::childByValue(parent, ComponentXml::SUB_OBJECTS);
    if (children == nullptr) {
        children = parent->GetDocument()->NewElement(ComponentXml::SUB_OBJECTS);
        // NewElement makes an unlinked node; this call links it into the parent.
        appendInLayout(parent, children);
    }
    return children;
}

ComponentXml::Element* addTextChild(ComponentXml::Element* parent, const char* tag,
                                    const std::string& text) {
    ComponentXml::Element* child = parent->GetDocument()->NewElement(tag);
    child->SetText(XmlEncoding::markedValue(XmlEncoding::cleanValue(text)).c_str());
    // The parent must already be linked in its final place, since the indentation is counted from
    // its ancestors.
    appendInLayout(parent, child);
    return child;
}

} // namespace

const char* const ComponentXml::OBJECT = "Object";
const char* const ComponentXml::NAME = "Name";
const char* const ComponentXml::DESCRIPTION = "Description";
const char* const ComponentXml::VALUE = "Value";
const char* const ComponentXml::TYPE = "type";
const char* const ComponentXml::SUB_OBJECTS = "SubObjects";
// Objects whose names begin with this are the ones findAutoObjects deletes.
const char* const ComponentXml::AUTO_PREFIX = "auto_";

std::unique_ptr<ComponentXml::Document> ComponentXml::parseDocument(const std::string& bytes,
                                                                    std::string& error) {
    std::unique_ptr<Document> document(new Document());
    // On failure the half-read document is freed with the pointer, and the caller gets null and
    // the error text.
    if (!document->parse(bytes, error)) {
        return nullptr;
    }
    return document;
}

std::unique_ptr<ComponentXml::Document> ComponentXml::loadDocument(const std::string& path,
                                                                   std::string* reason) {
    BrackwenLog::debug(3, "Creating DOM tree from \"", path, "\"...");
    std::string bytes;
    int error = 0;
    std::string failure = RegularFile::read(path, bytes, error);
    std::unique_ptr<Document> document;
    // An empty failure means the file was read. The parser then reports into the same string, so
    // the log and the caller get one reason whichever step failed.
    if (failure.empty()) {
        document = parseDocument(bytes, failure);
    }
    if (!document) {
        BrackwenLog::log(LogSink::SEVERITY_FATAL, BrackwenMessage::COMPONENT_UNREADABLE, path,
                         failure);
        // The reason is optional; the failure is logged in either case.
        if (reason != nullptr) {
            *reason = failure;
        }
        return nullptr;
    }
    BrackwenLog::debug(3, "Finished parsing file.");
    return document;
}

ComponentXml::Element* ComponentXml::topObject(Document& document) {
    // The top object is either the root element itself or, in a file with another root, the first
    // Object directly inside it.
    Element* top = document.tree().FirstChildElement(OBJECT);
    if (top != nullptr) {
        return top;
    }
    Element* root = document.tree().RootElement();
    return root == nullptr ? nullptr : root->FirstChildElement(OBJECT);
}

ComponentXml::Element* ComponentXml::findObject(Document& document, const std::string& path) {
    Element* top = topObject(document);
    if (top == nullptr) {
        return nullptr;
    }
    const std::size_t dot = path.find('.');
    // The first part of the path must name the top object. For "skerrow.sources" the top object
    // has to be called "skerrow", and "sources" is then sought below it. Without a dot, substr
    // takes the whole path.
    if (getName(top) != path.substr(0, dot)) {
        return nullptr;
    }
    // An empty rest makes findSubObject return the top object itself.
    return findSubObject(top, dot == std::string::npos ? std::string() : path.substr(dot + 1));
}

ComponentXml::Element* ComponentXml::findSubObject(Element* object, const std::string& path) {
    std::size_t start = 0;
    // For "a.b" the first pass looks for "a" and sets start to 2; the second looks for "b" and
    // sets start to npos, which ends the loop. A name that itself holds a dot cannot be reached,
    // because the path is cut there.
    while (object != nullptr && !path.empty() && start != std::string::npos) {
        const std::size_t dot = path.find('.', start);
        const std::string segment =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        start = dot == std::string::npos ? dot : dot + 1;
        Element* children = childByValue(object, SUB_OBJECTS);
        // Cleared before the search, so a part that is not found ends the loop and null is
        // returned.
        object = nullptr;
        for (Element* child = children == nullptr ? nullptr : children->FirstChildElement(OBJECT);
             child != nullptr; child = child->NextSiblingElement(OBJECT)) {
            // Among objects of equal name the first in the file wins. Case matters.
            if (getName(child) == segment) {
                object = child;
                break;
            }
        }
    }
    return object;
}

ComponentXml::Element* ComponentXml::childByValue(Element* element, const std::string& tag) {
    // Looks at direct children and takes the first with the tag. A null element gives null, so
    // callers can chain lookups without checking each step.
    return element == nullptr ? nullptr : element->FirstChildElement(tag.c_str());
}

std::string ComponentXml::getText(const Element* element) {
    std::string doubled = XmlEncoding::unmarked(element == nullptr ? nullptr : element->GetText());
    // C:\tmp comes back as C:\\tmp, so the result must not be written into the file again as a
    // value.
    StringUtils::replaceAll(doubled, "\\", "\\\\");
    return doubled;
}

std::string ComponentXml::getName(Element* object) {
    const Element* name = childByValue(object, NAME);
    // Read without getText, so backslashes stay single and a name compares with a path as the file
    // holds it, apart from white space at its ends.
    std::string trimmed = XmlEncoding::unmarked(name == nullptr ? nullptr : name->GetText());
    StringUtils::trim(trimmed);
    return trimmed;
}

void ComponentXml::getValue(Document& document, const std::string& path, std::string& text) {
    // text works both ways: it comes in as the value to use when the file has none, and goes out
    // as the file's value when there is one. If the object or its Value is missing, the error is
    // logged and text stays as it came.
    Element* object = findObject(document, path);
    if (object == nullptr) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::VALUE_UNREADABLE, path, text,
                         "Not found");
        return;
    }
    Element* value = childByValue(object, VALUE);
    if (value == nullptr) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::VALUE_UNREADABLE, path, text,
                         "Missing value object");
        return;
    }
    // White space alone names no program: such a Value is filled like an empty one.
    const std::string current = XmlEncoding::unmarked(value->GetText());
    if (isBlank(current.c_str())) {
        value->SetText(XmlEncoding::markedValue(XmlEncoding::cleanValue(text)).c_str());
        return;
    }
    // Copied into another Value as it stands: backslashes are not doubled here.
    text = current;
}

void ComponentXml::setObject(Document& document, const std::string& parentPath,
                             const std::string& name, const std::string& description,
                             const std::string& value, const std::string& valueType,
                             bool writeEmptyValue) {
    Element* parent = findObject(document, parentPath);
    // An unknown parent path adds nothing and is not reported to the caller.
    if (parent != nullptr) {
        addObject(parent, name, description, value, valueType, writeEmptyValue);
    }
}

ComponentXml::Element* ComponentXml::addObject(Element* parent, const std::string& name,
                                               const std::string& description,
                                               const std::string& value,
                                               const std::string& valueType, bool writeEmptyValue) {
    // Equal names are not checked for. A second object of the same name is added behind the first,
    // and path lookups keep finding the first.
    Element* children = subObjectsOf(parent);
    Element* object = parent->GetDocument()->NewElement(OBJECT);
    // Linked before it is filled: levelOf counts ancestors, so the children of an unlinked object
    // would be indented as if it were the root element.
    appendInLayout(children, object);
    addTextChild(object, NAME, name);
    addTextChild(object, DESCRIPTION, description);
    if (!value.empty() || writeEmptyValue) {
        addTextChild(object, VALUE, value)->SetAttribute(TYPE, valueType.c_str());
    }
    return object;
}

void ComponentXml::addObjectText(Element* parent, const NewObject& object) {
    Element* children = subObjectsOf(parent);
    ComponentDocument& document = ComponentDocument::of(*parent);
    std::string text;
    // The object will be a child of the list, hence one level below it. The level is passed in
    // because the markup has no ancestors to count.
    appendObjectText(text, document, object, levelOf(children) + 1);
    // The object enters the tree as a text node. findObject and findAutoObjects walk elements, so
    // they do not see it until the printed file is parsed again.
    appendInLayout(children, document.newMarkup(std::move(text)));
}

void ComponentXml::findAutoObjects(Element* listObject) {
    Element* children = childByValue(listObject, SUB_OBJECTS);
    Element* child = children == nullptr ? nullptr : children->FirstChildElement(OBJECT);
    while (child != nullptr) {
        // Fetched first, because DeleteChild frees the child and its sibling links.
        Element* next = child->NextSiblingElement(OBJECT);
        // A name shorter than the prefix does not match, and neither does "Auto_x", as the
        // comparison minds case. Objects nested deeper are not looked at themselves, but go when
        // the one holding them is deleted.
        if (getName(child).compare(0, std::strlen(AUTO_PREFIX), AUTO_PREFIX) == 0) {
            // Has to come before the deletion, since it finds the white space through the object's
            // previous sibling.
            removeLineBefore(child);
            children->DeleteChild(child);
        }
        child = next;
    }
}

std::string ComponentXml::listObjectPath(const std::string& fileName) {
    // The first match decides: a name holding both "tolvane" and "skerrow" gives the tolvane path.
    // With no match the result is empty, which the caller has to check for.
    if (StringUtils::matchWildcardNoCase("*tolvane*", fileName)) {
        return "tolvane.license-types";
    }
    if (StringUtils::matchWildcardNoCase("*penhal*", fileName)) {
        return "penhalcollector.sources";
    }
    if (StringUtils::matchWildcardNoCase("*skerrow*", fileName)) {
        return "skerrow.sources";
    }
    return std::string();
}

std::string ComponentXml::print(const Document& document) {
    return document.print();
}

} // namespace Veltra
