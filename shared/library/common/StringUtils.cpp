/*
 * Trims, splits, replaces, matches and formats byte strings, often changing the caller's string in
 * place and returning how many characters or matches were affected. Wildcard matching first
 * normalizes the pattern, then settles the shortest patterns and empty strings, and only then
 * walks both strings; the walk relies on neither being empty. The case-blind variants lower-case
 * copies and hand them to the exact ones. Formatting a double ends in the same zero trimming that
 * works on number texts in general. No state is kept between calls.
 */
#include "StringUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace Veltra {

namespace {

// Backspace counts as a blank here while vertical tab and form feed do not, so std::isspace would
// trim a different set.
bool isTrimSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\b' || ch == '\r';
}

// Collapses runs of stars, drops a '?' that follows a star and a star that
// follows a star, remembering the last character taken on the ordinary path.
std::string normalizeWildcard(const std::string& pattern) {
    std::string result;
    result.reserve(pattern.size());
    char remembered = '\0';
    for (char ch : pattern) {
        if (ch == '*') {
            if (remembered == '*') {
                continue;
            }
            result += ch;
            // A star after a '?' is written but not remembered, so a '?' behind it stays: "a*?b"
            // becomes "a*b", while "?*?" is kept as it is.
            if (remembered != '?') {
                remembered = ch;
            }
            continue;
        }
        if (ch == '?' && remembered == '*') {
            continue;
        }
        result += ch;
        remembered = ch;
    }
    return result;
}

// The text is used up with the pattern walk at p.
bool endOfText(const std::string& pattern, std::size_t p) {
    // A last star may stand for nothing: with the text "abc" used up at p = 3, "abc*" matches and
    // "abc*d" does not.
    return p >= pattern.size() || (p == pattern.size() - 1 && pattern[p] == '*');
}

// Walk with a single remembered star position (see matchWildcard).
bool walkWildcard(const std::string& pattern, const std::string& text) {
    std::size_t p = 0;
    std::size_t t = 0;
    bool star = false;
    std::size_t starPos = 0;
    std::size_t retry = 0;
    for (;;) {
        for (; p < pattern.size(); ++p) {
            if (t >= text.size()) {
                return endOfText(pattern, p);
            }
            const char ch = pattern[p];
            if (ch == '*') {
                star = true;
                starPos = p;
                continue;
            }
            if (ch == '?') {
                ++t;
                continue;
            }
            if (ch == text[t++]) {
                continue;
            }
            if (!star) {
                return false;
            }
            // Back to the star; the loop's ++p then resumes just behind it. The failing character
            // was already passed by t++, so it is first tried again against the start of that
            // tail, and is left to the star only when it fails at the same t once more: for "a*c"
            // on "abc", 'b' fails twice, then 'c' matches.
            p = starPos;
            if (t != retry) {
                retry = t;
                --t;
            }
        }
        if (t >= text.size()) {
            return true;
        }
        if (pattern.back() == '*') {
            return true;
        }
        if (!star) {
            return false;
        }
        // The pattern ended before the text, so the part behind the star is tried again from the
        // current t: "a*b" on "abxb" takes the first 'b', then goes on to the last.
        p = starPos + 1;
    }
}

} // namespace

int StringUtils::countChar(char ch, const std::string& text, std::size_t start, std::size_t count) {
    if (start >= text.size()) {
        return 0;
    }
    // Compared by subtraction, because start + count would wrap for a count such as npos.
    const std::size_t end = count > text.size() - start ? text.size() : start + count;
    int found = 0;
    for (std::size_t i = start; i < end; ++i) {
        if (text[i] == ch) {
            ++found;
        }
    }
    return found;
}

int StringUtils::trimLeft(std::string& text) {
    std::size_t n = 0;
    while (n < text.size() && isTrimSpace(text[n])) {
        ++n;
    }
    // A text of blanks alone is left whole and reported as 0; trim() relies on trimRight to remove
    // and count it, so three blanks give 0 + 3.
    if (n == text.size()) {
        return 0;
    }
    text.erase(0, n);
    return static_cast<int>(n);
}

int StringUtils::trimRight(std::string& text) {
    std::size_t keep = text.size();
    while (keep > 0 && isTrimSpace(text[keep - 1])) {
        --keep;
    }
    const std::size_t erased = text.size() - keep;
    text.erase(keep);
    return static_cast<int>(erased);
}

int StringUtils::trim(std::string& text) {
    const int left = trimLeft(text);
    return left + trimRight(text);
}

void StringUtils::unquote(std::string& text) {
    if (text.empty() || (text[0] != '"' && text[0] != '\'') || text.back() != text[0]) {
        return;
    }
    // A lone quote passes the test above as its own closing quote. Otherwise exactly one pair
    // goes, and both ends must be the same quote character.
    if (text.size() == 1) {
        text.clear();
        return;
    }
    text = text.substr(1, text.size() - 2);
}

int StringUtils::replaceChar(std::string& text, char from, char to) {
    int replaced = 0;
    for (char& ch : text) {
        if (ch == from) {
            ch = to;
            ++replaced;
        }
    }
    return replaced;
}

int StringUtils::replaceAll(std::string& text, const std::string& pattern,
                            const std::string& replacement) {
    // An empty pattern would be found again at the same place without end.
    if (pattern.empty()) {
        return 0;
    }
    // Built anew in one pass: replacing in place moves the tail once per match.
    std::string result;
    int replaced = 0;
    std::size_t from = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, from)) {
        result.append(text, from, at - from);
        result += replacement;
        // The search goes on behind the match in the old text, so inserted text is not searched:
        // "aaa" with "aa" replaced by "b" gives "ba" and returns 1.
        from = at + pattern.size();
        ++replaced;
    }
    if (replaced == 0) {
        return 0;
    }
    result.append(text, from, std::string::npos);
    text.swap(result);
    return replaced;
}

// The width is a minimum: a longer text is not cut.
void StringUtils::padRight(std::string& text, std::size_t width, char ch) {
    if (text.size() < width) {
        text.append(width - text.size(), ch);
    }
}

void StringUtils::padLeft(std::string& text, std::size_t width, char ch) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ch);
    }
}

std::string StringUtils::splitOff(std::string& text, char ch) {
    return splitOff(text, std::string(1, ch));
}

std::string StringUtils::splitOff(std::string& text, const std::string& delimiter) {
    // An empty delimiter leaves text unchanged, so a caller that loops until text is empty must
    // not pass one.
    if (text.empty() || delimiter.empty()) {
        return std::string();
    }
    const std::size_t pos = text.find(delimiter);
    if (pos == std::string::npos) {
        std::string whole;
        // Without a delimiter the whole text is the last part, and the swap leaves text empty.
        whole.swap(text);
        return whole;
    }
    std::string part = text.substr(0, pos);
    text.erase(0, pos + delimiter.size());
    return part;
}

void StringUtils::split(const std::string& text, char ch, std::vector<std::string>& parts,
                        int maxParts, bool skipEmpty) {
    parts.clear();
    // Unsigned after subtracting one: 0 means no limit.
    const unsigned limit = static_cast<unsigned>(maxParts) - 1u;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t found = text.find(ch, pos);
        // With maxParts 2, "a,b,c" stops after "a" and leaves "b,c" to the remainder below.
        // Skipped empty parts do not count towards the limit.
        if (found == std::string::npos || parts.size() == limit) {
            break;
        }
        if (!(skipEmpty && found == pos)) {
            parts.push_back(text.substr(pos, found - pos));
        }
        pos = found + 1;
    }
    // A delimiter at the very end adds no empty part: "a," gives just "a", whereas the overload
    // with a string delimiter also gives an empty second part.
    if (pos < text.size()) {
        parts.push_back(text.substr(pos));
    }
}

void StringUtils::split(const std::string& text, const std::string& delimiter,
                        std::vector<std::string>& parts, int maxParts) {
    parts.clear();
    if (text.empty()) {
        return;
    }
    // Signed: a limit of 0 or 1 gives the whole text as the one part.
    const long long limit = static_cast<long long>(maxParts) - 1;
    std::size_t pos = 0;
    // An empty delimiter would match at pos without moving it on, so it counts as not found and
    // the whole text becomes one part.
    while (!delimiter.empty() && static_cast<long long>(parts.size()) < limit) {
        const std::size_t found = text.find(delimiter, pos);
        if (found == std::string::npos) {
            break;
        }
        parts.push_back(text.substr(pos, found - pos));
        pos = found + delimiter.size();
    }
    parts.push_back(text.substr(pos));
}

bool StringUtils::matchWildcard(const std::string& pattern, const std::string& text) {
    const std::string normal = normalizeWildcard(pattern);
    if (normal == "*") {
        return true;
    }
    if (normal == "?") {
        return text.size() == 1;
    }
    // An empty pattern matches nothing, an empty text only "*".
    if (normal.empty() || text.empty()) {
        return false;
    }
    if (normal == "?*") {
        return true;
    }
    return walkWildcard(normal, text);
}

bool StringUtils::matchWildcardNoCase(const std::string& pattern, const std::string& text) {
    return matchWildcard(lowerCopy(pattern), lowerCopy(text));
}

bool StringUtils::matchAt(const std::string& text, const std::string& pattern, std::size_t offset) {
    // The offset is tested first so that the subtraction cannot wrap. An empty pattern matches at
    // every offset up to and including the text's end.
    if (offset > text.size() || pattern.size() > text.size() - offset) {
        return false;
    }
    return text.compare(offset, pattern.size(), pattern) == 0;
}

bool StringUtils::matchAtNoCase(const std::string& text, const std::string& pattern,
                                std::size_t offset) {
    // Lower-casing goes byte by byte and keeps the length, so offset still points at the same
    // place.
    return matchAt(lowerCopy(text), lowerCopy(pattern), offset);
}

void StringUtils::toLower(std::string& text) {
    for (char& ch : text) {
        // The cast matters: std::tolower is undefined for negative values other than EOF, which a
        // plain char above 127 can be.
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
}

void StringUtils::toUpper(std::string& text) {
    for (char& ch : text) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
}

std::string StringUtils::lowerCopy(const std::string& text) {
    std::string copy = text;
    toLower(copy);
    return copy;
}

void StringUtils::capitalize(std::string& text) {
    toLower(text);
    bool startOfWord = true;
    for (char& ch : text) {
        if (startOfWord) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        // Only these blanks start a word, so "hELLO wORLD-wide" becomes "Hello World-wide".
        startOfWord = ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ';
    }
}

std::string StringUtils::toString(int value) {
    return toString(static_cast<long>(value));
}

std::string StringUtils::toString(long value) {
    return std::to_string(value);
}

std::string StringUtils::toString(unsigned int value) {
    return toString(static_cast<unsigned long long>(value));
}

std::string StringUtils::toString(unsigned long value) {
    return toString(static_cast<unsigned long long>(value));
}

std::string StringUtils::toString(unsigned long long value) {
    return std::to_string(value);
}

std::string StringUtils::toString(double value) {
    // The first call only measures; the buffer then gets one byte more for the terminating null,
    // which the resize drops again.
    const int length = std::snprintf(nullptr, 0, "%.13f", value);
    if (length <= 0) {
        return std::string();
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%.13f", value);
    text.resize(static_cast<std::size_t>(length));
    // At most 19 characters, but never cut into the whole part of a large value.
    const std::size_t dot = text.find('.');
    // 1234567.5 prints as 21 characters and is cut to 19, losing only zeros. For 1e20 the dot is
    // at 21, so the cut falls right before it and the whole part stays complete.
    const std::size_t keep =
        dot == std::string::npos ? text.size() : std::max<std::size_t>(19, dot);
    if (text.size() > keep) {
        text.resize(keep);
    }
    trimNumber(text);
    return text;
}

void StringUtils::trimNumber(std::string& text) {
    // Text with other characters, such as an exponent or "inf", is left alone, since dropping its
    // final zeros could change the value.
    if (text == "." || text.find_first_not_of("0123456789.-") != std::string::npos) {
        return;
    }
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos) {
        return;
    }
    std::size_t end = text.size();
    // Stops behind the dot, so zeros of the whole part are never taken: "10.500" becomes "10.5"
    // and "10.000" becomes "10".
    while (end > dot + 1 && text[end - 1] == '0') {
        --end;
    }
    if (end > dot + 1) {
        text.erase(end);
        return;
    }
    // With nothing before the dot, erasing from it would leave an empty text, so ".00" becomes
    // "0".
    if (dot == 0) {
        text = "0";
        return;
    }
    text.erase(dot);
}

} // namespace Veltra
