/*
 * Checks the text side of logging through LogCommons: filling templates, laying out a record as a
 * line, mapping severity names and loading message catalogues. Templates take their values from
 * the packed text that ParamStream::getText returns. The catalogue tests write .mess files under
 * LogMessages in a temporary directory, load them by module name and then look texts up by module
 * id and message number. The line tests fix the process time zone, because a formatted line
 * contains a local time.
 */
#include "shared/library/logger/LogCommons.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/ParamStream.h"
#include "shared/library/logger/LogRecord.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Veltra::LogCommons;
using Veltra::LogRecord;
using Veltra::ParamStream;

// A parameter goes in plain where its type fits the placeholder, and between backslashes where it
// does not or where the placeholder is unknown: %i with 3 gives 3, %i with "abc" gives \abc\. A
// missing parameter leaves a marker, and the text after it is still kept.
TEST(LogCommonsTest, FillsTemplatesWithTheirParameters) {
    struct Case {
        const char* text;
        std::string params;
        const char* expected;
    };
    const Case cases[] = {
        {"%s has %i users", (ParamStream() << "X" << 3).getText(), "X has 3 users"},
        {"%s has %i users", (ParamStream() << "X").getText(),
         "X has <??"
         "?> users"},
        {"no parameters: %s", "",
         "no parameters: <??"
         "?>"},
        {"number %d", (ParamStream() << 3).getText(), "number \\3\\"},
        {"text as number %i", (ParamStream() << "abc").getText(), "text as number \\abc\\"},
        {"unknown %x", (ParamStream() << "abc").getText(), "unknown \\abc\\"},
        {"100%% of %s", (ParamStream() << "all").getText(), "100% of all"},
        {"%%%s%%", (ParamStream() << "v").getText(), "%v%"},
        {"ends with %", (ParamStream() << "v").getText(),
         "ends with <??"
         "?>"},
        {"float %f", (ParamStream() << 7L).getText(), "float 7"},
        {"empty '%s'", (ParamStream() << "").getText(), "empty ''"},
    };
    for (const Case& c : cases) {
        // formatMessage rewrites its first argument in place, so each case works on its own copy.
        std::string text = c.text;
        LogCommons::formatMessage(text, c.params);
        EXPECT_EQ(c.expected, text) << c.text;
    }
}

class LogLineTest : public ::testing::Test {
protected:
    // zone_ sets the variable before this body runs; the reset then makes DateTime take up +00:00,
    // so the expected times equal UTC.
    LogLineTest() : zone_("VELTRA_TZ", "+00:00") { Veltra::DateTime::resetProcessZone(); }
    ~LogLineTest() override { Veltra::DateTime::resetProcessZone(); }

    static LogRecord record(int kind, int module, int level, long number, const std::string& text) {
        LogRecord result;
        result.kind = kind;
        result.programId = 47;
        result.moduleId = module;
        result.level = level;
        result.number = number;
        result.text = text;
        result.threadId = 1234;
        result.time.setSeconds(1551780303); // 2019-03-05T10:05:03Z
        return result;
    }

private:
    VeltraTest::EnvGuard zone_;
};

TEST_F(LogLineTest, FormatsOneLinePerRecord) {
    const std::string params = (ParamStream() << "abc" << 5).getText();
    struct Case {
        LogRecord record;
        bool found;
        const char* expected;
    };
    // The columns stay aligned: the severity is padded to 9 characters, and a debug record without
    // a number gets blanks where ".05" would stand. Module and number have at least two digits, so
    // 5 becomes 05 and 123 stays. With found false, a log record's text counts as packed
    // parameters and follows the "not found" note, or is left out when empty; a debug record's
    // text is printed as it is.
    const Case cases[] = {
        {record(LogRecord::KIND_LOG, 1, 0, 5, "text"), true,
         "NOTICE   2019-03-05T10:05:03 (47.01.05) 1234: text"},
        {record(LogRecord::KIND_LOG, 26, 4, 123, "x"), true,
         "CRITICAL 2019-03-05T10:05:03 (47.26.123) 1234: x"},
        {record(LogRecord::KIND_DEBUG, 56, 3, LogRecord::NO_NUMBER, "details"), false,
         "debug-3  2019-03-05T10:05:03 (47.56)    1234: details"},
        {record(LogRecord::KIND_LOG, 1, 2, 7, params), false,
         "ERROR    2019-03-05T10:05:03 (47.01.07) 1234: (Message not found.) Parameters: abc  5"},
        {record(LogRecord::KIND_LOG, 1, 1, 8, ""), false,
         "WARNING  2019-03-05T10:05:03 (47.01.08) 1234: (Message not found.)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, LogCommons::formatLine(c.record, c.found));
    }
}

TEST(LogCommonsTest, NamesSeverities) {
    // Case does not matter. NONE and NOTHING give 5, one above the highest severity, so no message
    // reaches it; an unknown or empty name gives 6, which callers can tell apart from both.
    const std::pair<const char*, int> names[] = {
        {"NOTICE", 0}, {"warning", 1}, {"Error", 2}, {"FATAL", 3}, {"CRITICAL", 4},
        {"NONE", 5},   {"nothing", 5}, {"LOUD", 6},  {"", 6},
    };
    for (const auto& name : names) {
        EXPECT_EQ(name.second, LogCommons::severityFromName(name.first)) << name.first;
    }
    EXPECT_EQ("CRITICAL", LogCommons::severityName(4));
    // Numbers outside 0 to 4 have no name, so 5 does not map back to NONE.
    EXPECT_EQ("", LogCommons::severityName(5));
    EXPECT_EQ("", LogCommons::severityName(-1));
}

TEST(LogCommonsTest, LoadsTheCataloguesOfTheNamedModules) {
    VeltraTest::TempDir dir;
    // Three lines here are messages: 1, 12 and 5. Comment, empty and other lines are skipped
    // without failing the load, numbers need no order, and blanks and a carriage return around a
    // text are dropped. The first colon ends the number, so the second one in message 5 belongs to
    // its text.
    dir.write("LogMessages/skerrow.mess", "// Poller messages\n\n1: Poll started.\r\n"
                                          "   12   :   text with blanks  \n"
                                          "not a message line\n5: value %s: %i\n");
    dir.write("LogMessages/configuration.mess", "1: Cannot read \"%s\".\n");
    // This module is known but not asked for, and the next one is unknown; both end up in the
    // rejected list.
    dir.write("LogMessages/brackwen.mess", "1: Not wanted.\n");
    dir.write("LogMessages/elsewhere.mess", "1: Unknown module.\n");
    // A directory whose name ends in .mess is neither loaded nor reported as rejected.
    dir.write("LogMessages/folder.mess/inner.txt", "");
    LogCommons commons;
    ASSERT_TRUE(commons.loadMessages(dir.path(), "skerrow,configuration"));
    std::string text;
    EXPECT_TRUE(commons.findMessage(26, 12, text));
    EXPECT_EQ("text with blanks", text);
    EXPECT_TRUE(commons.findMessage(26, 5, text));
    EXPECT_EQ("value %s: %i", text);
    EXPECT_TRUE(commons.findMessage(1, 1, text));
    EXPECT_EQ("Cannot read \"%s\".", text);
    EXPECT_FALSE(commons.findMessage(56, 1, text));
    ASSERT_EQ(2u, commons.getLoadedModules().size());
    // The list does not follow the order of the request, which named skerrow first.
    EXPECT_EQ("configuration", commons.getLoadedModules().front().module);
    EXPECT_EQ(1, commons.getLoadedModules().front().count);
    EXPECT_EQ("skerrow", commons.getLoadedModules().back().module);
    EXPECT_EQ(3, commons.getLoadedModules().back().count);
    EXPECT_EQ((std::list<std::string>{"brackwen", "elsewhere"}), commons.getRejectedModules());

    LogCommons all;
    // "all" takes the three known modules and still leaves out the unknown one. A slash at the end
    // of the directory does no harm.
    ASSERT_TRUE(all.loadMessages(dir.path() + "/", "all"));
    EXPECT_EQ(3u, all.getLoadedModules().size());
    EXPECT_TRUE(all.findMessage(56, 1, text));

    LogCommons none;
    // A missing directory counts as success with nothing loaded, so a program can run without
    // catalogues.
    EXPECT_TRUE(none.loadMessages(dir.file("missing"), "all"));
    EXPECT_TRUE(none.getLoadedModules().empty());
}

// The catalogue shipped for the configuration module covers every number the
// reader logs.
TEST(LogCommonsTest, ShippedConfigurationCatalogueHasTheReaderMessages) {
    LogCommons commons;
    ASSERT_TRUE(commons.loadMessages(VeltraTest::fixturePath("../.."), "configuration"));
    for (long number : {1L, 2L, 3L, 4L, 5L, 15L}) {
        std::string text;
        EXPECT_TRUE(commons.findMessage(1, number, text)) << number;
        EXPECT_FALSE(text.empty()) << number;
    }
    std::string text;
    ASSERT_TRUE(commons.findMessage(1, 4, text));
    // The parameters are taken in order, so the shipped text must name the file before the line
    // number.
    LogCommons::formatMessage(text, (ParamStream() << "a.conf" << 3).getText());
    EXPECT_EQ("Unexpected \"}\" in the configuration file \"a.conf\" at line 3; the rest of the "
              "file was ignored.",
              text);
}

} // namespace
