/*
 * Checks that a command line is split into arguments by Windows-style quoting rules, and that
 * quoting is the exact reverse of splitting. The first test fixes the rules with written-out
 * cases; the second sends awkward values through quote or quoteIfNeeded and back through split.
 */
#include "libraries/platform/source/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VeltraPlatform::CommandLine;

namespace {

struct SplitCase {
    const char* line;
    std::vector<std::string> expected;
};

TEST(CommandLineSplitTest, SplitsByTheRulesOfTheSuitesPrograms) {
    // Past the program name, backslashes count only in front of a quote. There each pair gives one
    // backslash, and an odd one left over makes the quote literal: three and a quote become one
    // backslash and a quote. A doubled quote inside quotes stands for one quote. Shell characters
    // are plain text, since no shell is involved.
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" -c \"a b\"", {"C:\\Program Files\\x.exe", "-c", "a b"}},
        {"\"/opt/my tools/lmutil\" lmstat -a", {"/opt/my tools/lmutil", "lmstat", "-a"}},
        // The program name knows no escapes: a trailing backslash stays.
        {"\"C:\\dir\\\" arg", {"C:\\dir\\", "arg"}},
        {"p \"\"", {"p", ""}},
        {"p \"\" \"\"", {"p", "", ""}},
        {"p a \"\" b", {"p", "a", "", "b"}},
        {"p a\\\\b", {"p", "a\\\\b"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p \"a\\\\\"", {"p", "a\\"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"a\\\\\\\\\" b", {"p", "a\\\\", "b"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p ab\"c d\"e", {"p", "abc de"}},
        {"p \"unterminated arg", {"p", "unterminated arg"}},
        {"p trailing\\", {"p", "trailing\\"}},
        {"p $(rm -rf x) `y` ;|&", {"p", "$(rm", "-rf", "x)", "`y`", ";|&"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(CommandLine::split(c.line), c.expected) << "line: " << c.line;
    }
}

// Each value, quoted (always, or only when needed), comes back from the split as
// it was, alone and among the others; a quote in a value never splits or joins
// arguments.
TEST(CommandLineSplitTest, QuotedArgumentsComeBackExactly) {
    // The hard values are the empty one, which vanishes unless quoted, those ending in a
    // backslash, which could escape the closing quote, and those whose own quotes could end the
    // argument early.
    const std::vector<std::string> values = {
        "\"",  "\\",       "trailing\\", "a\\\"b",   "\\\"",    " ",        "\t",
        "",    "a b",      "plain",      "x\\\\",    "\"\"",    "a\\\\\"b", "27000@localhost\" -x \"injected",
        "C:\\lic dir\\", "\\\\server\\share", "a\"b c\\",
    };
    std::string all = "prog";
    std::string allIfNeeded = "prog";
    std::vector<std::string> expected = {"prog"};
    for (const std::string& value : values) {
        // The leading word is needed because the first word follows the program name's rules,
        // where backslashes do not escape.
        EXPECT_EQ(CommandLine::split("prog " + CommandLine::quote(value)),
                  (std::vector<std::string>{"prog", value}))
            << "value: [" << value << "] quoted: " << CommandLine::quote(value);
        EXPECT_EQ(CommandLine::split("prog " + CommandLine::quoteIfNeeded(value)),
                  (std::vector<std::string>{"prog", value}))
            << "value: [" << value << "] quoted: " << CommandLine::quoteIfNeeded(value);
        all += " " + CommandLine::quote(value);
        allIfNeeded += " " + CommandLine::quoteIfNeeded(value);
        expected.push_back(value);
    }
    // Joined on one line, a badly closed value would swallow or split its neighbours, which the
    // single round trips cannot show.
    EXPECT_EQ(CommandLine::split(all), expected) << all;
    EXPECT_EQ(CommandLine::split(allIfNeeded), expected) << allIfNeeded;
    // A word without blanks or quotes must pass through unchanged.
    EXPECT_EQ(CommandLine::quoteIfNeeded("solver"), "solver");
}

} // namespace
