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
        return QUOTED;
    }
    if (isCommentStart(text, pos)) {
        end = commentEnd(text, pos);
        return COMMENT;
    }
    end = wordEnd(text, pos);
    return WORD;
}

bool ConfSearcher::isSingle(char ch) {
    return ch == '=' || ch == '(' || ch == ')' || ch == '{' || ch == '}' || ch == '\n';
}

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
            at += 2;
            continue;
        }
        if (text[at] == quote) {
            return at + 1;
        }
        ++at;
    }
    return text.size();
}

std::size_t ConfSearcher::commentEnd(const std::string& text, std::size_t pos) {
    if (text[pos] == '/' && text[pos + 1] == '*') {
        const std::size_t close = text.find("*/", pos + 2);
        return close == std::string::npos ? text.size() : close + 2;
    }
    const std::size_t lineEnd = text.find('\n', pos);
    return lineEnd == std::string::npos ? text.size() : lineEnd;
}

std::size_t ConfSearcher::wordEnd(const std::string& text, std::size_t pos) {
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
