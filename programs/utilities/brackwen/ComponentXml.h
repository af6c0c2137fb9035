#pragma once

#include "programs/utilities/brackwen/ComponentDocument.h"

#include <memory>
#include <string>
#include <vector>

#include <tinyxml2.h>

namespace Veltra {

// The object tree of a component XML file: a top Object element whose children
// are Name, Description, an optional Value (attribute "type") and optional
// SubObjects holding further Object elements. Objects are addressed by the dotted
// path of their names from the top object down ("tolvane.license-types").
class ComponentXml {
public:
    using Document = ComponentDocument;
    using Element = tinyxml2::XMLElement;

    static const char* const OBJECT;
    static const char* const NAME;
    static const char* const DESCRIPTION;
    static const char* const VALUE;
    static const char* const TYPE;
    static const char* const SUB_OBJECTS;
    // Generated objects start with this; the patcher replaces them on every run.
    static const char* const AUTO_PREFIX;

    // The document of the bytes of a file; none, with the line and the reason,
    // when they cannot be parsed or could not be written back well-formed.
    static std::unique_ptr<Document> parseDocument(const std::string& bytes, std::string& error);
    // Reads and parses the file; none (and FATAL 9) when it cannot be read or parsed,
    // with the reason in `reason` when one is given.
    static std::unique_ptr<Document> loadDocument(const std::string& path,
                                                  std::string* reason = nullptr);
    // The document's first Object element, or the first Object inside the document
    // element when the file wraps the tree in one; none without either.
    static Element* topObject(Document& document);
    // The first segment names the top object; none when a segment is not found.
    static Element* findObject(Document& document, const std::string& path);
    // Resolves the dotted path below the object; an empty path gives the object.
    static Element* findSubObject(Element* object, const std::string& path);
    // The first child element with that tag, or none.
    static Element* childByValue(Element* element, const std::string& tag);
    // The element's text with every '\' doubled; empty for none.
    static std::string getText(const Element* element);
    // The text of the object's Name child as written, without the white space
    // around it (pretty-printers put names on lines of their own).
    static std::string getName(Element* object);
    // text := the Value's text (as written) of the object at path; a Value without
    // text receives text.
    // A missing object or Value: ERROR 27 and text unchanged.
    static void getValue(Document& document, const std::string& path, std::string& text);
    // Appends a new object below the object at parentPath (nothing when there is
    // none). The Value is written when value is not empty or writeEmptyValue is set.
    static void setObject(Document& document, const std::string& parentPath,
                          const std::string& name, const std::string& description,
                          const std::string& value, const std::string& valueType,
                          bool writeEmptyValue);
    // The same below a parent object already found; returns the new object. It is
    // laid out like the rest of the file (indented as its siblings, or on one line
    // when the file has no line breaks between tags).
    static Element* addObject(Element* parent, const std::string& name,
                              const std::string& description, const std::string& value,
                              const std::string& valueType, bool writeEmptyValue);
    // A new object and the objects below it, for addObjectText.
    struct NewObject {
        std::string name;
        std::string description;
        std::string value;
        std::string valueType;
        bool writeEmptyValue = false;
        std::vector<NewObject> children;
    };
    // Appends the object below the parent as addObject would lay it out and write
    // it, but held as one piece of text: the many objects a patch run generates
    // would otherwise cost a dozen nodes each. Nothing finds it in the tree.
    static void addObjectText(Element* parent, const NewObject& object);
    // Removes the objects below the list object whose names start with "auto_".
    static void findAutoObjects(Element* listObject);
    // The path of the list object of a component file, chosen by the file name
    // (any case): "*tolvane*", "*penhal*", "*skerrow*"; empty for any other name.
    static std::string listObjectPath(const std::string& fileName);
    // The document as the bytes of its file.
    static std::string print(const Document& document);
};

} // namespace Veltra
