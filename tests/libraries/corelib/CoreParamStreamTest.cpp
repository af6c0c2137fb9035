/*
 * Writes values into a ParamStream and checks what is stored and what comes back. Each value
 * becomes one Param, a type code with a text form, and reads walk that list with a cursor that
 * moves on one parameter at a time. Some tests hand raw code and text pairs to write(), to reach
 * numbers and byte counts that the typed operators would not produce.
 */
#include "libraries/corelib/source/ParamStream.h"
#include "libraries/corelib/source/SharedString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace VeltraCorelib;
using namespace std::string_literals;

namespace {

// A failed EXPECT does not stop the function, so the empty case needs its own return: back() on an
// empty vector is undefined.
Param lastWritten(const std::function<void(ParamStream&)>& streamIn) {
    ParamStream stream;
    streamIn(stream);
    EXPECT_EQ(stream.params().size(), 1u);
    return stream.params().empty() ? Param() : stream.params().back();
}

Param makeParam(int32_t code, const std::string& text) {
    Param param;
    param.code = code;
    param.text = text;
    return param;
}

// A stream that records what its hooks see, to show which values pass through them.
class HookedStream : public ParamStream {
public:
    using ParamStream::operator<<;
    using ParamStream::operator>>;

    void escapeHook(std::string& text) override { text = "<" + text + ">"; }
    void unescapeHook(std::string& text) override { text = "[" + text + "]"; }
};

} // namespace

TEST(CoreParamStreamTest, EveryTypeHasItsCodeAndTextForm) {
    struct Case {
        std::string name;
        std::function<void(ParamStream&)> streamIn;
        int32_t code;
        std::string text;
    };
    // Wide text is escaped first and split into bytes afterwards, low byte first: A, E9 and a
    // newline become four characters, then eight bytes. U+1F600 does not fit into 16 bits and
    // becomes the pair D83D DE00, stored as 3D D8 00 DE. A char is written as a signed number, so
    // E9 gives 233 - 256 = -23. The s suffix keeps the expected texts from ending at their first
    // NUL.
    const std::vector<Case> cases = {
        {"bool true", [](ParamStream& s) { s << true; }, 0, "1"},
        {"bool false", [](ParamStream& s) { s << false; }, 0, "0"},
        {"int32", [](ParamStream& s) { s << int32_t{-5}; }, 3, "-5"},
        {"int32 min", [](ParamStream& s) { s << int32_t{INT32_MIN}; }, 3, "-2147483648"},
        {"uint32", [](ParamStream& s) { s << uint32_t{UINT32_MAX}; }, 4, "4294967295"},
        {"int64", [](ParamStream& s) { s << int64_t{INT64_MIN}; }, 5, "-9223372036854775808"},
        {"long long", [](ParamStream& s) { s << -7LL; }, 5, "-7"},
        {"uint64", [](ParamStream& s) { s << uint64_t{UINT64_MAX}; }, 6, "18446744073709551615"},
        {"uint64 zero", [](ParamStream& s) { s << uint64_t{0}; }, 6, "0"},
        {"unsigned long long", [](ParamStream& s) { s << 7ULL; }, 6, "7"},
        {"double", [](ParamStream& s) { s << 2.5; }, 7, "2.5"},
        {"double exponent", [](ParamStream& s) { s << 1e16; }, 7, "1.000000000000000e+16"},
        {"string", [](ParamStream& s) { s << "a\nb\\c"s; }, 9, "a\\nb\\\\c"},
        {"empty string", [](ParamStream& s) { s << ""s; }, 9, ""},
        {"char pointer", [](ParamStream& s) { s << "x\ny"; }, 9, "x\\ny"},
        {"null char pointer", [](ParamStream& s) { s << static_cast<const char*>(nullptr); }, 9,
         ""},
        {"wstring", [](ParamStream& s) { s << L"A\u00e9\n"s; }, 10, "A\0\xE9\0\\\0n\0"s},
        {"wchar pointer", [](ParamStream& s) { s << L"Z"; }, 10, "Z\0"s},
        {"wstring past 16 bits", [](ParamStream& s) { s << std::wstring(1, L'\U0001F600'); }, 10,
         "\x3D\xD8\x00\xDE"s},
        {"char", [](ParamStream& s) { s << 'A'; }, 12, "65"},
        {"char E9", [](ParamStream& s) { s << '\xE9'; }, 12, "-23"},
        {"char FF", [](ParamStream& s) { s << '\xFF'; }, 12, "-1"},
        {"wchar", [](ParamStream& s) { s << wchar_t{0xFFFF}; }, 13, "65535"},
        {"pooled narrow", [](ParamStream& s) { s << SharedString("p\\q"s); }, 9, "p\\\\q"},
        {"pooled wide", [](ParamStream& s) { s << SharedString(L"w"s); }, 10, "w\0"s},
    };
    for (const Case& c : cases) {
        const Param param = lastWritten(c.streamIn);
        EXPECT_EQ(param.code, c.code) << c.name;
        EXPECT_EQ(param.text, c.text) << c.name;
    }
}

TEST(CoreParamStreamTest, EveryTypeReadsBackWhatWasWritten) {
    ParamStream stream;
    stream << true << int32_t{INT32_MIN} << uint32_t{UINT32_MAX} << int64_t{INT64_MIN}
           << uint64_t{UINT64_MAX} << 0.1 << "a\nb\\c"s << L"w\u00e9\n\\"s
           << std::wstring(1, L'\U0001F600') << '\xE9' << wchar_t{0xFFFF} << SharedString("pooled"s)
           << SharedString(L"wide"s);

    bool b = false;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    double d = 0;
    std::string s;
    std::wstring w;
    std::wstring emoji;
    char c = 0;
    wchar_t wc = 0;
    SharedString narrowPooled;
    SharedString widePooled;
    ASSERT_TRUE(stream >> b);
    ASSERT_TRUE(stream >> i32);
    ASSERT_TRUE(stream >> u32);
    ASSERT_TRUE(stream >> i64);
    ASSERT_TRUE(stream >> u64);
    ASSERT_TRUE(stream >> d);
    ASSERT_TRUE(stream >> s);
    ASSERT_TRUE(stream >> w);
    ASSERT_TRUE(stream >> emoji);
    ASSERT_TRUE(stream >> c);
    ASSERT_TRUE(stream >> wc);
    ASSERT_TRUE(stream >> narrowPooled);
    ASSERT_TRUE(stream >> widePooled);
    // Thirteen values were written and read in the same order, so this read finds nothing left. It
    // must not touch b, which is still expected to be true below.
    EXPECT_FALSE(stream >> b);

    EXPECT_TRUE(b);
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_EQ(u32, UINT32_MAX);
    EXPECT_EQ(i64, INT64_MIN);
    EXPECT_EQ(u64, UINT64_MAX);
    EXPECT_DOUBLE_EQ(d, 0.1);
    EXPECT_EQ(s, "a\nb\\c");
    EXPECT_EQ(w, L"w\u00e9\n\\");
    EXPECT_EQ(emoji, std::wstring(1, L'\U0001F600'));
    EXPECT_EQ(c, '\xE9');
    EXPECT_EQ(wc, wchar_t{0xFFFF});
    EXPECT_FALSE(narrowPooled.isWide());
    EXPECT_EQ(narrowPooled.str(), "pooled");
    EXPECT_TRUE(widePooled.isWide());
    EXPECT_EQ(widePooled.wstr(), L"wide");
}

// A read of the wrong type leaves its target alone but still moves the cursor: the text is gone
// after the first try, so the second one reads 7. The failed pooled read uses up the int64 in the
// same way, and nothing is left for the last read.
TEST(CoreParamStreamTest, ReadsOfTheWrongTypeFailAndConsume) {
    ParamStream stream;
    stream << "text" << int32_t{7} << int64_t{8};
    int32_t number = 42;
    EXPECT_FALSE(stream >> number);
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(stream >> number);
    EXPECT_EQ(number, 7);
    SharedString pooled("untouched"s);
    EXPECT_FALSE(stream >> pooled);
    EXPECT_EQ(pooled.str(), "untouched");
    EXPECT_FALSE(stream >> number);
}

TEST(CoreParamStreamTest, ReadsOutOfRangeNumbersClamped) {
    ParamStream stream;
    // Cutting 4294967296, which is 2 to the power 32, down to 32 bits would give 0. The read must
    // return the nearest limit, 2147483647.
    stream.write(makeParam(Param::Int32, "4294967296"));
    stream.write(makeParam(Param::Int32, "-9999999999"));
    stream.write(makeParam(Param::UInt32, "4294967296"));
    // A char is not clamped to 127: 233 is the byte E9, the same char that is written as -23.
    stream.write(makeParam(Param::Char, "233"));
    int32_t high = 0;
    int32_t low = 0;
    uint32_t unsignedHigh = 0;
    char c = 0;
    ASSERT_TRUE(stream >> high);
    ASSERT_TRUE(stream >> low);
    ASSERT_TRUE(stream >> unsignedHigh);
    ASSERT_TRUE(stream >> c);
    EXPECT_EQ(high, INT32_MAX);
    EXPECT_EQ(low, INT32_MIN);
    EXPECT_EQ(unsignedHigh, UINT32_MAX);
    EXPECT_EQ(c, '\xE9');
}

TEST(CoreParamStreamTest, WriteRefusesUnknownCodesAndEmptyNumbers) {
    struct Case {
        int32_t code;
        std::string text;
        bool accepted;
    };
    // The codes -1 and 14 lie just outside the accepted range. Of the codes tried with an empty
    // text, the string codes 9 and 10 accept it. Codes 1 and 8 are accepted too, although no
    // operator in the first test produces them.
    const std::vector<Case> cases = {
        {-1, "1", false}, {14, "1", false}, {99, "1", false}, {0, "", false},
        {3, "", false},   {8, "", false},   {13, "", false},  {9, "", true},
        {10, "", true},   {8, "5", true},   {1, "x", true},   {13, "5", true},
    };
    for (const Case& c : cases) {
        ParamStream stream;
        EXPECT_EQ(stream.write(makeParam(c.code, c.text)), c.accepted) << c.code << " " << c.text;
        EXPECT_EQ(stream.params().size(), c.accepted ? 1u : 0u) << c.code;
    }
}

TEST(CoreParamStreamTest, CopiesReadFromTheStart) {
    ParamStream stream;
    stream << int32_t{1} << int32_t{2} << int32_t{3};
    int32_t value = 0;
    ASSERT_TRUE(stream >> value);

    // The source has already read 1, yet the copy starts at the front. The source keeps its own
    // cursor and goes on with 2 at the end.
    ParamStream copy(stream);
    std::vector<int32_t> seen;
    while (copy >> value) {
        seen.push_back(value);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));

    ParamStream assigned;
    // If assignment kept this text, the first read below would meet a string and fail.
    assigned << "old";
    assigned = stream;
    ASSERT_TRUE(assigned >> value);
    EXPECT_EQ(value, 1);

    ASSERT_TRUE(stream >> value);
    EXPECT_EQ(value, 2);
}

TEST(CoreParamStreamTest, WritesAfterTheCursorRanOutAreNotSeen) {
    ParamStream stream;
    stream << int32_t{1};
    int32_t value = 0;
    ASSERT_TRUE(stream >> value);
    // Reading the only value has moved the cursor past the end, and it stays there: the 2 is
    // stored but not found. On a stream not yet written to, a failed read does not use up the
    // cursor, so the 5 is found.
    stream << int32_t{2};
    EXPECT_FALSE(stream >> value);
    EXPECT_EQ(stream.params().size(), 2u);

    ParamStream fresh;
    EXPECT_FALSE(fresh >> value);
    fresh << int32_t{5};
    ASSERT_TRUE(fresh >> value);
    EXPECT_EQ(value, 5);
}

TEST(CoreParamStreamTest, OddByteCountOfAWideTextDropsTheLastByte) {
    ParamStream stream;
    // The first two bytes make one 16-bit unit, A; the B has no second byte.
    stream.write(makeParam(Param::WString, "A\0B"s));
    std::wstring text;
    ASSERT_TRUE(stream >> text);
    EXPECT_EQ(text, L"A");
}

TEST(CoreParamStreamTest, HooksApplyToStringObjectsOnly) {
    HookedStream stream;
    // The two hooks use different brackets, so the texts show which hook ran. The stored text has
    // angle brackets, and reading it back puts square ones around them.
    stream << "object"s
           << "pointer";
    EXPECT_EQ(stream.params().front().text, "<object>");
    EXPECT_EQ(stream.params().back().text, "pointer");
    std::string text;
    ASSERT_TRUE(stream >> text);
    EXPECT_EQ(text, "[<object>]");
}
