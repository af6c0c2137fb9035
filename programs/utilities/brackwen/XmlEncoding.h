#pragma once

#include <string>

namespace Veltra {

// The encodings a component file may declare, and the conversions between a
// file's bytes and the UTF-8 text of its object tree.
class XmlEncoding {
public:
    // The UTF-8 byte-order mark that files written by common Windows tools start with.
    static const std::string UTF8_MARK;

    enum Kind { UTF8, LATIN1, ASCII };

    // The encoding named by the XML declaration at the start of bytes; UTF-8 when
    // there is none. False, with the reason, for an encoding that is not supported.
    static bool declared(const std::string& bytes, Kind& kind, std::string& error);
    // The bytes as UTF-8 text. False, with the line and the reason, for bytes that
    // are not valid in the encoding or a character that XML does not allow.
    static bool decode(const std::string& bytes, Kind kind, std::string& text, std::string& error);
    // UTF-8 text in the encoding; a character it cannot hold becomes a character
    // reference (only text and attribute values can hold such characters).
    static std::string encode(const std::string& text, Kind kind);
    // A value for the tree: the bytes as they stand when they are valid UTF-8, else
    // read as Latin-1; characters that XML does not allow are left out.
    static std::string cleanValue(const std::string& bytes);
    // A Char of XML 1.0.
    static bool isXmlChar(unsigned codePoint);
    // Reads the UTF-8 sequence at `at` (advanced past it); false for one that is not
    // the shortest form of a code point (surrogates and values above U+10FFFF
    // included).
    static bool decodeAt(const std::string& text, std::size_t& at, unsigned& codePoint);
    // Reads white space, then `name="value"` (either quote, blanks around '=') at
    // `at`, which is advanced past it; false when that is not what is there.
    static bool readPseudoAttribute(const std::string& text, std::size_t& at,
                                    const std::string& name, std::string& value);
    // The character reference "&#N;".
    static std::string reference(unsigned codePoint);

    // A TAB, line feed or carriage return that a file wrote as a reference stays one:
    // XML readers normalise these characters when they stand raw. In the tree such a
    // character is held as its mark, a byte that XML never allows in a file.
    // The mark of the character; 0 for a character without one.
    static char referenceMark(unsigned codePoint);
    // The text with every mark as the character it stands for: what a value means.
    static std::string unmarked(const char* text);
    // A value for the tree: every carriage return marked, so that it is written as a
    // reference.
    static std::string markedValue(const std::string& text);
    // The printed text with every mark written as its reference.
    static void writeMarks(std::string& text);
};

} // namespace Veltra
