/*
 * Checks that Logger turns calls into messages on the Ims bus, filters them by level and renders
 * exceptions, and that the bus and ThreadLock can log about themselves without endless recursion.
 * LogRecorder hooks general type "debug" and turns what arrives into plain Record values. A record
 * passes if its level is at most the logger's own level and at most Logger::globalLevel. Own
 * levels are changed by a broadcast "level" message that reaches the bus's logger too, so the
 * fixture restores both after a test.
 */
#include "libraries/corelib/source/DateTime.h"
#include "libraries/corelib/source/Ims.h"
#include "libraries/corelib/source/ImsMessage.h"
#include "libraries/corelib/source/Logger.h"
#include "libraries/corelib/source/ThreadLock.h"
#include "libraries/platform/source/FileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

using VeltraCorelib::DateTime;
using VeltraCorelib::Exception;
using VeltraCorelib::Ims;
using VeltraCorelib::ImsAgent;
using VeltraCorelib::ImsMessage;
using VeltraCorelib::Logger;
using VeltraCorelib::ParamStream;
using VeltraCorelib::ThreadLock;

namespace {

// A plain copy of what a message carried, so that tests can look at it after the message is gone.
struct Record {
    std::string group;
    std::string type;
    int32_t level = 0;
    std::string loggerName;
    std::string text;
    std::vector<std::string> params;
    int64_t time = 0;
    uint32_t threadId = 0;
    int32_t processId = 0;
};

// For a message without a log parameter just the group and type are filled and the rest keeps its
// defaults.
Record recordOf(const ImsMessage& message) {
    Record record;
    record.group = message.getGroupType();
    record.type = message.getMessageType();
    auto* parameter = dynamic_cast<Logger::LogMessageParameter*>(message.getParameter());
    if (parameter != nullptr) {
        record.level = parameter->level;
        record.loggerName = parameter->loggerName;
        record.text = parameter->text;
        record.params = VeltraTest::paramTexts(parameter->parameters);
        record.time = parameter->time;
        record.threadId = parameter->threadId;
        record.processId = parameter->processId;
    }
    return record;
}

// Receives every published log record (no other message of general type "debug").
class LogRecorder : public ImsAgent {
public:
    LogRecorder() : ImsAgent("recorder") { setMessageHook(false, "debug", "", "", 0); }

    int32_t handleHookMessage(uint64_t, ImsMessage& message) override {
        // The hook also matches other "debug" messages, such as the level broadcast or the
        // "debug", "g", "m" message in the bus tests. The parameter type tells log records apart
        // from them.
        if (dynamic_cast<Logger::LogMessageParameter*>(message.getParameter()) != nullptr) {
            records.push_back(recordOf(message));
        }
        return Handled;
    }
    // Messages addressed to this agent go into their own list, so a targeted send is not mistaken
    // for a broadcast one.
    int32_t handleMessage(ImsMessage& message) override {
        direct.push_back(recordOf(message));
        return Handled;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const Record& record : records) {
            result.push_back(record.text);
        }
        return result;
    }

    std::vector<Record> records;
    std::vector<Record> direct;
};

// Broadcasts a new own level to the loggers. The result says that some logger handled the message,
// not that the level was accepted: "9" is handled too and changes nothing.
bool sendLevel(const std::string& level) {
    ImsAgent sender("level-sender");
    ImsMessage message("debug", "level", level);
    return sender.sendMessage(message);
}

std::atomic<int> clockReads{0};

// Counts how often the clock is read, which shows whether a record was built.
int64_t countingNow() {
    ++clockReads;
    return 424242;
}

// Every test leaves the levels as the programs have them: 7 for all.
class CoreLoggerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Restores the limit shared by all loggers; the broadcast below does the same for the own
        // levels of loggers still alive, such as the bus's.
        Logger::globalLevel = 7;
        sendLevel("7");
        DateTime::setNowSource(nullptr);
    }
};

TEST_F(CoreLoggerTest, LevelMessageReachesEveryLogger) {
    Logger first("first");
    Logger second;
    struct Row {
        std::string message;
        int32_t level; // every Logger's own level afterwards
    };
    // The order matters: "9" and "-1" are refused, so both rows expect the 3 left by the first
    // row.
    const std::vector<Row> rows = {{"3", 3}, {"9", 3}, {"-1", 3}, {"7", 7}, {"0", 0}, {"5", 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_TRUE(sendLevel(row.message));
        EXPECT_EQ(first.getLevel(), row.level);
        EXPECT_EQ(second.getLevel(), row.level);
        // The same text is handed to both entry points directly. Each reports Handled even for a
        // refused level and leaves the level as the broadcast set it.
        ImsMessage direct("debug", "level", row.message);
        EXPECT_EQ(first.handleMessage(direct), ImsAgent::Handled);
        EXPECT_EQ(second.handleHookMessage(second.getLevelHookId(), direct), ImsAgent::Handled);
        EXPECT_EQ(second.getLevel(), row.level);
    }
    ImsMessage other("debug", "levels", "3");
    EXPECT_EQ(first.handleMessage(other), ImsAgent::NotHandled);
    EXPECT_EQ(first.handleHookMessage(first.getLevelHookId() + 1000, other), ImsAgent::NotHandled);
}

TEST_F(CoreLoggerTest, LevelTestOfEveryCall) {
    struct Row {
        int32_t own, global, level;
        bool published;
    };
    // The lower of the two limits decides: own 8 with global 7 still blocks level 8, while 8 and 8
    // let it through. There is no lower bound, so level -1 passes.
    const std::vector<Row> rows = {
        {7, 7, 2, true},  {7, 7, 7, true},  {7, 7, 8, false},   {8, 7, 8, false},
        {4, 7, 5, false}, {4, 7, 4, true},  {7, 5, 6, false},   {7, 5, 5, true},
        {8, 8, 8, true},  {7, 7, -1, true}, {7, 7, 100, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.own) + "/" + std::to_string(row.global) + "/" +
                     std::to_string(row.level));
        LogRecorder recorder;
        Logger logger("L");
        Logger::globalLevel = row.global;
        logger.setLevel(row.own);
        EXPECT_EQ(logger.isEnabled(row.level), row.published);
        logger.log(row.level, "text", ParamStream());
        EXPECT_EQ(recorder.records.size(), row.published ? 1u : 0u);
        // Set back inside the loop so that the next recorder and logger are built under the normal
        // limit.
        Logger::globalLevel = 7;
    }
}

TEST_F(CoreLoggerTest, RecordsCarryTheirFields) {
    DateTime::setNowSource([]() -> int64_t { return 987654321; });
    LogRecorder recorder;
    Logger logger("Node");
    ParamStream parameters;
    parameters << "value" << int32_t(5);
    logger.critical("c");
    logger.error("e %", parameters);
    logger.notice("n", parameters);
    logger.info("i");
    logger.debug("d");
    logger.trace("t");
    // Six calls leave five records, because trace is above the limit of 7.
    ASSERT_EQ(recorder.records.size(), 5u);
    struct Row {
        std::string group, type, text;
    };
    // Levels 2 and 3 go to group "functional", 5 to 7 to "debug", and the message type is the
    // level as text. The placeholder in "e %" stays unfilled, since the parameters travel beside
    // the text.
    const std::vector<Row> rows = {{"functional", "2", "c"},
                                   {"functional", "3", "e %"},
                                   {"debug", "5", "n"},
                                   {"debug", "6", "i"},
                                   {"debug", "7", "d"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        const Record& record = recorder.records[i];
        EXPECT_EQ(record.group, rows[i].group);
        EXPECT_EQ(record.type, rows[i].type);
        EXPECT_EQ(std::to_string(record.level), rows[i].type);
        EXPECT_EQ(record.text, rows[i].text);
        EXPECT_EQ(record.loggerName, "Node");
        EXPECT_EQ(record.time, 987654321);
        EXPECT_EQ(record.threadId, ThreadLock::currentThreadId());
        EXPECT_EQ(record.processId, VeltraPlatform::FileSystem::processId());
    }
    EXPECT_EQ(recorder.records[1].params, (std::vector<std::string>{"value", "5"}));
    EXPECT_TRUE(recorder.records[0].params.empty());
    EXPECT_EQ(Logger().getLoggerName(), "anonymous");
}

TEST_F(CoreLoggerTest, TargetedLoggerSendsOnlyToItsTarget) {
    LogRecorder broadcastListener;
    LogRecorder target;
    Logger logger("T", &target);
    // Setting the target's own hook is traced by the bus and can reach the first recorder, so both
    // lists are emptied before the call under test.
    broadcastListener.records.clear();
    target.records.clear();
    logger.info("to the target");
    ASSERT_EQ(target.direct.size(), 1u);
    EXPECT_EQ(target.direct[0].text, "to the target");
    // Sending a log record is not traced by the bus either; otherwise the listener would receive a
    // trace of this very send.
    EXPECT_TRUE(broadcastListener.records.empty());
    EXPECT_TRUE(target.records.empty());
}

TEST_F(CoreLoggerTest, RecordsNobodyCanReceiveAreNotBuilt) {
    DateTime::setNowSource(&countingNow);
    Logger logger("quiet");
    // Cleared after the logger is built, so that reads during its construction do not count.
    clockReads = 0;
    for (int i = 0; i < 100; ++i) {
        logger.debug("nobody listens");
    }
    EXPECT_EQ(clockReads.load(), 0);
    {
        LogRecorder recorder;
        logger.debug("somebody listens");
        // Exactly one read: hooking the recorder is not logged to anyone, as no receiver exists
        // before it.
        EXPECT_EQ(clockReads.load(), 1);
        EXPECT_EQ(recorder.records.size(), 1u);
    }
    // The recorder is gone and its hook with it, so logging costs no clock read again.
    logger.debug("nobody listens again");
    EXPECT_EQ(clockReads.load(), 1);
}

TEST_F(CoreLoggerTest, ExceptionsRenderInnermostFirst) {
    Logger client("client");
    ImsAgent agent("agent");
    agent.setMessageHook(false, "test", "dup", "", 0);
    // Keeps the default value if nothing is thrown. That would render as one record, and the check
    // for two further down would fail.
    Exception duplicate;
    try {
        agent.setMessageHook(false, "test", "dup", "", 0);
    } catch (const ImsAgent::Hook_Duplicate& caught) {
        // Copies the caught object into a plain Exception; the name Hook_Duplicate survives as
        // stored text.
        duplicate = caught;
    }
    ParamStream parameters;
    parameters << int32_t(5);
    struct Row {
        std::string label;
        Exception exception;
        std::vector<std::string> texts;
    };
    // Wide text is not rendered, so an exception with nothing else counts as having no message.
    // Nesting gives one line per level: the innermost message first, then a fixed container line
    // for each of the two wrappers, whose tags do not appear.
    const std::vector<Row> rows = {
        {"default", Exception(), {"Exception: <NO MESSAGE>"}},
        {"wide only", Exception(std::wstring(L"wide")), {"Exception: <NO MESSAGE>"}},
        {"message", Exception("@a.b{c %};", parameters), {"Exception: @a.b{c %};"}},
        {"two levels",
         Exception(" tag1", Exception(" tag2", Exception("@x{y}"))),
         {"Exception: @x{y}", "Exception: Container for above exceptions",
          "Exception: Container for above exceptions"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        LogRecorder recorder;
        client.logException(row.exception, 2);
        EXPECT_EQ(recorder.texts(), row.texts);
    }

    LogRecorder recorder;
    client.logException(duplicate, 2);
    ASSERT_EQ(recorder.records.size(), 2u);
    // rfind with position 0 tests for a prefix. The text stops before the source line number, so
    // edits in Ims.cpp do not break the check.
    EXPECT_EQ(recorder.records[0].text.rfind(std::string("Hook_Duplicate: ") +
                                                 Ims::hookDuplicateMessage +
                                                 " @logsrc{file=\"Ims.cpp\" line=",
                                             0),
              0u);
    EXPECT_TRUE(recorder.records[0].params.empty());
    EXPECT_EQ(recorder.records[1].text, "Hook_Duplicate: Container for above exceptions");
    EXPECT_EQ(recorder.records[1].group, "functional");

    recorder.records.clear();
    // The level passed in picks the group as for ordinary records: 6 gives "debug", where 2 gave
    // "functional".
    client.logException(Exception("@m{%}", parameters), 6);
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0].group, "debug");
    EXPECT_EQ(recorder.records[0].params, (std::vector<std::string>{"5"}));

    recorder.records.clear();
    // The level filter covers exceptions as well: 2 is above 1, so neither of the two lines is
    // sent.
    client.setLevel(1);
    client.logException(duplicate, 2);
    EXPECT_TRUE(recorder.records.empty());
}

TEST_F(CoreLoggerTest, BusTracesItsOwnOperations) {
    LogRecorder recorder;
    ImsAgent client("client");
    uint64_t hook = client.setMessageHook(true, "test", "g", "m", 1);
    // Removed before the sends, as this hook would match the plain message.
    client.removeMessageHook(hook);
    ImsMessage plain("test", "g", "m");
    client.sendMessage(plain);
    client.sendMessage(&recorder, plain);
    // Messages of general type "debug" are not traced. Log records are such messages, so tracing
    // them would make each trace cause another. The two sends below therefore add nothing to the
    // four records.
    ImsMessage debug("debug", "g", "m");
    client.sendMessage(debug);
    client.sendMessage(&recorder, debug);

    ASSERT_EQ(recorder.records.size(), 4u);
    EXPECT_EQ(recorder.records[0].text, "ImsAgent::setMessageHook: Setting hook:\n"
                                        "\tHook only once   : %s\n"
                                        "\tGeneral type glob: %\n"
                                        "\tGroup type glob  : %\n"
                                        "\tMessage type glob: %");
    EXPECT_EQ(recorder.records[0].params, (std::vector<std::string>{"yes", "test", "g", "m"}));
    EXPECT_EQ(recorder.records[0].level, 5);
    EXPECT_EQ(recorder.records[1].text, "ImsAgent::removeMessageHook: Removing hook %");
    EXPECT_EQ(recorder.records[1].params, (std::vector<std::string>{std::to_string(hook)}));
    EXPECT_EQ(recorder.records[2].text, "ImsAgent::sendMessage:\n%");
    EXPECT_EQ(recorder.records[2].params, (std::vector<std::string>{plain.describe()}));
    EXPECT_EQ(recorder.records[2].level, 7);
    EXPECT_EQ(recorder.records[3].text, "ImsAgent::sendMessage: To \"%\":\n%");
    EXPECT_EQ(recorder.records[3].params, (std::vector<std::string>{"recorder", plain.describe()}));
}

TEST_F(CoreLoggerTest, BusTracesFollowTheLevels) {
    struct Row {
        std::string level; // every Logger's own level, the bus's included
        size_t hookTraces; // setting and removing a hook: level 5
        size_t sendTraces; // broadcast and targeted sends: level 7
    };
    const std::vector<Row> rows = {{"4", 0, 0}, {"6", 2, 0}, {"7", 2, 2}, {"8", 2, 2}};
    // Raised to 8 so that the own level alone decides in each row.
    Logger::globalLevel = 8;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        // Sent before the recorder exists, so the level change leaves no records in it.
        ASSERT_TRUE(sendLevel(row.level));
        LogRecorder recorder;
        ImsAgent client("client");
        client.removeMessageHook(client.setMessageHook(false, "test", "g", "m", 0));
        // Two general types sent both ways make four sends, but the two "debug" ones leave no
        // trace, hence 2 and not 4 in the table.
        for (const char* general : {"test", "debug"}) {
            ImsMessage message(general, "g", "m");
            client.sendMessage(message);
            client.sendMessage(&recorder, message);
        }
        size_t hookTraces = 0;
        size_t sendTraces = 0;
        // Counts by prefix instead of by total, because at level 8 the lock traces arrive in the
        // same list.
        for (const std::string& text : recorder.texts()) {
            hookTraces += text.rfind("ImsAgent::setMessageHook:", 0) == 0 ||
                          text.rfind("ImsAgent::removeMessageHook:", 0) == 0;
            sendTraces += text.rfind("ImsAgent::sendMessage:", 0) == 0;
        }
        EXPECT_EQ(hookTraces, row.hookTraces);
        EXPECT_EQ(sendTraces, row.sendTraces);
    }
}

// A hook left behind would point the bus at a destroyed logger, so the count must return to where
// it started.
TEST_F(CoreLoggerTest, LevelHookLivesWithTheLogger) {
    const size_t before = Ims::instance()->hookCount();
    {
        Logger logger("short-lived");
        EXPECT_EQ(Ims::instance()->hookCount(), before + 1);
        EXPECT_NE(logger.getLevelHookId(), 0u);
    }
    EXPECT_EQ(Ims::instance()->hookCount(), before);
}

TEST_F(CoreLoggerTest, ThreadLockTracesReachTheBusWithoutRecursion) {
    // Lock traces have level 8, so both the global limit and the own levels must be raised above
    // the usual 7.
    Logger::globalLevel = 8;
    ASSERT_TRUE(sendLevel("8"));
    LogRecorder recorder;
    ThreadLock lock;
    recorder.records.clear();
    ASSERT_TRUE(lock.lock(true));
    // The same thread locks again without blocking, and this succeeds as a nested lock. It takes
    // two unlocks to release it: the first just lowers the depth.
    ASSERT_TRUE(lock.lock(false));
    ASSERT_TRUE(lock.unlock());
    ASSERT_TRUE(lock.unlock());
    // Four operations with two traces each. The bus's own locking while it delivers them must not
    // add more.
    EXPECT_EQ(recorder.texts(),
              (std::vector<std::string>{
                  "ThreadLock::lock: Going to lock % (%)", "ThreadLock::lock: Locked",
                  "ThreadLock::lock: Going to lock % (%)", "ThreadLock::lock: Already locked",
                  "ThreadLock::unlock: Going to unlock %",
                  "ThreadLock::unlock: Nested locking (now at level % - actual unlock at zero)",
                  "ThreadLock::unlock: Going to unlock %", "ThreadLock::unlock: Unlocked"}));
    // The lock is identified by its address as a decimal number.
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(&lock));
    ASSERT_FALSE(recorder.records.empty());
    EXPECT_EQ(recorder.records[0].params, (std::vector<std::string>{address, "blocking"}));
    EXPECT_EQ(recorder.records[0].level, 8);
    EXPECT_EQ(recorder.records[0].loggerName, "anonymous");

    // The bus's own lock traces arrive too, and do not feed on themselves.
    recorder.records.clear();
    ImsAgent sender("sender");
    ImsMessage message("test", "g", "m");
    // The recorder hooks "debug" alone, so nobody handles this message and the send returns false,
    // yet it still produces traces.
    EXPECT_FALSE(sender.sendMessage(message));
    EXPECT_FALSE(recorder.records.empty());
    // A loose bound: the exact number depends on how often the bus locks, while runaway recursion
    // would go far past it.
    EXPECT_LT(recorder.records.size(), 100u);
}

} // namespace
