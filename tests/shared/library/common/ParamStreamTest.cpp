/*
 * Tests how values are packed into one text: a type letter, s for text and n for numbers, then the
 * value and a closing 0x1A.
 */
#include "shared/library/common/ParamStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Veltra::ParamStream;

const std::string SEP(1, '\x1A');

TEST(ParamStreamTest, PacksTypeLetterTextAndSeparator) {
    ParamStream stream;
    stream << std::string("abc") << 5 << -12L << "x";
    EXPECT_EQ("sabc" + SEP + "n5" + SEP + "n-12" + SEP + "sx" + SEP, stream.getText());
}

TEST(ParamStreamTest, SeparatorRules) {
    struct Case {
        const char* name;
        std::string text;
        bool asCString;
        std::string expected;
    };
    // One separator at the end of a value is dropped before the closing one is added, so "ab" plus
    // separator gives a single separator, and a lone separator packs like an empty string.
    const Case cases[] = {
        {"empty string", "", false, "s" + SEP},
        {"string ending in separator", "ab" + SEP, false, "sab" + SEP},
        {"lone separator", SEP, false, "s" + SEP},
        {"empty C string", "", true, "s" + SEP},
        {"C string ending in separator", "ab" + SEP, true, "sab" + SEP},
    };
    for (const Case& c : cases) {
        ParamStream stream;
        // The two string types use different operators, which must follow the same rule.
        if (c.asCString) {
            stream << c.text.c_str();
        } else {
            stream << c.text;
        }
        EXPECT_EQ(c.expected, stream.getText()) << c.name;
    }
}

TEST(ParamStreamTest, CopyCarriesThePackedText) {
    ParamStream stream;
    stream << "a";
    ParamStream copy(stream);
    copy << 1;
    EXPECT_EQ("sa" + SEP, stream.getText());
    EXPECT_EQ("sa" + SEP + "n1" + SEP, copy.getText());
    // A null C string packs like an empty one.
    const char* none = nullptr;
    ParamStream fromNull;
    fromNull << none;
    EXPECT_EQ("s" + SEP, fromNull.getText());
}

} // namespace
