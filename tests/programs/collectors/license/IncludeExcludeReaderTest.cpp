/*
 * Checks how the text of an include/exclude file turns into rules. readLine takes one line and
 * either fills a rule or returns false, and readText splits a whole text and collects the rules in
 * file order. Names are expected in lower case, and a rule excludes unless its line asks for the
 * opposite.
 */
#include "programs/collectors/license/IncludeExcludeReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltra::IncludeExcludeReader;
using Veltra::IncludeExcludeRule;
using List = std::vector<std::string>;

namespace {

TEST(IncludeExcludeReader, LinesBecomeRules) {
    struct Case {
        const char* line;
        List first;
        List second;
        List third;
        bool exclude;
    };
    // "lic1,lic2 exclude" has no colon, so its last word stays part of the second name. The two
    // Srv1 rows differ by one blank: after "1.0," it ends the lists, so Other and Bob are lost and
    // the rule excludes; without it both are read and the 1 after the tab means include.
    const Case cases[] = {
        {"lic1,lic2:solver*: exclude", {"lic1", "lic2"}, {"solver*"}, {}, true},
        {"*:cad* include", {"*"}, {"cad*"}, {}, false},
        {"lic1,lic2 exclude", {"lic1", "lic2 exclude"}, {}, {}, true},
        {"Srv1:Feat;1.0, Other;2:Bob\t1   # note", {"srv1"}, {"feat"}, {}, true},
        {"Srv1:Feat;1.0,Other;2:Bob\t1   # note", {"srv1"}, {"feat", "other"}, {"bob"}, false},
        {"\t srv : feat include", {"srv"}, {}, {}, true},
        {"srv:feat", {"srv"}, {"feat"}, {}, true},
        {"srv:feat:", {"srv"}, {"feat"}, {}, true},
        {"srv:feat:a,b INCLUDE", {"srv"}, {"feat"}, {"a", "b"}, false},
    };
    for (const Case& c : cases) {
        IncludeExcludeRule rule;
        ASSERT_TRUE(IncludeExcludeReader::readLine(c.line, rule)) << c.line;
        EXPECT_EQ(rule.first, c.first) << c.line;
        EXPECT_EQ(rule.second, c.second) << c.line;
        EXPECT_EQ(rule.third, c.third) << c.line;
        EXPECT_EQ(rule.exclude, c.exclude) << c.line;
    }
}

TEST(IncludeExcludeReader, EmptyAndCommentLinesMakeNoRule) {
    for (const char* line :
         {"", "   \t", "# all servers", "   # indented comment", "#a:b include"}) {
        IncludeExcludeRule rule;
        EXPECT_FALSE(IncludeExcludeReader::readLine(line, rule)) << line;
    }
    std::vector<IncludeExcludeRule> rules;
    // The b stands right before \r\n and must come out without the carriage return.
    IncludeExcludeReader::readText("# head\r\na:b\r\n\r\nc:d include\r\n", rules);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].second, List{"b"});
    EXPECT_TRUE(rules[0].exclude);
    EXPECT_EQ(rules[1].first, List{"c"});
    EXPECT_FALSE(rules[1].exclude);
}

} // namespace
