/*
 * Sends messages through the single message bus of the process and checks which agents receive
 * them, in what order and with what outcome. An agent registers hooks with patterns for the three
 * message fields; a dispatch visits the matching hooks, and the handler results decide its return
 * value. Since all tests share that bus, each one relies on agents removing their hooks when
 * destroyed, and hook counts are compared with an earlier reading, not with fixed numbers.
 */
#include "libraries/corelib/source/Ims.h"
#include "libraries/corelib/source/ImsAgent.h"
#include "libraries/corelib/source/ImsMessage.h"
#include "libraries/corelib/source/ImsMessageParameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using VeltraCorelib::Exception;
using VeltraCorelib::Ims;
using VeltraCorelib::ImsAgent;
using VeltraCorelib::ImsMessage;
using VeltraCorelib::ImsMessageParameter;

namespace {

// An agent that notes "<name>:<message type>" in a shared journal for each delivery
// and answers with a fixed result.
class Recorder : public ImsAgent {
public:
    // The journal is held by reference and has to outlive the agent, so tests declare it before
    // their recorders.
    Recorder(const std::string& name, std::vector<std::string>& journal,
             int32_t result = ImsAgent::Handled)
        : ImsAgent(name), result(result), journal_(journal) {}

    int32_t handleHookMessage(uint64_t hookId, ImsMessage& message) override {
        journal_.push_back(getName() + ":" + message.getMessageType());
        // The entry is written before the callback runs, so the journal shows the delivery even
        // when the callback removes this very hook.
        if (onMessage) {
            onMessage(hookId);
        }
        return result;
    }

    int32_t handleMessage(ImsMessage& message) override {
        // The word "direct" separates a message sent to this agent from one that came through a
        // hook.
        journal_.push_back(getName() + " direct:" + message.getMessageType());
        lastSender = message.getSender();
        return result;
    }

    // Public so that a test can change the answer between two sends without setting a new hook.
    int32_t result;
    std::function<void(uint64_t)> onMessage;
    ImsAgent* lastSender = nullptr;

private:
    std::vector<std::string>& journal_;
};

// Returns the outcome of the dispatch, which is false when no hook matches or no handler accepts
// the message.
bool send(const std::string& general, const std::string& group, const std::string& type) {
    ImsMessage message(general, group, type);
    return Ims::instance()->dispatch(message);
}

TEST(ImsTest, InstanceIsOneBus) {
    EXPECT_NE(Ims::instance(), nullptr);
    EXPECT_EQ(Ims::instance(), Ims::instance());
}

TEST(ImsTest, HookIdsAreNeverReused) {
    std::vector<std::string> journal;
    Recorder agent("a", journal);
    uint64_t first = agent.setMessageHook(false, "test", "x", "", 0);
    uint64_t second = agent.setMessageHook(false, "test", "y", "", 0);
    EXPECT_GT(second, first);
    EXPECT_TRUE(agent.removeMessageHook(second));
    EXPECT_FALSE(agent.removeMessageHook(second));
    // The same patterns as the removed hook still get a higher id, so a stale id cannot remove a
    // newer hook.
    uint64_t third = agent.setMessageHook(false, "test", "y", "", 0);
    EXPECT_GT(third, second);
    EXPECT_FALSE(Ims::instance()->removeHook(0));
}

TEST(ImsTest, DeliversByTableThenGlobsThenId) {
    std::vector<std::string> journal;
    Recorder a("a", journal), b("b", journal), c("c", journal), d("d", journal), e("e", journal);
    a.setMessageHook(false, "test", "*", "", 2);
    b.setMessageHook(false, "test", "", "", 0);
    c.setMessageHook(false, "test", "", "", 1);
    d.setMessageHook(false, "test", "", "", 7); // any other number is table 2
    // Set last but delivered first: within table 0 its empty general pattern sorts before "test".
    // In table 2 the same ordering puts d, with an empty group, before a, with "*".
    e.setMessageHook(false, "", "", "", 0);
    EXPECT_TRUE(send("test", "group", "1"));
    EXPECT_EQ(journal, (std::vector<std::string>{"e:1", "b:1", "c:1", "d:1", "a:1"}));
}

TEST(ImsTest, GlobsMatchWholeFields) {
    struct Row {
        std::string general, group, message;
        bool delivered;
    };
    // An empty pattern accepts any value, while a non-empty one must cover the whole field with
    // matching case: "4?" fits "42", but "4" and "?" do not.
    const std::vector<Row> rows = {
        {"", "", "", true},           {"test", "", "", true},
        {"te?t", "g*", "", true},     {"test", "group", "42", true},
        {"*", "*", "4?", true},       {"tes", "", "", false},
        {"test", "GROUP", "", false}, {"test", "group", "4", false},
        {"", "", "?", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.general + "|" + row.group + "|" + row.message);
        std::vector<std::string> journal;
        // Created anew for each row so that its hook goes away with it; a hook left from an
        // earlier row could handle the next message and hide a mismatch.
        Recorder agent("a", journal);
        agent.setMessageHook(false, row.general, row.group, row.message, 0);
        EXPECT_EQ(send("test", "group", "42"), row.delivered);
        EXPECT_EQ(journal.size(), row.delivered ? 1u : 0u);
    }
}

TEST(ImsTest, HandlerResultsDecideTheOutcome) {
    struct Row {
        int32_t first, second;
        bool handled;
        size_t deliveries;
    };
    // Handled lets later hooks see the message too, and one such answer is enough for a true
    // outcome. Consumed stops the dispatch, hence one delivery. The raw results 0 and 4 leave the
    // message unhandled and do not stop it.
    const std::vector<Row> rows = {
        {ImsAgent::NotHandled, ImsAgent::NotHandled, false, 2},
        {ImsAgent::Handled, ImsAgent::NotHandled, true, 2},
        {ImsAgent::NotHandled, ImsAgent::Handled, true, 2},
        {ImsAgent::Consumed, ImsAgent::Handled, true, 1},
        {0, 4, false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + "," + std::to_string(row.second));
        std::vector<std::string> journal;
        Recorder first("first", journal, row.first), second("second", journal, row.second);
        first.setMessageHook(false, "test", "", "", 0);
        // Table 1 comes after table 0, which guarantees that the first recorder is asked first.
        second.setMessageHook(false, "test", "", "", 1);
        EXPECT_EQ(send("test", "g", "m"), row.handled);
        EXPECT_EQ(journal.size(), row.deliveries);
    }
}

TEST(ImsTest, OneShotHookGoesAfterTheFirstHandledDispatch) {
    std::vector<std::string> journal;
    Recorder once("once", journal, ImsAgent::NotHandled);
    once.setMessageHook(true, "test", "", "", 0);
    // Read after the hook is set, so the count includes it and should drop by one once a message
    // is handled.
    const size_t hooks = Ims::instance()->hookCount();

    EXPECT_FALSE(send("test", "g", "1"));
    EXPECT_EQ(Ims::instance()->hookCount(), hooks);

    once.result = ImsAgent::Handled;
    EXPECT_TRUE(send("test", "g", "2"));
    EXPECT_EQ(Ims::instance()->hookCount(), hooks - 1);

    EXPECT_FALSE(send("test", "g", "3"));
    EXPECT_EQ(journal, (std::vector<std::string>{"once:1", "once:2"}));

    // A one-shot hook also goes when an earlier hook handled the message.
    Recorder handler("handler", journal, ImsAgent::Handled);
    Recorder quiet("quiet", journal, ImsAgent::NotHandled);
    handler.setMessageHook(false, "test", "", "", 0);
    // This hook never handles anything itself. Message 4 reaches it after the handler and the
    // dispatch counts as handled, so it is gone before message 5.
    quiet.setMessageHook(true, "test", "", "", 1);
    EXPECT_TRUE(send("test", "g", "4"));
    EXPECT_TRUE(send("test", "g", "5"));
    EXPECT_EQ(journal.back(), "handler:5");
    EXPECT_EQ(journal[journal.size() - 2], "quiet:4");
}

TEST(ImsTest, HooksChangedDuringDispatch) {
    std::vector<std::string> journal;
    Recorder first("first", journal), second("second", journal), late("late", journal);
    first.setMessageHook(false, "test", "", "", 0);
    // Both hooks have the same table and patterns, so the lower id puts first ahead of second.
    uint64_t secondHook = second.setMessageHook(false, "test", "", "", 0);
    first.onMessage = [&](uint64_t ownHook) {
        // second has not been reached yet, so removing its hook now means that it does not get
        // message 1 at all.
        second.removeMessageHook(secondHook);
        first.removeMessageHook(ownHook);
        // A hook added during a dispatch does not take part in it: late misses message 1 and
        // receives message 2.
        late.setMessageHook(false, "test", "", "", 0);
        first.onMessage = nullptr;
    };
    EXPECT_TRUE(send("test", "g", "1"));
    EXPECT_TRUE(send("test", "g", "2"));
    EXPECT_EQ(journal, (std::vector<std::string>{"first:1", "late:2"}));
}

TEST(ImsTest, DuplicateHookIsWrappedByTheAgent) {
    std::vector<std::string> journal;
    Recorder agent("a", journal), other("b", journal);
    agent.setMessageHook(false, "test", "dup", "*", 0);
    EXPECT_NO_THROW(other.setMessageHook(false, "test", "dup", "*", 0));
    EXPECT_NO_THROW(agent.setMessageHook(false, "test", "dup", "?", 0));
    try {
        // Neither the one-shot flag nor the table makes a hook distinct: the same agent with the
        // same three patterns is a duplicate. A different agent or a different pattern, as in the
        // two calls above, is accepted.
        agent.setMessageHook(true, "test", "dup", "*", 2);
        FAIL() << "no exception";
    } catch (const ImsAgent::Hook_Duplicate& outer) {
        EXPECT_EQ(outer.getTypeName(), "Hook_Duplicate");
        EXPECT_EQ(outer.getMessage(), "");
        ASSERT_EQ(outer.getAppendedTexts().size(), 1u);
        // rfind with position 0 tests for a prefix, so the check does not depend on the line
        // number that follows.
        EXPECT_EQ(outer.getAppendedTexts()[0].rfind(" @logsrc{file=\"ImsAgent.cpp\" line=", 0), 0u);
        ASSERT_EQ(outer.getNested().size(), 1u);
        const Exception& inner = outer.getNested()[0];
        EXPECT_EQ(inner.getTypeName(), "Hook_Duplicate");
        EXPECT_EQ(inner.getMessage(), Ims::hookDuplicateMessage);
        EXPECT_EQ(inner.getFullMessage().rfind(std::string(Ims::hookDuplicateMessage) +
                                                   " @logsrc{file=\"Ims.cpp\" line=",
                                               0),
                  0u);
        EXPECT_TRUE(inner.getParameters().params().empty());
    }
    // Called on the bus directly, the same clash throws the bus's own exception type, without the
    // agent's wrapper.
    EXPECT_THROW(Ims::instance()->setMessageHook(&agent, false, "test", "dup", "*", 1),
                 Ims::Hook_Duplicate);
}

TEST(ImsTest, DestroyedAgentLeavesNoHooks) {
    std::vector<std::string> journal;
    size_t withHooks = 0;
    {
        Recorder agent("a", journal);
        agent.setMessageHook(false, "test", "", "", 0);
        agent.setMessageHook(true, "test", "x", "", 1);
        // Has to be read while the agent is alive; its destructor then takes both hooks away, the
        // one-shot one included.
        withHooks = Ims::instance()->hookCount();
    }
    EXPECT_EQ(Ims::instance()->hookCount(), withHooks - 2);
    EXPECT_FALSE(send("test", "x", "1"));
    EXPECT_TRUE(journal.empty());
}

TEST(ImsTest, SendingToOneAgent) {
    std::vector<std::string> journal;
    Recorder sender("sender", journal), target("target", journal);
    // This hook matches the message, yet the journal shows only direct entries, so sending to a
    // named agent bypasses the hooks.
    target.setMessageHook(false, "test", "", "", 0);
    ImsMessage message("test", "g", "1");
    EXPECT_TRUE(sender.sendMessage(&target, message));
    EXPECT_EQ(target.lastSender, &sender);
    EXPECT_EQ(message.getSender(), &sender);
    target.result = ImsAgent::NotHandled;
    EXPECT_FALSE(sender.sendMessage(&target, message));
    // A null target returns false and adds no journal entry.
    EXPECT_FALSE(sender.sendMessage(nullptr, message));
    EXPECT_EQ(journal, (std::vector<std::string>{"target direct:1", "target direct:1"}));

    ImsMessage broadcast("test", "g", "2");
    target.result = ImsAgent::Handled;
    EXPECT_TRUE(sender.sendMessage(broadcast));
    EXPECT_EQ(broadcast.getSender(), &sender);
}

TEST(ImsTest, MessageDeletesOnlyAnOwnedParameter) {
    struct Counted : ImsMessageParameter {
        explicit Counted(int& deleted) : deleted(deleted) {}
        ~Counted() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    // Lives on the stack, so a message that deleted it would be an error. Passing it without an
    // ownership flag leaves it with the caller.
    Counted kept(deleted);
    {
        ImsMessage message("a", "b", "c", &kept);
        EXPECT_FALSE(message.ownsParameter());
        EXPECT_EQ(message.getParameter(), &kept);
    }
    EXPECT_EQ(deleted, 0);
    {
        ImsMessage message("a", "b", "c");
        message.setParameter(new Counted(deleted), true);
        // Replacing an owned parameter deletes the previous one at once, giving 1; the end of the
        // scope deletes the second, giving 2.
        message.setParameter(new Counted(deleted), true);
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2);
    ImsMessage message("general", "group", "type");
    EXPECT_EQ(message.describe(),
              "\tGeneral type: general\n\tGroup type  : group\n\tMessage type: type");
}

// Agents on several threads set hooks, send and go away at the same time: every
// delivery reaches a live agent and the tables end as they began.
TEST(ImsTest, AgentsOnSeveralThreads) {
    class Counter : public ImsAgent {
    public:
        explicit Counter(std::atomic<int>& count) : ImsAgent("counter"), count_(count) {}
        int32_t handleHookMessage(uint64_t, ImsMessage&) override {
            ++count_;
            return Handled;
        }

    private:
        std::atomic<int>& count_;
    };
    const size_t before = Ims::instance()->hookCount();
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&delivered, t] {
            // A group for each thread keeps messages from reaching the agents of other threads,
            // which makes the total predictable.
            const std::string group = "thread" + std::to_string(t);
            for (int round = 0; round < 200; ++round) {
                Counter agent(delivered);
                // Even rounds use a one-shot hook, which the first send already uses up; odd
                // rounds depend on the explicit removal. Either way the second send finds no hook,
                // so each round adds one delivery and the total is 800.
                uint64_t hook = agent.setMessageHook(round % 2 == 0, "parallel", group, "", t % 3);
                send("parallel", group, "1");
                agent.removeMessageHook(hook);
                send("parallel", group, "2");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(delivered.load(), 4 * 200);
    EXPECT_EQ(Ims::instance()->hookCount(), before);
}

} // namespace
