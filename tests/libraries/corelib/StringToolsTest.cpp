/*
 * Pins down the exact results of the string helpers: trimming, case, replacing, splitting,
 * escaping and conversion to and from numbers. Most tests run a table of inputs and expected
 * outputs through one helper, with a fresh copy of the text where the helper changes its argument
 * in place. The tables concentrate on edges such as empty input, missing separators, bytes above
 * 0x7F and values just outside a type's range. The number readers differ on purpose in the signs,
 * spaces and overflow they accept, so their tables are not interchangeable.
 */
#include "libraries/corelib/source/StringTools.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

using namespace VeltraCorelib;
using namespace std::string_literals;

TEST(StringToolsTest, TrimsBySetOrByControlRange) {
    struct Case {
        std::string text;
        bool useSet;
        std::string left;
        std::string right;
    };
    // With useSet true, only the characters listed by whitespace() are removed, so \x01 stays.
    // With false, control characters and spaces go, so \x01 and \x1f are removed too. The \xE9
    // rows show that a byte which is negative as a signed char must not be taken for a control
    // character.
    const std::vector<Case> cases = {
        {"", true, "", ""},
        {" \t\r\n\v\b\fx y\f\b\v\n\r\t ", true, "x y\f\b\v\n\r\t ", " \t\r\n\v\b\fx y"},
        {"\x01x\x01", true, "\x01x\x01", "\x01x\x01"},
        {"\x01\t x \x1f", false, "x \x1f", "\x01\t x"},
        {"\t \xE9x\xE9 ", false, "\xE9x\xE9 ", "\t \xE9x\xE9"},
        {" \t ", true, "", ""},
    };
    for (const Case& c : cases) {
        std::string left = c.text;
        StringTools::trimLeft(left, c.useSet);
        EXPECT_EQ(left, c.left) << c.text;
        std::string right = c.text;
        StringTools::trimRight(right, c.useSet);
        EXPECT_EQ(right, c.right) << c.text;
    }
    EXPECT_EQ(StringTools::whitespace(), " \r\n\t\v\b\f");
}

TEST(StringToolsTest, LowerCasesAsciiAndLeavesHighBytes) {
    // Bytes above 0x7F pass through unchanged, so text in a multi-byte encoding is not damaged.
    std::string text = "AbC\xC9\xFFz";
    StringTools::toLower(text);
    EXPECT_EQ(text, "abc\xC9\xFFz");
    EXPECT_EQ(StringTools::toLowerCopy("MiXeD"), "mixed");
}

TEST(StringToolsTest, ComparesWithoutCaseAsASign) {
    // Results are exactly -1, 0 or 1, not just a negative or positive number. When one text is the
    // start of the other, the shorter sorts first, as "ab" does before "abc".
    EXPECT_EQ(StringTools::compareNoCase("Alpha", "aLPHA"), 0);
    EXPECT_EQ(StringTools::compareNoCase("alpha", "BETA"), -1);
    EXPECT_EQ(StringTools::compareNoCase("Gamma", "beta"), 1);
    EXPECT_EQ(StringTools::compareNoCase("ab", "abc"), -1);
}

TEST(StringToolsTest, ReplacesEveryOccurrenceResumingAfterTheInsert) {
    struct Case {
        std::string text, what, with, expected;
    };
    // Replacing "a" by "aa" in "aaa" gives six letters: the search resumes behind the inserted
    // text, otherwise it would find its own output and not end. An empty search text leaves the
    // input as it is, and an empty replacement deletes the matches.
    const std::vector<Case> cases = {
        {"a\\b\\\\c", "\\", "", "abc"}, {"aaa", "a", "aa", "aaaaaa"}, {"abab", "ab", "b", "bb"},
        {"text", "", "x", "text"},      {"none", "z", "y", "none"},   {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        StringTools::replaceAll(text, c.what, c.with);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.what;
    }
    std::string path = "a/b/c";
    StringTools::replaceChar(path, '/', '\\');
    EXPECT_EQ(path, "a\\b\\c");
}

TEST(StringToolsTest, ReversesRangesAndPadsOnTheLeft) {
    std::string digits = "x321y";
    // Indexes 1 to 3 are turned round, so 321 becomes 123.
    StringTools::reverse(digits, 1, 3);
    EXPECT_EQ(digits, "x123y");
    // A range that reaches past the end is cut off there: "3y" becomes "y3".
    StringTools::reverse(digits, 3, 100);
    EXPECT_EQ(digits, "x12y3");
    // A start beyond the end changes nothing.
    StringTools::reverse(digits, 10, 2);
    EXPECT_EQ(digits, "x12y3");

    std::string number = "7";
    StringTools::padLeft(number, 3, '0');
    EXPECT_EQ(number, "007");
    // The width is a minimum, so text that is already longer is not shortened.
    StringTools::padLeft(number, 2, '0');
    EXPECT_EQ(number, "007");
}

TEST(StringToolsTest, SplitsOffFirstAndLastPieces) {
    struct Case {
        std::string text;
        std::string first, afterFirst;
        std::string last, afterLast;
    };
    // The piece is returned and the remainder stays in the text. Without a separator the whole
    // text is the piece and nothing remains. An empty piece is not a sign of the end: ",x" gives
    // "" first and still leaves "x".
    const std::vector<Case> cases = {
        {"a,b,c", "a", "b,c", "c", "a,b"}, {"abc", "abc", "", "abc", ""}, {",x", "", "x", "x", ""},
        {"x,", "x", "", "", "x"},          {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(StringTools::splitFirst(text, ','), c.first) << c.text;
        EXPECT_EQ(text, c.afterFirst) << c.text;
        text = c.text;
        EXPECT_EQ(StringTools::splitLast(text, ','), c.last) << c.text;
        EXPECT_EQ(text, c.afterLast) << c.text;
    }

    std::string text = "key=>rest=>more";
    EXPECT_EQ(StringTools::splitFirstString(text, "=>"), "key");
    EXPECT_EQ(text, "rest=>more");
    // An empty separator returns nothing and consumes nothing, so a loop that waits for the text
    // to become empty would not finish with one.
    EXPECT_EQ(StringTools::splitFirstString(text, ""), "");
    EXPECT_EQ(text, "rest=>more");
    EXPECT_EQ(StringTools::splitFirstString(text, "#"), "rest=>more");
    EXPECT_EQ(text, "");
}

TEST(StringToolsTest, ComparesAtAPosition) {
    struct Case {
        std::string text;
        size_t position;
        std::string prefix;
        int expected;
    };
    // The result is the sign of the text at the position against the prefix. Text that runs out
    // early is smaller: "hello" from 3 has just "lo" to set against "lox", giving -1. A position
    // past the end, such as 9, also gives -1 instead of failing. The \xE9 rows compare as signed
    // chars, so that byte sorts below "a", the reverse of what std::string::compare would say.
    const std::vector<Case> cases = {
        {"hello", 0, "he", 0},   {"hello", 1, "ello", 0}, {"hello", 0, "", 0},
        {"hello", 5, "", 0},     {"hello", 5, "x", -1},   {"hello", 9, "x", -1},
        {"hello", 3, "lox", -1}, {"hello", 0, "hf", -1},  {"hello", 0, "hd", 1},
        {"a\xE9", 1, "a", -1},   {"a", 0, "\xE9", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringTools::compareAt(c.text, c.position, c.prefix), c.expected)
            << c.text << " @" << c.position << " " << c.prefix;
    }
}

TEST(StringToolsTest, SplitsIntoPiecesWithLimitAndEmptySkipping) {
    using List = std::vector<std::string>;
    struct Case {
        std::string text;
        std::string separator;
        size_t maximum;
        bool skipEmpty;
        List expected;
    };
    // A maximum of 0 means no limit; otherwise the last piece takes the unsplit rest, so "a,b,c,d"
    // with 2 gives "a" and "b,c,d". A separator at the very end adds no empty piece, though one in
    // the middle does. Skipped empty pieces do not use up the limit: ",,a,b,c" with 2 still yields
    // "a" and "b,c". An empty separator returns the text as one piece.
    const std::vector<Case> cases = {
        {"", ",", 0, false, {}},
        {"a,b,c", ",", 0, false, {"a", "b", "c"}},
        {"a,,b,", ",", 0, false, {"a", "", "b"}},
        {"a,,b,", ",", 0, true, {"a", "b"}},
        {",a", ",", 0, true, {"a"}},
        {"a,b,c,d", ",", 2, false, {"a", "b,c,d"}},
        {"a,b,c,d", ",", 1, false, {"a,b,c,d"}},
        {",,a,b,c", ",", 2, true, {"a", "b,c"}},
        {"a,b,", ",", 3, false, {"a", "b"}},
        {"x=>y=>z", "=>", 0, false, {"x", "y", "z"}},
        {"abc", "", 0, false, {"abc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringTools::split(c.text, c.separator, c.maximum, c.skipEmpty), c.expected)
            << c.text << " max " << c.maximum;
    }
}

TEST(StringToolsTest, EscapesAndUnescapesBinaryText) {
    // Rows containing NUL use the s suffix, because a string built from a plain literal would stop
    // at the first NUL.
    struct Case {
        std::string text;
        std::string escaped;
    };
    // NUL becomes \0 and a backslash \\, whatever else the bytes hold.
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"a\\b"s, "a\\\\b"s},
        {"a\0b"s, "a\\0b"s},
        {"\0\0"s, "\\0\\0"s},
        {"\\\0\\"s, "\\\\\\0\\\\"s},
        {"\xFF\x80"s, "\xFF\x80"s},
    };
    for (const Case& c : cases) {
        const std::string escaped = StringTools::escape(c.text, '\0', '0', '\\');
        EXPECT_EQ(escaped, c.escaped);
        // The two character arguments swap places against escape(): the letter to look for comes
        // first, then the character it stands for.
        EXPECT_EQ(StringTools::unescape(escaped, '0', '\0', '\\'), c.text);
    }
}

TEST(StringToolsTest, UnescapeKeepsUnknownAndTrailingEscapes) {
    // An escaped backslash is consumed as a pair before the next character is looked at, so a, two
    // backslashes and n give one backslash and an n, not a newline. An escape with an unknown
    // letter keeps both characters, and a lone backslash at the end stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\\nb", "a\nb"}, {"a\\\\n", "a\\n"}, {"a\\xb", "a\\xb"}, {"end\\", "end\\"}, {"\\", "\\"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(StringTools::unescape(text, 'n', '\n', '\\'), expected) << text;
    }
    EXPECT_EQ(StringTools::escape(L"a\nb\\"s, L'\n', L'n', L'\\'), L"a\\nb\\\\");
    EXPECT_EQ(StringTools::unescape(L"a\\nb\\\\\\q\\"s, L'n', L'\n', L'\\'), L"a\nb\\\\q\\");
}

TEST(StringToolsTest, WritesIntegersExactly) {
    EXPECT_EQ(StringTools::toString(true), "1");
    EXPECT_EQ(StringTools::toString(false), "0");
    // The minimum of a signed type has no positive counterpart in that type, so writing it by
    // plain negation would overflow.
    EXPECT_EQ(StringTools::toString(INT32_MIN), "-2147483648");
    EXPECT_EQ(StringTools::toString(UINT32_MAX), "4294967295");
    EXPECT_EQ(StringTools::toString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(StringTools::toString(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(StringTools::toString(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(StringTools::toString(uint64_t{0}), "0");
    EXPECT_EQ(StringTools::toString(-42LL), "-42");
    EXPECT_EQ(StringTools::toString(42ULL), "42");
}

TEST(StringToolsTest, WritesDoublesInFixedOrExponentForm) {
    // The fixed form drops trailing zeros and the sign of negative zero. 1e15 is still written out
    // in full, while 1e16 and -1e-16 switch to an exponent with fifteen decimals, zeros kept.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {3.0, "3"},
        {-2.25, "-2.25"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {1e16, "1.000000000000000e+16"},
        {-1e-16, "-1.000000000000000e-16"},
        {123.456, "123.456"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(StringTools::toString(value), expected) << value;
    }
}

TEST(StringToolsTest, Reads32BitNumbersClampedToTheirRange) {
    // Leading spaces and either sign are accepted, and reading stops at the first non-digit.
    // 4294967296 must give INT32_MAX; cutting a 64-bit value down to 32 bits would give 0.
    const std::vector<std::pair<std::string, int32_t>> signedCases = {
        {"42", 42},
        {"  -17", -17},
        {"+8", 8},
        {"12abc", 12},
        {"", 0},
        {"x", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"4294967296", INT32_MAX},
    };
    for (const auto& [text, expected] : signedCases) {
        EXPECT_EQ(StringTools::toInt32(text), expected) << text;
    }
    // A minus sign is accepted and wraps: -5 becomes 4294967296 - 5 = 4294967291. A magnitude that
    // does not fit is clamped instead, so -4294967296 gives UINT32_MAX and not 0. A space after
    // the sign ends the number before it has begun.
    const std::vector<std::pair<std::string, uint32_t>> unsignedCases = {
        {"42", 42u},
        {" +7", 7u},
        {"4294967295", UINT32_MAX},
        {"4294967296", UINT32_MAX},
        {"99999999999999999999", UINT32_MAX},
        {"-1", UINT32_MAX},
        {"-5", 4294967291u},
        {"-4294967296", UINT32_MAX},
        {"", 0u},
        {"-", 0u},
        {"- 5", 0u},
    };
    for (const auto& [text, expected] : unsignedCases) {
        EXPECT_EQ(StringTools::toUInt32(text), expected) << text;
    }
}

TEST(StringToolsTest, Reads64BitDigitRunsWrappingOnOverflow) {
    // Unlike the 32-bit reader, this one takes no leading space or plus sign, and it wraps:
    // 18446744073709551617 is 2^64 + 1 and gives 1, while one above INT64_MAX gives INT64_MIN.
    const std::vector<std::pair<std::string, int64_t>> signedCases = {
        {"-12x", -12},
        {"+5", 0},
        {"", 0},
        {" 5", 0},
        {"-", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", INT64_MIN},
        {"18446744073709551617", 1},
    };
    for (const auto& [text, expected] : signedCases) {
        EXPECT_EQ(StringTools::toInt64(text), expected) << text;
    }
    // No sign is accepted here, so "-1" gives 0. 18446744073709551616 is exactly 2^64 and wraps to
    // 0.
    const std::vector<std::pair<std::string, uint64_t>> unsignedCases = {
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", 0u},
        {"007", 7u},
        {"-1", 0u},
        {"12 34", 12u},
    };
    for (const auto& [text, expected] : unsignedCases) {
        EXPECT_EQ(StringTools::toUInt64(text), expected) << text;
    }
}

TEST(StringToolsTest, ReadsDoublesAndBooleans) {
    EXPECT_DOUBLE_EQ(StringTools::toDouble("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(StringTools::toDouble("junk"), 0.0);
    // Values too large for a double are clamped to the largest finite one, not returned as
    // infinity.
    EXPECT_EQ(StringTools::toDouble("1e400"), DBL_MAX);
    EXPECT_EQ(StringTools::toDouble("-1e400"), -DBL_MAX);

    EXPECT_FALSE(StringTools::toBool(""));
    EXPECT_FALSE(StringTools::toBool("0"));
    EXPECT_TRUE(StringTools::toBool("1"));
    // Neither the numeric value nor the word counts: "00" and "no" are true because they are
    // neither empty nor exactly "0".
    EXPECT_TRUE(StringTools::toBool("00"));
    EXPECT_TRUE(StringTools::toBool("no"));
}

TEST(StringToolsTest, WritesBytesAsUpperCaseHex) {
    EXPECT_EQ(StringTools::toHex(""), "");
    // Each byte gives two digits, so 0F keeps its zero, and high bytes must not be sign-extended
    // on the way.
    EXPECT_EQ(StringTools::toHex("\x00\x0F\xA5\xFF"s), "000FA5FF");
}
