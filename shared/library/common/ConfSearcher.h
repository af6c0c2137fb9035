#pragma once

#include <cstddef>
#include <string>

namespace Veltra {

// The lexer of the configuration format. Tokens: the single characters
// "=", "(", ")", "{", "}" and line feed; runs of blanks (codes 1 to 32 other
// than line feed); quoted strings (' or ", a backslash protects the next
// character, quotes included in the token); comments ("#" or "//" to the end
// of the line, "/*" to "*/"); and bare words of any other bytes, bytes from
// 0x80 on included, so UTF-8 text stays whole. A quoted string or "/*" comment
// without its end is UNCLOSED.
class ConfSearcher {
public:
    // UNCLOSED: a quoted string or "/*" comment that runs to the end of the text.
    enum Kind { END, SINGLE, BLANK, QUOTED, COMMENT, WORD, UNCLOSED };

    // The kind of the token that starts at pos; end is set to just after it.
    static Kind scan(const std::string& text, std::size_t pos, std::size_t& end);

private:
    static Kind closed(const std::string& text, std::size_t& end, Kind kind);
    static bool isSingle(char ch);
    static bool isBlank(char ch);
    static bool isCommentStart(const std::string& text, std::size_t pos);
    // Just after the closing quote or "*/"; npos when there is none.
    static std::size_t quotedEnd(const std::string& text, std::size_t pos);
    static std::size_t blockCommentEnd(const std::string& text, std::size_t pos);
    static std::size_t lineCommentEnd(const std::string& text, std::size_t pos);
    static std::size_t wordEnd(const std::string& text, std::size_t pos);
};

} // namespace Veltra
