/*
 * Classifies the piece of configuration text at a position and finds where it ends. scan looks at
 * the first characters, picks the kind and leaves the end to a helper; end is one past the piece,
 * so passing it back as pos walks the whole text. Nothing is kept between calls.
 */
#include "shared/library/common/ConfSearcher.h"

namespace Veltra {

ConfSearcher::Kind ConfSearcher::scan(const std::string& text, std::size_t pos, std::size_t& end) {
    if (pos >= text.size()) {
        end = text.size();
        return END;
    }
    const char ch = text[pos];
    if (isSingle(ch)) {
        end = pos + 1;
        return SINGLE;
    }
    if (isBlank(ch)) {
        end = pos + 1;
        while (end < text.size() && isBlank(text[end])) {
            ++end;
        }
        return BLANK;
    }
    if (ch == '"' || ch == '\'') {
        end = quotedEnd(text, pos);
        return closed(text, end, QUOTED);
    }
    if (isCommentStart(text, pos)) {
        if (text.compare(pos, 2, "/*") == 0) {
            end = blockCommentEnd(text, pos);
            return closed(text, end, COMMENT);
        }
        end = lineCommentEnd(text, pos);
        return COMMENT;
    }
    end = wordEnd(text, pos);
    return WORD;
}

// A token without its end runs to the end of the text.
ConfSearcher::Kind ConfSearcher::closed(const std::string& text, std::size_t& end, Kind kind) {
    if (end != std::string::npos) {
        return kind;
    }
    end = text.size();
    return UNCLOSED;
}

bool ConfSearcher::isSingle(char ch) {
    return ch == '=' || ch == '(' || ch == ')' || ch == '{' || ch == '}' || ch == '\n';
}

// The newline is left out because it is a token of its own. The unsigned code keeps bytes above
// 127 from turning negative.
bool ConfSearcher::isBlank(char ch) {
    const unsigned char code = static_cast<unsigned char>(ch);
    return code >= 1 && code <= 32 && ch != '\n';
}

bool ConfSearcher::isCommentStart(const std::string& text, std::size_t pos) {
    if (text[pos] == '#') {
        return true;
    }
    if (text[pos] != '/' || pos + 1 >= text.size()) {
        return false;
    }
    return text[pos + 1] == '/' || text[pos + 1] == '*';
}

std::size_t ConfSearcher::quotedEnd(const std::string& text, std::size_t pos) {
    const char quote = text[pos];
    std::size_t at = pos + 1;
    while (at < text.size()) {
        if (text[at] == '\\') {
            // Skips the escaped character, so a quote after a backslash does not end the token.
            // This may step past the text, which counts as unclosed.
            at += 2;
            continue;
        }
        if (text[at] == quote) {
            return at + 1;
        }
        ++at;
    }
    return std::string::npos;
}

std::size_t ConfSearcher::blockCommentEnd(const std::string& text, std::size_t pos) {
    const std::size_t close = text.find("*/", pos + 2);
    return close == std::string::npos ? close : close + 2;
}

std::size_t ConfSearcher::lineCommentEnd(const std::string& text, std::size_t pos) {
    const std::size_t lineEnd = text.find('\n', pos);
    return lineEnd == std::string::npos ? text.size() : lineEnd;
}

std::size_t ConfSearcher::wordEnd(const std::string& text, std::size_t pos) {
    // scan has already ruled out the other kinds for the first character, so a word has at least
    // one. "a/b" is one word, while "a//b" ends after "a".
    std::size_t at = pos + 1;
    while (at < text.size()) {
        const char ch = text[at];
        if (isSingle(ch) || isBlank(ch) || ch == '"' || ch == '\'' || isCommentStart(text, at)) {
            break;
        }
        ++at;
    }
    return at;
}

} // namespace Veltra
