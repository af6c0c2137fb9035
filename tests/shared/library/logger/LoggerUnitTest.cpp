/*
 * Follows log calls from a LoggerUnit through its LoggerCentre and LogMessenger to an agent that
 * keeps the finished lines in memory. The tests check which calls pass the severity and debug
 * thresholds, how the message text is found and filled, what is mailed to the core service and
 * what is returned when a link of this chain is absent. Thresholds and the message catalogue are
 * shared by the process, so the fixture resets the settings and a test that installs a catalogue
 * takes it out again.
 */
#include "shared/library/logger/LoggerUnit.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/MailSlot.h"
#include "shared/library/logger/LogCommons.h"
#include "shared/library/logger/LogMessengerIPC.h"
#include "shared/library/logger/LogSettings.h"
#include "shared/library/logger/LoggerCentre.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <list>
#include <string>
#include <vector>

namespace {

using Veltra::LogCommons;
using Veltra::LoggerAgent;
using Veltra::LoggerCentre;
using Veltra::LoggerUnit;
using Veltra::LogMessenger;
using Veltra::LogMessengerIPC;
using Veltra::LogSettings;
using Veltra::ParamStream;
using Veltra::SmartPointer;

// Keeps the lines instead of writing a file.
class CapturingAgent : public LoggerAgent {
public:
    std::string getLocation() const override { return "memory"; }
    bool write(const std::string& line) override {
        lines.push_back(line);
        return true;
    }
    std::vector<std::string> lines;
};

// A unit of module 1 in program 47 whose lines end up in agent().
class LoggerUnitTest : public ::testing::Test {
protected:
    LoggerUnitTest()
        : zone_("VELTRA_TZ", "+00:00"), runDir_("VELTRA_RUN_DIR", dir_.file("run")),
          agent_(new CapturingAgent()) {
        Veltra::DateTime::resetProcessZone();
        LogSettings::reset();
        // The smart pointer takes over the agent; agent_ remains as a plain pointer for reading
        // the lines.
        messenger_ =
            SmartPointer<LogMessenger>(new LogMessengerIPC(SmartPointer<LoggerAgent>(agent_)));
        centre_ = SmartPointer<LoggerCentre>(new LoggerCentre(47, messenger_));
        unit_ = SmartPointer<LoggerUnit>(new LoggerUnit(centre_, 1));
        // Creating the unit already logs a line, which would upset the counts in the tests.
        agent_->lines.clear();
    }
    ~LoggerUnitTest() override {
        LogSettings::reset();
        Veltra::DateTime::resetProcessZone();
    }

    CapturingAgent& agent() { return *agent_; }
    LoggerUnit& unit() { return *unit_; }

    // The text after "<thread>: " of a line.
    static std::string textOf(const std::string& line) {
        // The first colon followed by a blank ends the thread number: the colons in the time are
        // followed by digits.
        const std::size_t colon = line.find(": ");
        return colon == std::string::npos ? std::string() : line.substr(colon + 2);
    }

private:
    VeltraTest::TempDir dir_;
    VeltraTest::EnvGuard zone_;
    VeltraTest::EnvGuard runDir_;
    // Not owned: valid as long as messenger_ keeps the agent alive.
    CapturingAgent* agent_;
    SmartPointer<LogMessenger> messenger_;
    SmartPointer<LoggerCentre> centre_;
    SmartPointer<LoggerUnit> unit_;
};

TEST_F(LoggerUnitTest, WritesWhatReachesTheSeverityThreshold) {
    struct Case {
        const char* threshold;
        const char* written; // one letter per wrapper written: n, w, e, f
    };
    const Case cases[] = {
        {"NOTICE", "nwef"}, {"WARNING", "wef"}, {"ERROR", "ef"}, {"FATAL", "f"},
        {"CRITICAL", ""},   {"NONE", ""},       {"NOTHING", ""},
    };
    for (const Case& c : cases) {
        LogSettings::reset();
        LoggerUnit::setSeverityThreshold(LogCommons::severityFromName(c.threshold));
        agent().lines.clear();
        // A message below the threshold is dropped but still reported as success, so these results
        // are true for each threshold.
        EXPECT_TRUE(unit().notice(1));
        EXPECT_TRUE(unit().warning(2));
        EXPECT_TRUE(unit().error(3, ParamStream() << "x"));
        // Fatal is severity 3, the highest of the four wrappers used here, so a threshold of
        // CRITICAL, which is 4, already silences them.
        EXPECT_TRUE(unit().fatal(4));
        std::string written;
        for (const std::string& line : agent().lines) {
            // The four severity names begin with different letters, so the first letter of a line
            // tells which wrapper wrote it, and the string also checks the order.
            written += static_cast<char>(std::tolower(line[0]));
        }
        EXPECT_EQ(c.written, written) << c.threshold;
    }
    LoggerUnit::setSeverityThreshold(2);
    // An unknown name gives 6, which is refused, so the threshold of 2 stays.
    LoggerUnit::setSeverityThreshold(LogCommons::severityFromName("LOUD"));
    EXPECT_EQ(2, LoggerUnit::getSeverityThreshold());
}

TEST_F(LoggerUnitTest, WritesDebugLinesUpToTheDebugLevel) {
    LoggerUnit::setDebugLevel(2);
    // Out of range, so the level stays at 2.
    LoggerUnit::setDebugLevel(6);
    EXPECT_EQ(2, LoggerUnit::getDebugLevel());
    // Above the level: dropped, yet reported as success.
    EXPECT_TRUE(unit().debug(3, "too detailed"));
    EXPECT_TRUE(unit().debug(2, std::string("kept")));
    // A debug text is its own template and is filled without a catalogue.
    EXPECT_TRUE(unit().debug(1, "Got %i input source(s) for \"%s\".", ParamStream() << 2 << "x"));
    ASSERT_EQ(2u, agent().lines.size());
    EXPECT_EQ(0u, agent().lines[0].find("debug-2  "));
    EXPECT_EQ("kept", textOf(agent().lines[0]));
    EXPECT_EQ("Got 2 input source(s) for \"x\".", textOf(agent().lines[1]));
    EXPECT_NE(std::string::npos, agent().lines[1].find("(47.01)    "));
}

TEST_F(LoggerUnitTest, FillsCatalogueTextsAndShowsRawParametersOtherwise) {
    VeltraTest::TempDir dir;
    dir.write("LogMessages/configuration.mess", "2: Error in \"%s\": %s\n");
    LogCommons commons;
    ASSERT_TRUE(commons.loadMessages(dir.path(), "configuration"));
    // The messenger keeps a pointer to this local object for the whole process.
    LogMessenger::setLogCommons(&commons);
    EXPECT_TRUE(unit().error(2, ParamStream() << "a.conf"
                                              << "bad"));
    EXPECT_TRUE(unit().error(9, ParamStream() << "a.conf" << 5));
    // Taken out before the checks, because a failing ASSERT leaves the test at once and would
    // leave a pointer to a destroyed object.
    LogMessenger::setLogCommons(nullptr);
    ASSERT_EQ(2u, agent().lines.size());
    EXPECT_EQ("Error in \"a.conf\": bad", textOf(agent().lines[0]));
    EXPECT_NE(std::string::npos, agent().lines[0].find(" (47.01.02) "));
    EXPECT_EQ("(Message not found.) Parameters: a.conf  5", textOf(agent().lines[1]));
}

TEST_F(LoggerUnitTest, ReportsCreationAndEndOfAUnit) {
    SmartPointer<LoggerCentre> centre(
        new LoggerCentre(47, SmartPointer<LogMessenger>(new LogMessenger(
                                 SmartPointer<LoggerAgent>(new CapturingAgent())))));
    // This test needs the line written at creation, which the fixture clears, so it builds its own
    // chain and gets its agent back through the messenger.
    auto* agent = static_cast<CapturingAgent*>(centre->getMessenger()->getAgent().get());
    { LoggerUnit unit(centre, 56); }
    ASSERT_EQ(2u, agent->lines.size());
    EXPECT_EQ("LoggerUnit: Created logger for the brackwen module.", textOf(agent->lines[0]));
    EXPECT_EQ("LoggerUnit: Destroyed logger for the brackwen module.", textOf(agent->lines[1]));
}

TEST_F(LoggerUnitTest, FailsWithoutCentreOrMessenger) {
    LoggerUnit orphan(SmartPointer<LoggerCentre>(), 1);
    EXPECT_FALSE(orphan.notice(1));
    EXPECT_FALSE(orphan.debug(1, "x"));
    LoggerUnit::setDebugLevel(0);
    // The level is checked before the centre is needed, so a filtered line succeeds even on a unit
    // that has none.
    EXPECT_TRUE(orphan.debug(1, "filtered out"));
    SmartPointer<LoggerCentre> silent(new LoggerCentre(47, SmartPointer<LogMessenger>()));
    LoggerUnit mute(silent, 1);
    EXPECT_FALSE(mute.warning(1));
    LogMessenger noAgent{SmartPointer<LoggerAgent>()};
    EXPECT_FALSE(noAgent.write("line"));
    EXPECT_FALSE(noAgent.send("not a record"));
}

TEST_F(LoggerUnitTest, MailsLogRecordsButNotDebugRecords) {
    // The slot must exist before the first log call, or the record would have no receiver.
    Veltra::MailSlot core(0, LogMessengerIPC::CORE_SLOT);
    EXPECT_TRUE(unit().warning(5, ParamStream() << "key"));
    EXPECT_TRUE(unit().debug(1, "debug only"));
    std::list<std::string> messages;
    core.receive(messages);
    ASSERT_EQ(1u, messages.size());
    const std::string& message = messages.front();
    const std::string fs(1, '\x1C');
    // The mail has its own separator, \x1B, and carries the record's text form as one of its
    // fields. Take care when changing these literals: a hex escape goes on over following hex
    // digits, so a word beginning with A to F must go into a literal of its own.
    const std::string head =
        "Veltra\x1BLOGMSG\x1B\x1BVeltra" + fs + "LOG" + fs + "47" + fs + "1" + fs;
    EXPECT_EQ(head, message.substr(0, head.size()));
    const std::string tail = fs + (ParamStream() << "key").getText() + fs;
    EXPECT_NE(std::string::npos, message.find(tail));
    // Four characters: the separator, the message number, the separator that ends the record and
    // the one that ends the mail.
    EXPECT_EQ(fs + "5" + fs + "\x1B", message.substr(message.size() - 4));
    // Mailing comes on top of the local log, so the agent has both lines, the debug one included.
    EXPECT_EQ(2u, agent().lines.size());
}

// With no core slot created here, a record that cannot be delivered neither fails the call nor
// loses the line.
TEST_F(LoggerUnitTest, KeepsLoggingWithoutTheCoreService) {
    EXPECT_TRUE(unit().error(1));
    EXPECT_TRUE(unit().error(2));
    EXPECT_EQ(2u, agent().lines.size());
}

} // namespace
