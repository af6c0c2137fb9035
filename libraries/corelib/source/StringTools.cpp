/*
 * Provides byte-oriented text helpers: trimming, replacing, splitting, escaping, number conversion
 * and wildcard matching. The functions keep no state between calls apart from the constant
 * whitespace set. Narrow and wide escaping share one template pair, the 64-bit parsers share
 * accumulateDigits, and matchWildcard checks the literal prefix itself before handing the rest to
 * matchFromStar. Parsers report no errors: unusable text gives a default such as 0, and
 * out-of-range numbers are clamped or wrapped depending on the target type.
 */
#include "StringTools.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace VeltraCorelib {
namespace StringTools {

namespace {

// Takes an unsigned char so that bytes from 0x80 up compare as 128 to 255; as negative values they
// would pass the test against 32 and be trimmed.
bool isTrimmed(unsigned char c, bool useSet) {
    if (useSet) {
        return whitespace().find(static_cast<char>(c)) != std::string::npos;
    }
    return c <= 32;
}

// Works in a single pass, so inserted escape characters are not escaped again. With backslash and
// n, a line feed becomes \n, while a real backslash followed by n becomes \\n; the two stay
// distinct.
template <typename Text, typename Char>
Text escapeText(const Text& text, Char character, Char replacement, Char escapeChar) {
    Text result;
    result.reserve(text.size() + text.size() / 8);
    for (const Char c : text) {
        if (c == character) {
            result += escapeChar;
            result += replacement;
        } else if (c == escapeChar) {
            result += escapeChar;
            result += escapeChar;
        } else {
            result += c;
        }
    }
    return result;
}

// Reads pairs from left to right, which is what makes it the inverse of escapeText: in \\n the
// first two characters form one backslash and the n is then plain text.
template <typename Text, typename Char>
Text unescapeText(const Text& text, Char replacement, Char character, Char escapeChar) {
    Text result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const Char c = text[i];
        // The length test also guards the look at text[i + 1] below.
        if (c != escapeChar || i + 1 == text.size()) {
            result += c;
            continue;
        }
        const Char next = text[i + 1];
        if (next == replacement) {
            result += character;
            ++i;
        } else if (next == escapeChar) {
            result += escapeChar;
            ++i;
        } else {
            // Only the escape character is copied and i is not moved on, so the following
            // character gets its own turn in the loop.
            result += c;
        }
    }
    return result;
}

// The digit run at text[start..], accumulated in unsigned arithmetic so that an
// overflow wraps instead of being undefined.
uint64_t accumulateDigits(const std::string& text, size_t start) {
    uint64_t value = 0;
    // Stops at the first non-digit: "12x" gives 12, and text without a digit at start gives 0.
    for (size_t i = start; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint64_t>(text[i] - '0');
    }
    return value;
}

// "a**b" becomes "a*b", which matches the same texts. matchFromStar relies on this: when the text
// has run out, it accepts a single remaining star only.
std::string collapseStars(const std::string& pattern) {
    std::string collapsed;
    collapsed.reserve(pattern.size());
    for (const char c : pattern) {
        if (c == '*' && !collapsed.empty() && collapsed.back() == '*') {
            continue;
        }
        collapsed += c;
    }
    return collapsed;
}

// The rest of a match after the literal prefix, with one back-track point: the
// pattern position after the last star seen and the text position its next
// attempt starts from (the star first absorbs nothing, then one more each time).
bool matchFromStar(const std::string& text, const std::string& pattern, size_t p, size_t t) {
    // Example: "abcbd" against "a*bd" starts at the star with t = 1. The b at 1 matches but d
    // fails against c; retries start at 2, which fails, and at 3, where "bd" fits to the end. One
    // back-track point is enough, because giving an earlier star more text would only leave less
    // for the later parts.
    bool canBackTrack = false;
    size_t backPattern = 0;
    size_t backText = 0;
    for (;;) {
        if (p == pattern.size()) {
            // Reading back() needs a non-empty pattern, which matchWildcard guarantees. With text
            // left over, control falls through to the back-track step.
            if (t == text.size() || pattern.back() == '*') {
                return true;
            }
        } else if (t == text.size()) {
            return pattern.size() - p == 1 && pattern[p] == '*';
        } else if (pattern[p] == '*') {
            ++p;
            if (p == pattern.size()) {
                return true;
            }
            canBackTrack = true;
            backPattern = p;
            // t is below text.size() here, so the saved position is at most the end of the text,
            // and each retry moves it one further; that bounds the loop.
            backText = t + 1;
            continue;
        } else if (pattern[p] == '?' || pattern[p] == text[t]) {
            ++p;
            ++t;
            continue;
        }
        if (!canBackTrack) {
            return false;
        }
        p = backPattern;
        t = backText;
        ++backText;
    }
}

} // namespace

const std::string& whitespace() {
    // Built on the first call, so it can be used during static initialisation elsewhere.
    static const std::string set(" \r\n\t\v\b\f");
    return set;
}

void trimLeft(std::string& text, bool useSet) {
    size_t start = 0;
    while (start < text.size() && isTrimmed(static_cast<unsigned char>(text[start]), useSet)) {
        ++start;
    }
    text.erase(0, start);
}

void trimRight(std::string& text, bool useSet) {
    size_t end = text.size();
    while (end > 0 && isTrimmed(static_cast<unsigned char>(text[end - 1]), useSet)) {
        --end;
    }
    text.erase(end);
}

void trim(std::string& text, bool useSet) {
    // The order does not affect the result, but trimming the right end first leaves fewer
    // characters for the left erase to move.
    trimRight(text, useSet);
    trimLeft(text, useSet);
}

void toLower(std::string& text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values other than EOF, hence the cast. Single
        // bytes are converted under the current C locale, so multi-byte characters are not handled
        // as units.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
}

std::string toLowerCopy(const std::string& text) {
    std::string copy(text);
    toLower(copy);
    return copy;
}

int compareNoCase(const std::string& a, const std::string& b) {
    const int result = toLowerCopy(a).compare(toLowerCopy(b));
    // compare() promises only a sign, not a magnitude; this reduces it to -1, 0 or 1.
    return (result > 0) - (result < 0);
}

void replaceChar(std::string& text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    // find() reports an empty text at every position, so the loop below would never end.
    if (what.empty()) {
        return;
    }
    // Built anew in one pass: replacing in place moves the tail once per match.
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        result.append(text, from, at - from);
        result += with;
        from = at + what.size();
    }
    // A match moves from past at least one character, so 0 means nothing was found and the text
    // can stay as it is.
    if (from == 0) {
        return;
    }
    result.append(text, from, std::string::npos);
    text.swap(result);
}

void reverse(std::string& text, size_t start, size_t count) {
    if (start >= text.size()) {
        return;
    }
    // The count is clipped before the addition, so a huge count such as npos cannot overflow the
    // sum.
    const size_t end = start + std::min(count, text.size() - start);
    std::reverse(text.begin() + static_cast<std::ptrdiff_t>(start),
                 text.begin() + static_cast<std::ptrdiff_t>(end));
}

void padLeft(std::string& text, size_t width, char fill) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), fill);
    }
}

std::string splitFirst(std::string& text, char separator) {
    return splitFirstString(text, std::string(1, separator));
}

// Repeated calls take a list apart from the front: "a,b" gives "a" and then "b", leaving the text
// empty. "a," is already empty after "a", so a loop that runs until the text is empty does not see
// the last empty piece.
std::string splitFirstString(std::string& text, const std::string& separator) {
    if (separator.empty()) {
        return std::string();
    }
    const size_t position = text.find(separator);
    if (position == std::string::npos) {
        std::string whole;
        whole.swap(text);
        return whole;
    }
    std::string first = text.substr(0, position);
    text.erase(0, position + separator.size());
    return first;
}

std::string splitLast(std::string& text, char separator) {
    const size_t position = text.rfind(separator);
    if (position == std::string::npos) {
        std::string whole;
        whole.swap(text);
        return whole;
    }
    // With the separator as last character the start equals the size, which substr allows, and the
    // part is empty.
    std::string last = text.substr(position + 1);
    text.erase(position);
    return last;
}

// Bytes are compared as signed values, so 0xE9 (-23) sorts before 'a'; compareNoCase orders such
// bytes the other way. An empty prefix matches even at a position past the end.
int compareAt(const std::string& text, size_t position, const std::string& prefix) {
    if (prefix.empty()) {
        return 0;
    }
    if (position >= text.size()) {
        return -1;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (position + i >= text.size()) {
            return -1;
        }
        const auto ours = static_cast<signed char>(text[position + i]);
        const auto theirs = static_cast<signed char>(prefix[i]);
        if (ours != theirs) {
            return ours < theirs ? -1 : 1;
        }
    }
    return 0;
}

// "a,b,c" with a maximum of 2 gives "a" and "b,c". ",a" gives "" and "a", but "a," gives only "a",
// because an empty rest is dropped even without skipEmpty.
std::vector<std::string> split(const std::string& text, const std::string& separator,
                               size_t maximumParts, bool skipEmpty) {
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    size_t start = 0;
    if (!separator.empty()) {
        size_t position = text.find(separator);
        // The limit counts stored pieces, so empty ones left out through skipEmpty do not use it
        // up. A maximum of 1 never enters the loop and returns the text whole.
        while (position != std::string::npos &&
               (maximumParts == 0 || pieces.size() + 1 < maximumParts)) {
            if (!skipEmpty || position > start) {
                pieces.push_back(text.substr(start, position - start));
            }
            start = position + separator.size();
            position = text.find(separator, start);
        }
    }
    if (start < text.size()) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

std::string escape(const std::string& text, char character, char replacement, char escapeChar) {
    return escapeText(text, character, replacement, escapeChar);
}

std::wstring escape(const std::wstring& text, wchar_t character, wchar_t replacement,
                    wchar_t escapeChar) {
    return escapeText(text, character, replacement, escapeChar);
}

std::string unescape(const std::string& text, char replacement, char character, char escapeChar) {
    return unescapeText(text, replacement, character, escapeChar);
}

std::wstring unescape(const std::wstring& text, wchar_t replacement, wchar_t character,
                      wchar_t escapeChar) {
    return unescapeText(text, replacement, character, escapeChar);
}

std::string toString(bool value) {
    return value ? "1" : "0";
}

std::string toString(int32_t value) {
    return std::to_string(value);
}

std::string toString(uint32_t value) {
    return std::to_string(value);
}

std::string toString(int64_t value) {
    return std::to_string(value);
}

std::string toString(uint64_t value) {
    return std::to_string(value);
}

std::string toString(long long value) {
    return std::to_string(value);
}

std::string toString(unsigned long long value) {
    return std::to_string(value);
}

std::string toString(double value) {
    // Negative zero also compares equal to 0.0, so it gives "0" without a sign.
    if (value == 0.0) {
        return "0";
    }
    char buffer[64];
    const double magnitude = std::fabs(value);
    // The upper bound keeps the fixed form at about 32 characters, well inside the buffer. NaN
    // fails both comparisons and goes to the exponent form, as do the infinities.
    if (magnitude >= 1e-15 && magnitude <= 1e15) {
        std::snprintf(buffer, sizeof(buffer), "%.14f", value);
        std::string text(buffer);
        // The format always writes a fraction, so the zeros of a whole number are protected by the
        // point: 100 is printed as "100.00000000000000", cut to "100." and then to "100".
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
        return text;
    }
    std::snprintf(buffer, sizeof(buffer), "%.15e", value);
    return buffer;
}

bool toBool(const std::string& text) {
    return !text.empty() && text != "0";
}

int32_t toInt32(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // long may have 32 or 64 bits; clamping gives the same result for both, so "3000000000"
    // becomes 2147483647.
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

uint32_t toUInt32(const std::string& text) {
    // The 32-bit strtoul: blanks, an optional sign, digits; a value past the range
    // gives the largest value, and "-n" gives the 32-bit negation of n.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    // strtoull would itself accept blanks and a second sign, so text like "--5" or "- 5" has to be
    // turned away here.
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        return 0;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // mistaken for a new one.
    errno = 0;
    const unsigned long long magnitude = std::strtoull(text.c_str() + i, nullptr, 10);
    if (errno == ERANGE || magnitude > UINT32_MAX) {
        return UINT32_MAX;
    }
    const auto value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

// Blanks and a leading plus are not skipped, unlike in the 32-bit parsers: " 5" gives 0.
int64_t toInt64(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const uint64_t magnitude = accumulateDigits(text, negative ? 1 : 0);
    // Negating in unsigned arithmetic also covers the smallest value, whose magnitude
    // 9223372036854775808 does not fit in int64_t.
    return static_cast<int64_t>(negative ? 0u - magnitude : magnitude);
}

uint64_t toUInt64(const std::string& text) {
    return accumulateDigits(text, 0);
}

double toDouble(const std::string& text) {
    const double value = std::atof(text.c_str());
    // Both limits also catch infinities spelled out in the text; NaN fails both tests and is
    // returned as it is.
    if (value > DBL_MAX) {
        return DBL_MAX;
    }
    if (value < -DBL_MAX) {
        return -DBL_MAX;
    }
    return value;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A negative char would give a negative index into digits once shifted.
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

bool matchWildcard(const std::string& text, const std::string& rawPattern, size_t start,
                   size_t count) {
    const std::string pattern = collapseStars(rawPattern);
    // Nothing is left to match, so only a pattern that accepts an empty text succeeds.
    if (start >= text.size()) {
        return pattern.empty() || pattern == "*";
    }
    if (count == 0 || pattern.empty()) {
        return false;
    }
    // The text is known to be non-empty here, so the one character that "?*" requires is present.
    if (pattern == "*" || pattern == "?*") {
        return true;
    }
    size_t p = 0;
    size_t t = start;
    // Up to the first star each pattern character has exactly one possible place, so a mismatch is
    // final and needs no back-tracking.
    while (p < pattern.size() && pattern[p] != '*' && t < text.size()) {
        if (pattern[p] != '?' && pattern[p] != text[t]) {
            return false;
        }
        ++p;
        ++t;
    }
    return matchFromStar(text, pattern, p, t);
}

} // namespace StringTools
} // namespace VeltraCorelib
