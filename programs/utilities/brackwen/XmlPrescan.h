#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Veltra {

// A pass over the UTF-8 text of a component file before the XML parser sees it.
// The parser takes much that is not well-formed and would write it back as it
// is; this pass refuses it instead: malformed tags, declarations and DOCTYPEs,
// names that are not XML names, entity declarations and references to undeclared
// entities, more than one root element, text outside it, "--" in a comment, "]]>"
// in text, '<' in an attribute value. It also keeps what the parser would drop:
// white space outside the root element is kept aside, and white space between
// tags (and every carriage return in text) goes to the parser as references, so
// that it stays in the tree as it was. A reference to a TAB, line feed or carriage
// return goes as its mark (XmlEncoding::referenceMark), so that it is written back
// as a reference.
class XmlPrescan {
public:
    explicit XmlPrescan(const std::string& text);

    // False when the text is refused; error() then gives the line and the reason.
    bool run();
    // The text for the parser.
    const std::string& prepared() const { return prepared_; }
    // The white space before each node outside the root element (the root
    // included), then the white space after the last.
    const std::vector<std::string>& spacing() const { return spacing_; }
    // The line of the file on which a line of the prepared text begins.
    int originalLine(int preparedLine) const;
    const std::string& error() const { return error_; }

private:
    bool markup();
    bool characters();
    bool comment();
    bool characterData();
    bool instruction();
    bool documentType();
    bool endTag();
    bool startTag();
    std::size_t attribute(std::size_t at);
    bool reference(std::size_t at);
    void markTopLevelNode();

    bool startsWith(const char* text) const;
    // The position of text in [from, end), else end.
    std::size_t findBefore(const char* text, std::size_t from, std::size_t end) const;
    // Copies the text up to `end` to the prepared text.
    void copy(std::size_t end);
    void copyText(std::size_t end, std::size_t marked);
    void keepLineBreak();
    bool fail(const std::string& reason);

    const std::string& text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int depth_ = 0;
    bool rootSeen_ = false;
    // The last markup copied was a start or end tag.
    bool afterTag_ = false;
    std::string prepared_;
    std::string gap_;
    std::vector<std::string> spacing_;
    std::vector<int> lines_;
    // References of marked characters: where each begins and ends, and its mark, in
    // text order; copy() puts the mark in their place.
    struct Mark {
        std::size_t begin;
        std::size_t end;
        char mark;
    };
    std::vector<Mark> marks_;
    std::size_t nextMark_ = 0;
    std::string error_;
};

} // namespace Veltra
