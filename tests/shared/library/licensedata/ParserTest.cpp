/*
 * Checks the parsers that cut a text into tokens at newlines, blanks, single characters or
 * keywords. All are driven through IParser: a step such as assertNext moves to a token, match then
 * gives its text and rest the delimiter that ended it. The helpers tokens and matches run a parser
 * to its end, and most tests compare that list with a table of expected results. Others step by
 * hand to check what happens at either end, or check that search sets without a usable entry are
 * refused.
 */
#include "shared/library/licensedata/CharParser.h"
#include "shared/library/licensedata/KeywordParser.h"
#include "shared/library/licensedata/LineParser.h"
#include "shared/library/licensedata/WordParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltra::CharParser;
using Veltra::IParser;
using Veltra::KeywordParser;
using Veltra::LineParser;
using Veltra::WordParser;

namespace {

// A token as text plus the delimiter that ended it; rest is empty when the end of the text ended
// the token.
struct Token {
    std::string match;
    std::string rest;
    bool operator==(const Token& other) const { return match == other.match && rest == other.rest; }
};

// Lets a failed comparison print tokens readably, for example [a|,] for the text a ended by a
// comma.
std::ostream& operator<<(std::ostream& out, const Token& token) {
    return out << "[" << token.match << "|" << token.rest << "]";
}

// Every token up to ParserUtil_AtEnd.
std::vector<Token> tokens(IParser& parser) {
    // assertNext has to come before match, since a new parser is not yet on a token. Running out
    // of tokens raises ParserUtil_AtEnd, which is the normal way out of the loop; other exceptions
    // pass through to the test.
    std::vector<Token> found;
    try {
        while (true) {
            parser.assertNext();
            found.push_back({parser.match(), parser.rest()});
            // Stops a parser that never reaches its end; without the limit such a parser would
            // loop forever and fill the memory.
            if (found.size() > 1000) {
                ADD_FAILURE() << "runaway parser";
                break;
            }
        }
    } catch (const IParser::ParserUtil_AtEnd&) {
    }
    return found;
}

// Drops the delimiters, for tests in which just the token texts matter.
std::vector<std::string> matches(IParser& parser) {
    std::vector<std::string> found;
    for (const Token& token : tokens(parser)) {
        found.push_back(token.match);
    }
    return found;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(ParserTest, LineParserYieldsTheTextsBetweenNewlines) {
    struct Case {
        std::string text;
        Strings lines;
    };
    // A text with n newlines gives n + 1 lines, so "a\nb\n" ends with an empty third line and "\n"
    // alone gives two empty ones. The empty text is the exception and gives none. A carriage
    // return is not a delimiter and stays in the line.
    const std::vector<Case> cases = {
        {"", {}},
        {"single line", {"single line"}},
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {"", ""}},
        {"a\r\nb", {"a\r", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LineParser parser(c.text);
        EXPECT_EQ(c.lines, matches(parser));
    }
}

TEST(ParserTest, WordParserYieldsEmptyWordsBetweenAdjacentBlanks) {
    struct Case {
        std::string text;
        Strings words;
    };
    // Tab, form feed, vertical tab and backspace separate words just as a space does. Each blank
    // ends one word and runs are not merged, so the two spaces in "a  b" enclose an empty word,
    // and a blank at the start or end adds an empty word there.
    const std::vector<Case> cases = {
        {"a b", {"a", "b"}},
        {"a  b", {"a", "", "b"}},
        {"a\tb\fc\vd\be", {"a", "b", "c", "d", "e"}},
        {"SERVER host id 27000", {"SERVER", "host", "id", "27000"}},
        {"trailing ", {"trailing", ""}},
        {" leading", {"", "leading"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WordParser parser(c.text);
        EXPECT_EQ(c.words, matches(parser));
    }
}

TEST(ParserTest, CharParserEndsTokensAtAnyCharacterOfTheSet) {
    // The string is a set of single characters, not a sequence: either "," or ";" ends a token,
    // and rest tells which one it was.
    CharParser parser("a,b;c", std::string(",;"));
    EXPECT_EQ((std::vector<Token>{{"a", ","}, {"b", ";"}, {"c", ""}}), tokens(parser));

    CharParser single("x:y", ':');
    EXPECT_EQ((Strings{"x", "y"}), matches(single));
}

TEST(ParserTest, AnEmptySearchSetIsRefused) {
    try {
        // The refusal comes from the constructor, so no parser with an empty set comes into being.
        CharParser parser("abc", std::string());
        FAIL() << "no exception";
    } catch (const IParser::ParserUtil_InvalidSearchString& e) {
        EXPECT_EQ("ParserUtil_InvalidSearchString", e.getTypeName());
        EXPECT_EQ("@char-parser.set-search-charseq.charseq-empty{Search character sequence is "
                  "empty!}",
                  e.getMessage());
    }
}

TEST(ParserTest, SteppingBackAndForthReusesTheTokensFound) {
    WordParser parser("one two three");
    parser.assertNext().assertNext();
    // Taken while on "two", to show later that stepping back and forward again returns to the same
    // window.
    const uint32_t secondStart = parser.getProbe().getStart();
    parser.assertPrev();
    EXPECT_EQ("one", parser.match());
    parser.assertNext();
    EXPECT_EQ("two", parser.match());
    EXPECT_EQ(secondStart, parser.getProbe().getStart());
    // Beyond the tokens already found the parser goes on scanning, so stepping back has not lost
    // the place.
    parser.assertNext();
    EXPECT_EQ("three", parser.match());
}

TEST(ParserTest, NextAndPrevStayPutAtTheEnds) {
    LineParser parser("only");
    // The first call enters the single token; the other two find nothing further and stay on it
    // without raising.
    parser.next().next().next();
    EXPECT_EQ("only", parser.match());
    EXPECT_FALSE(parser.advance());
    EXPECT_EQ("only", parser.match());
    LineParser lines("one\ntwo");
    // The first advance enters "one", the second "two". The third returns false and leaves the
    // parser on "two".
    EXPECT_TRUE(lines.advance());
    EXPECT_TRUE(lines.advance());
    EXPECT_EQ("two", lines.match());
    EXPECT_FALSE(lines.advance());
    EXPECT_EQ("two", lines.match());
    // The assert forms raise at the ends where next and prev stay put. The key in front of the
    // braces differs between the two directions.
    try {
        parser.assertPrev();
        FAIL() << "no exception";
    } catch (const IParser::ParserUtil_AtEnd& e) {
        EXPECT_EQ("@iparser.assert-next.at-end{Already at the last match.}", e.getMessage());
    }
    parser.prev();
    EXPECT_EQ("only", parser.match());
    try {
        parser.assertNext();
        FAIL() << "no exception";
    } catch (const IParser::ParserUtil_AtEnd& e) {
        EXPECT_EQ("@char-parser.assert-next.at-end{Already at the last match.}", e.getMessage());
    }
}

TEST(ParserTest, AnEmptyTextYieldsNoToken) {
    WordParser words("");
    EXPECT_THROW(words.assertNext(), IParser::ParserUtil_AtEnd);
    // After the failed step there is no current token, and both readers answer with an empty
    // string instead of raising.
    EXPECT_EQ("", words.match());
    EXPECT_EQ("", words.rest());
    KeywordParser keywords("", "SIGN");
    EXPECT_THROW(keywords.assertNext(), IParser::ParserUtil_AtEnd);
}

TEST(ParserTest, KeywordParserSplitsAtKeywords) {
    struct Case {
        std::string text;
        Strings keywords;
        std::vector<Token> tokens;
    };
    // The keyword that ended a token is found in rest and is not part of any match. As with the
    // other delimiters, neighbouring keywords enclose an empty token: "ENDEND" gives three, all
    // with an empty match.
    const std::vector<Case> cases = {
        {"aENDb", {"END"}, {{"a", "END"}, {"b", ""}}},
        // A keyword at the very end leaves an empty last token.
        {"abcEND", {"END"}, {{"abc", "END"}, {"", ""}}},
        // At one place the alphabetically first keyword wins: SIGN before SIGN2.
        {"xSIGN2=1", {"SIGN2", "SIGN"}, {{"x", "SIGN"}, {"2=1", ""}}},
        {"no keyword", {"END"}, {{"no keyword", ""}}},
        {"ENDEND", {"END"}, {{"", "END"}, {"", "END"}, {"", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeywordParser parser(c.text, c.keywords);
        EXPECT_EQ(c.tokens, tokens(parser));
    }
}

TEST(ParserTest, KeywordsStaySortedAndEmptyOnesAreRefused) {
    // Empty entries in a list are dropped silently as long as a usable one remains, and duplicates
    // are kept.
    KeywordParser parser("text", Strings{"b", "", "a", "b"});
    EXPECT_EQ((Strings{"a", "b", "b"}), parser.getKeywords());
    // Added in the wrong order on purpose: SIGN still ends up before SIGN2. Capitals sort before
    // small letters, so both precede "a".
    parser.addKeyword("SIGN2").addKeyword("SIGN");
    EXPECT_EQ((Strings{"SIGN", "SIGN2", "a", "b", "b"}), parser.getKeywords());

    struct Case {
        Strings keywords;
        const char* message;
    };
    // An empty list and a list of empty strings both leave nothing to search for, and are refused
    // with the same message.
    const std::vector<Case> cases = {
        {{}, "@keyword-parser.add-keywords.keyword-empty{All keywords set is invalid!}"},
        {{"", ""}, "@keyword-parser.add-keywords.keyword-empty{All keywords set is invalid!}"},
    };
    for (const Case& c : cases) {
        try {
            KeywordParser refused("text", c.keywords);
            ADD_FAILURE() << "no exception";
        } catch (const IParser::ParserUtil_InvalidSearchString& e) {
            EXPECT_EQ(c.message, e.getMessage());
        }
    }
    try {
        // A single empty keyword is refused here, while the same entry among usable ones in the
        // constructor is skipped.
        parser.addKeyword("");
        FAIL() << "no exception";
    } catch (const IParser::ParserUtil_InvalidSearchString& e) {
        EXPECT_EQ("@keyword-parser.add-keyword.keyword-empty{Search keyword is empty!}",
                  e.getMessage());
    }
}
