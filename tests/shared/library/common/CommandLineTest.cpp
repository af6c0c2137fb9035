/*
 * Checks how CommandLine turns arguments, or one joined line, into an ordered list of name and
 * value pairs, and how pairs are then taken out of that list. Text that belongs to no option, the
 * program name included, gets an empty name.
 */
#include "shared/library/common/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Veltra::CommandLine;

CommandLine::OptionList parse(const std::vector<const char*>& argv) {
    CommandLine::OptionList options;
    CommandLine::parse(static_cast<int>(argv.size()), argv.data(), options);
    return options;
}

TEST(CommandLineTest, CutsArgumentsIntoNamedPairs) {
    struct Case {
        std::vector<const char*> argv;
        CommandLine::OptionList expected;
    };
    // One dash names a single character and the rest is its value ("-cfile.conf"); two dashes name
    // a whole word. An option followed by another option gets an empty value, and "stray" stays
    // nameless because "-b" already took "value".
    const Case cases[] = {
        {{"prog.exe", "-c", "my.conf", "-!"}, {{"", "prog.exe"}, {"c", "my.conf"}, {"!", ""}}},
        {{"prog", "-cfile.conf"}, {{"", "prog"}, {"c", "file.conf"}}},
        {{"prog", "--verbose", "high", "-x"}, {{"", "prog"}, {"verbose", "high"}, {"x", ""}}},
        {{"/opt/my tools/prog", "-c", "/etc/my dir/b.conf"},
         {{"", "/opt/my tools/prog"}, {"c", "/etc/my dir/b.conf"}}},
        {{"prog", "-a", "-b", "value", "stray"},
         {{"", "prog"}, {"a", ""}, {"b", "value"}, {"", "stray"}}},
        {{"prog", "\"quoted arg\"", "-v", "3"}, {{"", "prog"}, {"", "quoted arg"}, {"v", "3"}}},
        {{"prog", ""}, {{"", "prog"}, {"", ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, parse(c.argv)) << c.argv[1];
    }
}

TEST(CommandLineTest, ReadsQuotedValuesOfAJoinedLine) {
    CommandLine::OptionList options;
    // Blanks and tabs part arguments only outside quotes, and a quote may directly follow the
    // option letter.
    CommandLine::parseLine("  prog\t-c 'a b' --name \"x y\" -q\"z\"  ", options);
    const CommandLine::OptionList expected = {
        {"", "prog"}, {"c", "a b"}, {"name", "x y"}, {"q", "z"}};
    EXPECT_EQ(expected, options);
}

TEST(CommandLineTest, TakesAndRemovesTheFirstPairOfAName) {
    CommandLine::OptionList options = {{"c", "one"}, {"v", "2"}, {"c", "two"}};
    std::string value = "unchanged";
    EXPECT_TRUE(CommandLine::takeOption(options, "c", value));
    EXPECT_EQ("one", value);
    EXPECT_TRUE(CommandLine::takeOption(options, "c", value));
    EXPECT_EQ("two", value);
    value = "unchanged";
    // Both "c" pairs are used up, and a failed take must not touch the value.
    EXPECT_FALSE(CommandLine::takeOption(options, "c", value));
    EXPECT_EQ("unchanged", value);
    EXPECT_TRUE(CommandLine::removeOption(options, "v"));
    EXPECT_FALSE(CommandLine::removeOption(options, "v"));
    EXPECT_TRUE(options.empty());
}

} // namespace
