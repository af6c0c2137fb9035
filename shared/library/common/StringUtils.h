/*
 * Declares stateless static helpers for trimming, replacing, padding, splitting, matching and
 * converting text. No object or shared state is involved, so calls need no set order. A non-const
 * std::string& parameter marks text that a call may change, while const std::string& marks input
 * that it only reads.
 */
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Veltra {

// String helpers; functions change their argument in place unless they return a copy.
// Whitespace for trimming: blank, tab, line feed, backspace, carriage return.
class StringUtils {
public:
    // The largest value of a 32-bit signed int. Both split() overloads use it as the default for
    // maxParts.
    static constexpr int NO_LIMIT = 0x7FFFFFFF;

    static int countChar(char ch, const std::string& text, std::size_t start, std::size_t count);

    static int trimLeft(std::string& text);
    static int trimRight(std::string& text);
    static int trim(std::string& text);
    static void unquote(std::string& text);

    static int replaceChar(std::string& text, char from, char to);
    static int replaceAll(std::string& text, const std::string& pattern,
                          const std::string& replacement);

    static void padRight(std::string& text, std::size_t width, char ch);
    static void padLeft(std::string& text, std::size_t width, char ch);

    // The text is passed by non-const reference although a string is returned as well, so hand
    // over a copy if the full text is needed later.
    static std::string splitOff(std::string& text, char ch);
    static std::string splitOff(std::string& text, const std::string& delimiter);
    // A character literal selects this overload, a string literal the one below, which has no
    // skipEmpty parameter.
    static void split(const std::string& text, char ch, std::vector<std::string>& parts,
                      int maxParts = NO_LIMIT, bool skipEmpty = false);
    static void split(const std::string& text, const std::string& delimiter,
                      std::vector<std::string>& parts, int maxParts = NO_LIMIT);

    // Whole-text match: '*' any run, '?' one character; single-position backtracking.
    static bool matchWildcard(const std::string& pattern, const std::string& text);
    static bool matchWildcardNoCase(const std::string& pattern, const std::string& text);
    static bool matchAt(const std::string& text, const std::string& pattern, std::size_t offset);
    static bool matchAtNoCase(const std::string& text, const std::string& pattern,
                              std::size_t offset);

    static void toLower(std::string& text);
    static void toUpper(std::string& text);
    static std::string lowerCopy(const std::string& text);
    static void capitalize(std::string& text);

    // Types narrower than int promote to this overload and float promotes to double. A signed long
    // long matches none exactly, so such a call is ambiguous and needs a cast.
    static std::string toString(int value);
    static std::string toString(long value);
    static std::string toString(unsigned int value);
    static std::string toString(unsigned long value);
    static std::string toString(unsigned long long value);
    static std::string toString(double value);
    static void trimNumber(std::string& text);
};

} // namespace Veltra
