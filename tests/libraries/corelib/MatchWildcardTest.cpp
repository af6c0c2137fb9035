/*
 * Checks the wildcard matcher first against tables of chosen cases and then against a separate
 * reference matcher over many generated strings. A pattern has to cover the whole text, with "*"
 * standing for any run of bytes, including none, and "?" for one byte. Empty texts and the start
 * and count arguments follow rules of their own and are tested apart from the comparison.
 */
#include "libraries/corelib/source/StringTools.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VeltraCorelib::StringTools::matchWildcard;

namespace {

struct MatchCase {
    std::string text;
    std::string pattern;
    bool expected;
};

} // namespace

TEST(MatchWildcardTest, MatchesTheWholeText) {
    // Several rows need a star to give up its first fit. For "abcbc" and "*bc", the "bc" at index
    // 1 leaves text over, so the star has to grow until the one at index 3 matches.
    const std::vector<MatchCase> cases = {
        {"abc", "a*c", true},
        {"abc", "*", true},
        {"abc", "?*", true},
        {"abc", "a?c", true},
        {"abc", "*c", true},
        {"abc", "a*", true},
        {"abc", "abc", true},
        {"abc", "???", true},
        {"abc", "ab", false},
        {"abc", "a*b", false},
        {"abc", "", false},
        {"ABC", "abc", false},
        {"abc", "????", false},
        {"abc", "??", false},
        {"axxbyyc", "a*b*c", true},
        {"axxbyy", "a*b*c", false},
        {"aaab", "*aab", true},
        {"ab", "a*b", true},
        {"x.lic", "*.lic", true},
        {"abcbc", "*bc", true},
        {"abcbd", "*bc", false},
        {"mississippi", "m*iss*pi", true},
        {"mississippi", "m*is?ippi", true},
        {"mississippi", "m*iss*px", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(matchWildcard(c.text, c.pattern), c.expected)
            << "text '" << c.text << "' pattern '" << c.pattern << "'";
    }
}

TEST(MatchWildcardTest, EmptyTextMatchesOnlyNothingOrOneStar) {
    // Stars may take nothing, so any number of them fits an empty text, but a "?" or a letter
    // still needs a byte.
    const std::vector<MatchCase> cases = {
        {"", "", true},    {"", "*", true},  {"", "**", true}, {"", "***", true},
        {"", "?*", false}, {"", "?", false}, {"", "a", false}, {"", "*a", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(matchWildcard(c.text, c.pattern), c.expected) << "pattern '" << c.pattern << "'";
    }
}

TEST(MatchWildcardTest, RunsOfStarsCountAsOne) {
    // In "ab**?" the stars can shrink to nothing, yet "?" has no byte left after "ab", so the
    // match fails.
    const std::vector<MatchCase> cases = {
        {"abc", "a**c", true}, {"abc", "***", true},   {"abc", "?**", true},
        {"ab", "ab**", true},  {"ab", "ab**?", false}, {"abcd", "a***d", true},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(matchWildcard(c.text, c.pattern), c.expected) << "pattern '" << c.pattern << "'";
    }
}

TEST(MatchWildcardTest, StartAndCountEdges) {
    struct Case {
        std::string text;
        std::string pattern;
        size_t start;
        size_t count;
        bool expected;
    };
    // The count is not a length: with count 1, "abc" is still compared in full. A start of 7 in a
    // text of three bytes is accepted and leaves an empty text.
    const std::vector<Case> cases = {
        // From the start position to the end of the text.
        {"xxabc", "abc", 2, std::string::npos, true},
        {"xxabc", "a*", 2, std::string::npos, true},
        {"xxabc", "x*", 2, std::string::npos, false},
        // A start at or past the end is an empty text.
        {"abc", "*", 3, std::string::npos, true},
        {"abc", "", 7, std::string::npos, true},
        {"abc", "?*", 3, std::string::npos, false},
        // A zero count never matches a non-empty text, not even "*".
        {"abc", "*", 0, 0, false},
        {"abc", "abc", 0, 0, false},
        {"", "*", 0, 0, true},
        // Any other count does not limit the text.
        {"abc", "abc", 0, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchWildcard(c.text, c.pattern, c.start, c.count), c.expected)
            << "text '" << c.text << "' pattern '" << c.pattern << "' start " << c.start
            << " count " << c.count;
    }
}

TEST(MatchWildcardTest, BytesCompareExactly) {
    EXPECT_TRUE(matchWildcard("caf\xE9", "caf?"));
    EXPECT_TRUE(matchWildcard("caf\xE9", "*\xE9"));
    // The two bytes are the upper and lower case of one letter in Latin-1, and they still differ,
    // because no case folding takes place.
    EXPECT_FALSE(matchWildcard("caf\xE9", "caf\xC9"));
    // The explicit length keeps the zero byte inside the text, where "?" matches it like any other
    // byte.
    EXPECT_TRUE(matchWildcard(std::string("a\0b", 3), "a?b"));
}

TEST(MatchWildcardTest, AgreesWithGlobMatchingOnNonEmptyTexts) {
    const std::vector<std::string> texts = VeltraTest::allStrings("ab", 6);
    const std::vector<std::string> patterns = VeltraTest::allStrings("ab*?", 5);
    for (const std::string& text : texts) {
        // Empty texts are left to the table above that covers them.
        if (text.empty()) {
            continue;
        }
        for (const std::string& pattern : patterns) {
            // The reference takes the pattern first and the text second, the reverse of
            // matchWildcard. ASSERT stops at the first difference instead of reporting a flood of
            // them.
            ASSERT_EQ(matchWildcard(text, pattern), VeltraTest::globMatch(pattern, text))
                << "text '" << text << "' pattern '" << pattern << "'";
        }
    }
}
