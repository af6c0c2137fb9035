/*
 * Checks how KeyValueParser cuts a text into key and value pairs, given the known keys, an
 * assignment character, a separator and two quote characters. After a successful assertNext() or
 * assertPrev(), rest() gives the key and match() the value; running off either end throws
 * ParserUtil_AtEnd. A helper walks a parser forward and collects its pairs, so the table cases
 * compare whole lists, while the later tests step by hand to look at the state between steps.
 */
#include "shared/library/licensedata/KeyValueParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Veltra::IParser;
using Veltra::KeyValueParser;

namespace {

using Pair = std::pair<std::string, std::string>;
using Pairs = std::vector<Pair>;
using Strings = std::vector<std::string>;

// The loop ends by exception: assertNext() throws once no further key is found, and the pairs
// gathered until then are returned. The parser is taken by reference, so the caller's object is
// left at its end.
Pairs pairs(KeyValueParser& parser) {
    Pairs found;
    try {
        while (true) {
            parser.assertNext();
            found.emplace_back(parser.rest(), parser.match());
            // A parser that failed to advance would loop forever; at 1001 pairs the test fails
            // instead of hanging.
            if (found.size() > 1000) {
                ADD_FAILURE() << "runaway parser";
                break;
            }
        }
    } catch (const IParser::ParserUtil_AtEnd&) {
    }
    return found;
}

// The configuration of license-file fields: "=", blank, double quotes.
KeyValueParser fieldParser(const std::string& text, const Strings& keys) {
    return KeyValueParser(text, keys, '=', ' ', '"', '"');
}

} // namespace

TEST(KeyValueParserTest, PairMachineReadsKeysAssignmentsAndValues) {
    struct Case {
        std::string text;
        Strings keys;
        Pairs expected;
    };
    // In "SN=  12 rest" the blanks after the assignment are skipped and the value stops at the
    // next blank; "rest" is no known key, so one pair remains.
    const std::vector<Case> cases = {
        {"NOTICE=\"a b\" SN=12", {"NOTICE", "SN"}, {{"NOTICE", "a b"}, {"SN", "12"}}},
        {"SN = 12", {"SN"}, {{"SN", "12"}}},
        {"SN=  12 rest", {"SN"}, {{"SN", "12"}}},
        // A key followed only by the assignment or by separators: empty value.
        {"KEY=", {"KEY"}, {{"KEY", ""}}},
        {"KEY ", {"KEY"}, {{"KEY", ""}}},
        {"A=1 B ", {"A", "B"}, {{"A", "1"}, {"B", ""}}},
        // A key that ends the text exactly gives no pair.
        {"KEY", {"KEY"}, {}},
        {"A=1 B", {"A", "B"}, {{"A", "1"}}},
        // SIGN is retried as SIGN2 at the same place.
        {"SIGN2=x", {"SIGN", "SIGN2"}, {{"SIGN2", "x"}}},
        {"SIGN=a SIGN2=b", {"SIGN", "SIGN2"}, {{"SIGN", "a"}, {"SIGN2", "b"}}},
        // A key is a whole word: one inside or at the start of a longer word is skipped.
        {"xvendor=abc", {"vendor"}, {}},
        {"customer-id=5", {"customer", "customer-id"}, {{"customer-id", "5"}}},
        {"SIGNAL SIGN=1", {"SIGN"}, {{"SIGN", "1"}}},
        // Quoted values keep blanks and end at the first close quote, or at the end.
        {"A=\"\" B=2", {"A", "B"}, {{"A", ""}, {"B", "2"}}},
        {"A=\"open to the end", {"A"}, {{"A", "open to the end"}}},
        {"NOTICE=\"SIGN=fake\" SN=1",
         {"NOTICE", "SIGN", "SN"},
         {{"NOTICE", "SIGN=fake"}, {"SN", "1"}}},
        {"no keys here", {"KEY"}, {}},
        {"", {"KEY"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeyValueParser parser = fieldParser(c.text, c.keys);
        EXPECT_EQ(c.expected, pairs(parser));
    }
}

TEST(KeyValueParserTest, OtherConfigurationsInUse) {
    // Passing '\0' for both quote characters turns quoting off.
    KeyValueParser vendorString("customer:ACME_Corp ppu:4", Strings{"customer", "ppu"}, ':', ' ',
                                '\0', '\0');
    EXPECT_EQ((Pairs{{"customer", "ACME_Corp"}, {"ppu", "4"}}), pairs(vendorString));

    KeyValueParser rule("feature=a*,user=bob", Strings{"feature", "user"}, '=', ',', '\0', '\0');
    EXPECT_EQ((Pairs{{"feature", "a*"}, {"user", "bob"}}), pairs(rule));

    // Without quoting a quote is an ordinary value character.
    KeyValueParser unquoted("ppu:\"3\"", Strings{"ppu"}, ':', ' ', '\0', '\0');
    EXPECT_EQ((Pairs{{"ppu", "\"3\""}}), pairs(unquoted));

    // A single key can be given as a plain string instead of a list. The colon and the blank
    // inside the quotes stay in the value.
    KeyValueParser components("COMPONENTS=\"a:1 b:2\"", "COMPONENTS", '=', ' ', '"', '"');
    EXPECT_EQ((Pairs{{"COMPONENTS", "a:1 b:2"}}), pairs(components));
}

TEST(KeyValueParserTest, TheKeyNodeHoldsTheTextBeforeTheFirstKey) {
    KeyValueParser parser = fieldParser("FEATURE f v 1.0 SIGN=1", {"SIGN"});
    parser.assertNext();
    // The qualified call selects the base class version, which returns the skipped text including
    // its trailing blank; the plain match() below returns the value.
    EXPECT_EQ("FEATURE f v 1.0 ", parser.IParser::match());
    EXPECT_EQ("SIGN", parser.rest());
    EXPECT_EQ("1", parser.match());
}

TEST(KeyValueParserTest, NoKeyLeavesNoValue) {
    KeyValueParser parser = fieldParser("nothing to see", {"KEY"});
    EXPECT_EQ("", parser.match());
    try {
        parser.assertNext();
        FAIL() << "no exception";
    } catch (const IParser::ParserUtil_AtEnd& e) {
        EXPECT_EQ("@keyvalue-parser.assert-next.at-end{Already at the last match.}",
                  e.getMessage());
    }
    // The failed search must not leave any of the skipped text behind as a value.
    EXPECT_EQ("", parser.match());
}

TEST(KeyValueParserTest, StepsBackAndForthOverPairs) {
    KeyValueParser parser = fieldParser("A=1 B=\"two\" C=3", {"A", "B", "C"});
    parser.assertNext().assertNext().assertNext();
    EXPECT_EQ("C", parser.rest());
    parser.assertPrev();
    EXPECT_EQ("B", parser.rest());
    EXPECT_EQ("two", parser.match());
    parser.assertPrev();
    EXPECT_EQ("A", parser.rest());
    // Stepping back from the first pair throws but does not move: A and 1 can still be read, and
    // the next assertNext() goes on to B.
    EXPECT_THROW(parser.assertPrev(), IParser::ParserUtil_AtEnd);
    EXPECT_EQ("A", parser.rest());
    EXPECT_EQ("1", parser.match());
    parser.assertNext();
    EXPECT_EQ("B", parser.rest());
    parser.assertNext();
    EXPECT_EQ("3", parser.match());
    // Asked twice, because the end must stay the end: a second call may not wrap round to the
    // first key.
    EXPECT_THROW(parser.assertNext(), IParser::ParserUtil_AtEnd);
    EXPECT_THROW(parser.assertNext(), IParser::ParserUtil_AtEnd);
}
