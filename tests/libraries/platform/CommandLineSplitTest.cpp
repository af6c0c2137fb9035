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

} // namespace
