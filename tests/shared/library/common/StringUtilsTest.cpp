/*
 * Pins down the results of the StringUtils functions on edge cases: wildcard matching, trimming,
 * replacing, padding, splitting, case changes and number formatting. Larger groups of inputs sit
 * in tables that a loop feeds to the function, adding the input to the failure message so the bad
 * row can be found. The functions that edit their argument in place are checked through both the
 * changed string and, where they have one, the returned count or part. Besides its tables, the
 * wildcard matcher is compared with a reference glob over generated patterns and texts.
 */
#include "shared/library/common/StringUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Veltra::StringUtils;
using Parts = std::vector<std::string>;

struct WildcardCase {
    const char* pattern;
    const char* text;
    bool expected;
};

// In "*ab" against "aab" the mismatch at the second 'a' restarts the pattern after the star at
// that same character, so the match succeeds. "*aab" against "aaab" fails by the same rule: two
// 'a's are used up, 'b' meets the third, and the restart there finds only "ab" left.
TEST(StringUtilsTest, MatchWildcardTable) {
    const WildcardCase cases[] = {
        {"*", "", true},
        {"*", "anything", true},
        {"", "", false},
        {"", "a", false}, // an empty pattern matches nothing
        {"?", "a", true},
        {"?", "ab", false},
        {"?", "", false},
        {"?*", "", false},
        {"?*", "x", true},
        {"x*", "", false},
        {"*.lic", "x.lic", true},
        {"*.lic", "x.lic.bak", false},
        {"a*b", "ab", true},
        {"a**b", "axyb", true},
        {"a*", "a", true},
        {"*a", "aba", true},
        {"*ab", "aab", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"ABC", "abc", false},
        {"a?*?b", "axyb", true},
        {"a?*?b", "axb", false},
        // Single-position backtracking: characters matched after the star are
        // not given back, unlike a full glob.
        {"*aab", "aaab", false},
        // A '?' right after a star is dropped: "a*?b" is "a*b" and "*?" is "*".
        {"a*?b", "ab", true},
        {"*?", "", true},
        {"f?o*bar", "fxobazbar", true},
        {"f?o*bar", "fobar", false},
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(c.expected, StringUtils::matchWildcard(c.pattern, c.text))
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
    }
}

// A hex escape takes in every hex digit that follows it, so a new row must not put a letter from a
// to f or a digit straight after one. The existing rows use characters such as 'x', 't' and '*'
// there.
TEST(StringUtilsTest, MatchWildcardNoCaseTable) {
    const WildcardCase cases[] = {
        {"ABC", "abc", true},
        {"*.LIC", "License.lic", true},
        {"Feat?re", "FEATURE", true},
        {"", "A", false},
        // Bytes of 0x80 and above are compared as they are (C locale), never
        // passed to the case functions as negative values.
        {"\xC4*", "\xC4x", true},
        {"\xC4*", "\xE4x", false},
        {"A\xFF?", "a\xFF\x80", true},
        {"*\xE9t\xE9", "ETE\xE9t\xE9", true},
    };
    for (const WildcardCase& c : cases) {
        EXPECT_EQ(c.expected, StringUtils::matchWildcardNoCase(c.pattern, c.text))
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
    }
}

// The single-position walk may miss a match a full glob finds, but it never accepts
// a text a glob rejects; without a star it is an exact positional comparison.
// (Patterns holding "**" or "*?" are left out: normalising changes those.)
TEST(StringUtilsTest, MatchWildcardNeverAcceptsWhatAGlobRejects) {
    const Parts patterns = VeltraTest::allStrings("ab*?", 5);
    const Parts texts = VeltraTest::allStrings("ab", 6);
    for (const std::string& pattern : patterns) {
        // An empty pattern has no star and would land in the equality check below, although
        // matchWildcard rejects even the empty text for it. "a*?b" has to go because it accepts
        // "ab", where a glob needs a character for the '?'.
        if (pattern.empty() || pattern.find("**") != std::string::npos ||
            pattern.find("*?") != std::string::npos) {
            continue;
        }
        const bool starFree = pattern.find('*') == std::string::npos;
        for (const std::string& text : texts) {
            const bool matched = StringUtils::matchWildcard(pattern, text);
            const bool globbed = VeltraTest::globMatch(pattern, text);
            // With a star only one direction can be checked, since a miss such as "*aab" on "aaab"
            // is accepted behaviour. The fatal ASSERT forms end the test at the first mismatch
            // instead of reporting one for each remaining pair.
            if (starFree) {
                ASSERT_EQ(globbed, matched)
                    << "pattern \"" << pattern << "\" text \"" << text << "\"";
            } else if (matched) {
                ASSERT_TRUE(globbed) << "pattern \"" << pattern << "\" text \"" << text << "\"";
            }
        }
    }
}

TEST(StringUtilsTest, MatchAt) {
    EXPECT_TRUE(StringUtils::matchAt("license", "cen", 2));
    EXPECT_FALSE(StringUtils::matchAt("license", "cen", 3));
    EXPECT_FALSE(StringUtils::matchAt("abc", "cd", 2));
    // An empty needle matches at any position up to and including the length, so 3 is the last
    // valid one for "abc" and 4 is already outside.
    EXPECT_TRUE(StringUtils::matchAt("abc", "", 3));
    EXPECT_FALSE(StringUtils::matchAt("abc", "", 4));
    EXPECT_TRUE(StringUtils::matchAtNoCase("LICENSE", "cEn", 2));
}

// The count covers both ends: five characters go before the 'x' and three after it.
TEST(StringUtilsTest, Trimming) {
    std::string text = "  \t\b x \r\n";
    EXPECT_EQ(8, StringUtils::trim(text));
    EXPECT_EQ("x", text);

    // trimLeft leaves an all-blank string alone and returns 0, while trim empties it. The second
    // check needs that untouched string to get its count of 3.
    std::string blanks = "   ";
    EXPECT_EQ(0, StringUtils::trimLeft(blanks));
    EXPECT_EQ("   ", blanks);
    EXPECT_EQ(3, StringUtils::trim(blanks));
    EXPECT_EQ("", blanks);

    // Vertical tab is not in the set; backspace is.
    std::string vertical = "\vx\b";
    EXPECT_EQ(1, StringUtils::trimRight(vertical));
    EXPECT_EQ("\vx", vertical);
}

// Quotes go only when the first and last characters are the same quote. A lone quote is both at
// once and becomes an empty string.
TEST(StringUtilsTest, Unquote) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"abc\"", "abc"}, {"'abc'", "abc"}, {"\"abc'", "\"abc'"}, {"\"", ""}, {"''", ""},
        {"abc", "abc"},     {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.first;
        StringUtils::unquote(text);
        EXPECT_EQ(c.second, text) << c.first;
    }
}

TEST(StringUtilsTest, ReplaceAndPad) {
    std::string text = "a.b.c";
    EXPECT_EQ(2, StringUtils::replaceChar(text, '.', '/'));
    EXPECT_EQ("a/b/c", text);

    std::string grow = "aXbX";
    // The replacement contains the search text, so the scan must continue behind what it inserted
    // or it would never finish.
    EXPECT_EQ(2, StringUtils::replaceAll(grow, "X", "XX"));
    EXPECT_EQ("aXXbXX", grow);

    // Matches are taken left to right without overlap and results are not scanned again; otherwise
    // "aaaa" would shrink further than "aa".
    std::string shrink = "aaaa";
    EXPECT_EQ(2, StringUtils::replaceAll(shrink, "aa", "a"));
    EXPECT_EQ("aa", shrink);

    std::string right = "ab";
    StringUtils::padRight(right, 4, '.');
    EXPECT_EQ("ab..", right);
    std::string left = "7";
    StringUtils::padLeft(left, 3, '0');
    EXPECT_EQ("007", left);
    std::string longer = "abcdef";
    StringUtils::padLeft(longer, 3, '0');
    EXPECT_EQ("abcdef", longer);
}

// The letter sits at 1, 3 and 5. A bound beyond the end is cut to the text, and a start equal to
// the length finds nothing.
TEST(StringUtilsTest, CountChar) {
    EXPECT_EQ(2, StringUtils::countChar('a', "banana", 0, 4));
    EXPECT_EQ(3, StringUtils::countChar('a', "banana", 0, 100));
    EXPECT_EQ(1, StringUtils::countChar('a', "banana", 5, 100));
    EXPECT_EQ(0, StringUtils::countChar('a', "banana", 6, 1));
    EXPECT_EQ(0, StringUtils::countChar('a', "banana", 1, 0));
}

TEST(StringUtilsTest, SplitOff) {
    std::string text = "key=value=x";
    EXPECT_EQ("key", StringUtils::splitOff(text, '='));
    EXPECT_EQ("value=x", text);
    std::string none = "plain";
    EXPECT_EQ("plain", StringUtils::splitOff(none, '='));
    EXPECT_EQ("", none);
    std::string empty;
    EXPECT_EQ("", StringUtils::splitOff(empty, '='));

    std::string words = "a::b::c";
    EXPECT_EQ("a", StringUtils::splitOff(words, "::"));
    EXPECT_EQ("b::c", words);
    // An empty separator returns nothing and leaves the text whole, unlike a separator that isn't
    // found, which hands over the whole text. A loop that splits until the text is empty would
    // therefore never end with an empty separator.
    std::string unchanged = "abc";
    EXPECT_EQ("", StringUtils::splitOff(unchanged, std::string()));
    EXPECT_EQ("abc", unchanged);
}

TEST(StringUtilsTest, SplitAtCharacter) {
    struct Case {
        const char* text;
        int maxParts;
        bool skipEmpty;
        Parts expected;
    };
    // A trailing separator adds no empty part here, and a limit of 0 means no limit. Skipped empty
    // parts don't count towards the limit: "a,,b,c" with 3 still yields three filled parts.
    const Case cases[] = {
        {"a,,b,", StringUtils::NO_LIMIT, false, {"a", "", "b"}},
        {"a,,b,", StringUtils::NO_LIMIT, true, {"a", "b"}},
        {",a", StringUtils::NO_LIMIT, true, {"a"}},
        {",a", StringUtils::NO_LIMIT, false, {"", "a"}},
        {"", StringUtils::NO_LIMIT, false, {}},
        {"a,b,c", 0, false, {"a", "b", "c"}},
        {"a,b,c", 1, false, {"a,b,c"}},
        {"a,b,c", 2, false, {"a", "b,c"}},
        {"a,,b,c", 3, true, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        // The old entry proves that split clears the vector first, even when the text is empty and
        // no part is added.
        Parts parts = {"stale"};
        StringUtils::split(c.text, ',', parts, c.maxParts, c.skipEmpty);
        EXPECT_EQ(c.expected, parts) << c.text << " max " << c.maxParts;
    }
    Parts parts;
    StringUtils::split("a b c d e", ' ', parts, 4, false);
    EXPECT_EQ((Parts{"a", "b", "c", "d e"}), parts);
}

TEST(StringUtilsTest, SplitAtString) {
    struct Case {
        const char* text;
        int maxParts;
        Parts expected;
    };
    // This overload differs from the single-character one: a trailing separator does give an empty
    // last part, and a limit of 0 returns the text unsplit.
    const Case cases[] = {
        {"a::b::", StringUtils::NO_LIMIT, {"a", "b", ""}},
        {"::a", StringUtils::NO_LIMIT, {"", "a"}},
        {"a::b::c", 2, {"a", "b::c"}},
        {"a::b", 1, {"a::b"}},
        {"a::b", 0, {"a::b"}},
        {"", StringUtils::NO_LIMIT, {}},
    };
    for (const Case& c : cases) {
        Parts parts = {"stale"};
        StringUtils::split(c.text, "::", parts, c.maxParts);
        EXPECT_EQ(c.expected, parts) << c.text << " max " << c.maxParts;
    }
}

TEST(StringUtilsTest, CaseFunctions) {
    // Letters after the first of a word are lowered, and space, tab and newline each start a new
    // word without being changed.
    std::string text = "hello  wORLD\tnEW\nline";
    StringUtils::capitalize(text);
    EXPECT_EQ("Hello  World\tNew\nLine", text);
    std::string upper = "abc\xE4";
    StringUtils::toUpper(upper);
    EXPECT_EQ("ABC\xE4", upper);
    EXPECT_EQ("mixed", StringUtils::lowerCopy("MiXeD"));
}

// Doubles are cut, not rounded: 1234567.123 prints as 1234567.1229999999050, the first 19
// characters end in a zero, and dropping it gives the expected text. 1e20 has 21 digits before the
// point and keeps them all.
TEST(StringUtilsTest, NumbersToText) {
    EXPECT_EQ("-42", StringUtils::toString(-42L));
    EXPECT_EQ("0", StringUtils::toString(0ULL));
    EXPECT_EQ("18446744073709551615", StringUtils::toString(18446744073709551615ULL));
    EXPECT_EQ("2.5", StringUtils::toString(2.5));
    EXPECT_EQ("3", StringUtils::toString(3.0));
    EXPECT_EQ("-0.125", StringUtils::toString(-0.125));
    // "%.13f" cut to 19 characters, then trailing zeros go.
    EXPECT_EQ("1234567.1229999999", StringUtils::toString(1234567.123));
    // A whole part longer than that is never cut.
    EXPECT_EQ("100000000000000000000", StringUtils::toString(1e20));
}

// Zeros are dropped only behind a decimal point, so "100" stays, and a point left bare goes too.
// ".000" would end up empty and becomes "0", while a single "." is left as it is.
TEST(StringUtilsTest, TrimNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.2500", "10.25"}, {"1.500", "1.5"}, {"2.000", "2"}, {"3.", "3"},       {".000", "0"},
        {".", "."},           {"1e5", "1e5"},   {"100", "100"}, {"-1.10", "-1.1"}, {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.first;
        StringUtils::trimNumber(text);
        EXPECT_EQ(c.second, text) << c.first;
    }
}

} // namespace
