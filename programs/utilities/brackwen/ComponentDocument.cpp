/*
 * Turns the bytes of an XML file into a tinyxml2 tree and back while keeping what the tree alone
 * would lose. parse settles the byte-order mark and the encoding, decodes the rest and hands it to
 * parseTree, which runs XmlPrescan ahead of tinyxml2; print goes the other way with the state that
 * parse stored. The tree carries a pointer to its owner, so a node leads back to its document
 * through of(). The layout is derived from the tree on first request and then cached, so parse has
 * to come before hasLines and indentation.
 */
#include "programs/utilities/brackwen/ComponentDocument.h"

#include "programs/utilities/brackwen/XmlPrescan.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace Veltra {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    // compare clips the range to the text's length, so a text shorter than the prefix is simply
    // unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// What the parser's error codes mean, for the administrator.
std::string describe(tinyxml2::XMLError error) {
    switch (error) {
    case tinyxml2::XML_ERROR_PARSING_ELEMENT:
        return "an element cannot be read";
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
        return "an attribute cannot be read (or is given twice)";
    case tinyxml2::XML_ERROR_PARSING_TEXT:
        return "a text cannot be read";
    case tinyxml2::XML_ERROR_PARSING_DECLARATION:
        return "a processing instruction is only allowed at the start of the file";
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
        return "an end tag does not match its start tag";
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT:
        return "the file is empty";
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED:
        return "elements are nested more than " + std::to_string(TINYXML2_MAX_ELEMENT_DEPTH) +
               " levels";
    default:
        // Codes without a case above come out as tinyxml2's own identifier.
        return tinyxml2::XMLDocument::ErrorIDToName(error);
    }
}

// Tells the text nodes that hold markup.
char markupTag;

// The printer of the files: compact (the tree holds the layout), text nodes that
// hold markup written as they stand, and everything appended to one text, with no
// buffer of its own to copy from.
class ComponentPrinter : public tinyxml2::XMLPrinter {
public:
    // The null file and the compact flag go to the base class; the overrides of Write, Putc and
    // Print below send its output to out_.
    explicit ComponentPrinter(std::string& out) : tinyxml2::XMLPrinter(nullptr, true), out_(out) {}

    bool Visit(const tinyxml2::XMLText& text) override {
        // The address of markupTag is the sign, not its value, so nothing needs to be stored in
        // it.
        if (text.GetUserData() != &markupTag) {
            return tinyxml2::XMLPrinter::Visit(text);
        }
        // The parent's start tag is still open at this point. Without this call its '>' would be
        // missing before the markup.
        SealElementIfJustOpened();
        Write(text.Value());
        return true;
    }

protected:
    void Write(const char* data, std::size_t size) override { out_.append(data, size); }
    void Putc(char ch) override { out_ += ch; }
    void Print(const char* format, ...) override {
        va_list arguments;
        va_start(arguments, format);
        char buffer[256];
        const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
        va_end(arguments);
        if (length > 0) {
            // vsnprintf returns the length the full text needs, so the count is capped at 255, the
            // characters the buffer holds before its terminator.
            out_.append(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
        }
    }

private:
    using tinyxml2::XMLPrinter::Write;
    // A reference: the string has to outlive the printer, and several printers can append to the
    // same one in turn.
    std::string& out_;
};

} // namespace

tinyxml2::XMLText* ComponentDocument::newMarkup(std::string markup) {
    // Counted before the move, which may leave markup empty.
    size_ += markup.size();
    markup_.push_back(std::move(markup));
    tinyxml2::XMLText* node = tree_.NewText("");
    // With true, tinyxml2 keeps just the pointer. It stays valid because push_back on a deque does
    // not move existing strings, and because markup_ is declared before tree_ and so is destroyed
    // after it.
    node->SetValue(markup_.back().c_str(), true);
    node->SetUserData(&markupTag);
    return node;
}

ComponentDocument::ComponentDocument() {
    // Both forms of of() cast this pointer back, so the user data of the tree must stay this
    // object.
    tree_.SetUserData(this);
}

const ComponentDocument& ComponentDocument::of(const tinyxml2::XMLNode& node) {
    return *static_cast<const ComponentDocument*>(node.GetDocument()->GetUserData());
}

ComponentDocument& ComponentDocument::of(tinyxml2::XMLNode& node) {
    return *static_cast<ComponentDocument*>(node.GetDocument()->GetUserData());
}

bool ComponentDocument::hasLines() const {
    readLayout();
    return lines_;
}

const std::string& ComponentDocument::indentation(int level) const {
    readLayout();
    // Builds the missing levels from the one above. With the line break "\n" and a unit of two
    // blanks, level 0 is "\n", level 1 is "\n" and two blanks, level 2 is "\n" and four. The level
    // must not be negative.
    while (indentations_.size() <= static_cast<std::size_t>(level)) {
        indentations_.push_back(indentations_.empty() ? lineBreak_ : indentations_.back() + unit_);
    }
    return indentations_[static_cast<std::size_t>(level)];
}

void ComponentDocument::readLayout() const {
    if (layoutRead_) {
        return;
    }
    // Set before the search, so a file without line breaks is not searched again. Later changes to
    // the tree do not alter the answer, and a call on an empty tree would fix it as "no lines".
    layoutRead_ = true;
    lineBreak_ = "\n";
    const tinyxml2::XMLElement* root = tree_.RootElement();
    for (const tinyxml2::XMLNode* child = root == nullptr ? nullptr : root->FirstChild();
         child != nullptr && child->ToElement() == nullptr; child = child->NextSibling()) {
        const tinyxml2::XMLText* text = child->ToText();
        const std::string space = text == nullptr || text->CData() ? "" : text->Value();
        // Only the blanks and TABs after the last line end indent: a carriage return
        // taken into the unit would add a line on every run.
        const std::size_t lineEnd = space.find_last_of("\r\n");
        // Just a text of pure white space with a line feed in it decides. Other text and comments
        // are passed over until the first element ends the loop, which leaves lines_ false.
        if (space.find('\n') != std::string::npos &&
            space.find_first_not_of(" \t\r\n") == std::string::npos) {
            lines_ = true;
            // The value "\r\n\t" has lineEnd 1, so the line break becomes "\r\n" and the unit one
            // TAB. After "\n\n  " the unit is two blanks; the empty line is not repeated.
            const bool crlf = space[lineEnd] == '\n' && lineEnd > 0 && space[lineEnd - 1] == '\r';
            lineBreak_ = crlf ? "\r\n" : "\n";
            unit_ = space.substr(lineEnd + 1);
            return;
        }
    }
}

bool ComponentDocument::parse(const std::string& bytes, std::string& error) {
    if (startsWith(bytes, "\xFE\xFF") || startsWith(bytes, "\xFF\xFE")) {
        error = "line 1: UTF-16 files are not supported";
        return false;
    }
    size_ = bytes.size();
    byteOrderMark_ = startsWith(bytes, XmlEncoding::UTF8_MARK);
    // The mark is cut off here and put back by print, so neither the declaration check nor the
    // parser meets it.
    const std::string body = byteOrderMark_ ? bytes.substr(XmlEncoding::UTF8_MARK.size()) : bytes;
    if (!XmlEncoding::declared(body, encoding_, error)) {
        return false;
    }
    if (byteOrderMark_ && encoding_ != XmlEncoding::UTF8) {
        error = "line 1: a UTF-8 byte-order mark contradicts the declared encoding";
        return false;
    }
    std::string text;
    // decode fills the text that parseTree reads. When it fails, parseTree does not run and
    // decode's error stands.
    return XmlEncoding::decode(body, encoding_, text, error) && parseTree(text, error);
}

bool ComponentDocument::parseTree(const std::string& text, std::string& error) {
    XmlPrescan prescan(text);
    if (!prescan.run()) {
        error = prescan.error();
        return false;
    }
    const std::string& prepared = prescan.prepared();
    if (tree_.Parse(prepared.data(), prepared.size()) != tinyxml2::XML_SUCCESS) {
        // tinyxml2 read the prepared text, so its line number is mapped back to the line in the
        // text before preparation.
        error = "line " + std::to_string(prescan.originalLine(tree_.ErrorLineNum())) + ": " +
                describe(tree_.ErrorID());
        return false;
    }
    spacing_ = prescan.spacing();
    return true;
}

std::string ComponentDocument::print() const {
    std::string text = byteOrderMark_ ? XmlEncoding::UTF8_MARK : std::string();
    // Room for the layout written around added objects too.
    text.reserve(size_ + size_ / 8);
    // The entry at index stands before the top-level node of that index, and the last entry
    // follows the last node. With two nodes, entries 0 and 1 precede them and entry 2 ends the
    // file.
    std::size_t index = 0;
    for (const tinyxml2::XMLNode* node = tree_.FirstChild(); node != nullptr;
         node = node->NextSibling(), ++index) {
        if (index < spacing_.size()) {
            text += spacing_[index];
        }
        // The compact printer adds no line breaks between top-level nodes, so what separates them
        // comes from spacing_.
        ComponentPrinter printer(text);
        node->Accept(&printer);
    }
    if (index < spacing_.size()) {
        text += spacing_.back();
    }
    // Works on the whole text while it is still UTF-8; the conversion to the file's encoding comes
    // last.
    XmlEncoding::writeMarks(text);
    if (encoding_ != XmlEncoding::UTF8) {
        return XmlEncoding::encode(text, encoding_);
    }
    return text;
}

} // namespace Veltra
