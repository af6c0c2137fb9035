/*
 * Tests a named message channel whose receiving end is a socket file in the mailslots folder of
 * the run directory, both through MailSlot itself and through IPCClient on top of it. Messages are
 * sent first and fetched afterwards from the same thread, which works because the channel queues
 * them until receive is called. MailSlot reports a failure as an IPCException with a code, while
 * IPCClient turns it into false. The fixture points the run directory at a temporary one, so slot
 * names cannot meet those of a running suite.
 */
#include "shared/library/common/MailSlot.h"
#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/IPCClient.h"
#include "shared/library/common/IPCException.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Veltra::IPC;
using Veltra::IPCClient;
using Veltra::IPCException;
using Veltra::MailSlot;

namespace {

class MailSlotTest : public ::testing::Test {
protected:
    VeltraTest::TempDir runDir;
    // Must follow runDir: members are initialised in order and this one needs the path. On
    // destruction the guard goes first, then the directory.
    VeltraTest::EnvGuard runDirGuard{"VELTRA_RUN_DIR", runDir.path()};
};

// Makes the code of a thrown IPCException comparable. An action that throws nothing gives -1, and
// any other exception type passes through to the test.
int codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const IPCException& e) {
        return e.getCode();
    }
    return -1;
}

// Senders may run as other users: everyone may write to the receiver's socket,
// whatever the receiver's umask.
TEST_F(MailSlotTest, EveryoneMaySendToAReceiver) {
    // A mask of 077 would cut a new file down to owner rights, so 0666 below can only come from
    // the receiver setting the mode itself. The mask belongs to the whole process and is put back
    // at once.
    const mode_t oldMask = ::umask(077);
    MailSlot receiver(IPC::RECEIVER, "Veltra_Core");
    ::umask(oldMask);
    struct stat info;
    ASSERT_EQ(0, ::stat((runDir.path() + "/mailslots/Veltra_Core").c_str(), &info));
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(0666u, info.st_mode & 0777);
}

TEST_F(MailSlotTest, ARecordMakesTheRoundTrip) {
    MailSlot receiver(IPC::RECEIVER, "Veltra_Core");
    IPCClient client("Veltra_Core");
    EXPECT_TRUE(client.sendMessage("LOGMSG", "", "2024-01-02T03:04:05 record", ""));
    EXPECT_TRUE(client.send("plain"));
    EXPECT_TRUE(client.sendMessage("T", "2", "3", "4"));

    std::list<std::string> messages;
    receiver.receive(messages);
    // An empty second field keeps its separator but an empty fourth adds none: the first record
    // has four separators, the third has five. The literals are split because in "\x1b2" the digit
    // would be read as part of the escape.
    const std::list<std::string> expected = {
        "Veltra\x1bLOGMSG\x1b\x1b"
        "2024-01-02T03:04:05 record\x1b",
        "plain",
        "Veltra\x1bT\x1b"
        "2\x1b"
        "3\x1b"
        "4\x1b",
    };
    EXPECT_EQ(messages, expected);

    // With nothing queued, receive returns without waiting and does not clear what the list
    // already holds.
    receiver.receive(messages);
    EXPECT_EQ(messages, expected);
}

TEST_F(MailSlotTest, SeparatorsInsideAFieldCannotBreakTheRecord) {
    struct Case {
        std::string type, field2, field3, field4;
        std::string expected;
    };
    // A separator or NUL inside a field becomes one space, so "T\x1b" turns into "T ". The length
    // 4 is given because the text would otherwise end at its NUL.
    const Case cases[] = {
        {"LOGMSG", "",
         "a\x1b"
         "b",
         "",
         "Veltra\x1bLOGMSG\x1b\x1b"
         "a b\x1b"},
        {"T\x1b", "x", std::string("n\0ul", 4), "", "Veltra\x1bT \x1bx\x1bn ul\x1b"},
        {"T", "", "", "\x1b\x1b", "Veltra\x1bT\x1b\x1b\x1b  \x1b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IPCClient::buildRecord(c.type, c.field2, c.field3, c.field4), c.expected);
    }
}

TEST_F(MailSlotTest, ReceiverAndSenderRefuseTheOtherRole) {
    MailSlot receiver(IPC::RECEIVER, "Slot");
    MailSlot sender(IPC::SENDER_LOCAL, "Slot");
    std::list<std::string> messages;
    // Both ends of the slot exist, so these codes come from the wrong role and not from a missing
    // partner.
    EXPECT_EQ(codeOf([&] { receiver.send("x"); }), IPCException::IC_NOT_SENDER);
    EXPECT_EQ(codeOf([&] { sender.receive(messages); }), IPCException::IC_NOT_RECEIVER);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MailSlotTest, ASendWithoutReceiverFails) {
    // Creating a sender needs no receiver; the absence shows only when something is sent.
    MailSlot sender(IPC::SENDER_LOCAL, "Nobody");
    EXPECT_EQ(codeOf([&] { sender.send("x"); }), IPCException::IC_CANNOT_SEND);
    IPCClient client("Nobody");
    EXPECT_FALSE(client.send("x"));
    EXPECT_FALSE(client.sendMessage("LOGMSG", "", "x", ""));
}

TEST_F(MailSlotTest, ASenderWaitsForTheWriterLockWithSleepsAndABound) {
    MailSlot receiver(IPC::RECEIVER, "Busy");
    // Senders take this named lock around a write. Holding it through a second object makes the
    // client's attempts fail.
    Veltra::Monopoly writers("Veltra_MailSlot");
    ASSERT_TRUE(writers.enforce());
    unsigned sleeps = 0;
    // Counts the sleeps without sleeping, so the sender runs through its whole bounded wait at
    // once.
    const VeltraPlatform::FileSystem::Sleeper previous =
        VeltraPlatform::FileSystem::setSleeper([&sleeps](unsigned) { ++sleeps; });
    IPCClient client("Busy");
    const bool sent = client.send("blocked");
    VeltraPlatform::FileSystem::setSleeper(previous);
    EXPECT_FALSE(sent);
    EXPECT_GT(sleeps, 0u);
    EXPECT_LE(sleeps, 1000u);

    EXPECT_TRUE(writers.relax());
    EXPECT_TRUE(client.send("free"));
    std::list<std::string> messages;
    receiver.receive(messages);
    // The refused message was dropped, not kept for a later delivery.
    EXPECT_EQ(messages, std::list<std::string>{"free"});
}

TEST_F(MailSlotTest, AFullQueueFailsTheSendInsteadOfWaiting) {
    MailSlot receiver(IPC::RECEIVER, "Full");
    IPCClient client("Full");
    const std::string text(1000, 'x');
    int sent = 0;
    // The cap only ends the loop if the queue never fills; by then 100 MB would have been
    // accepted.
    while (sent < 100000 && client.send(text)) {
        ++sent;
    }
    EXPECT_LT(sent, 100000);
    std::list<std::string> messages;
    receiver.receive(messages);
    // Exactly the messages whose send returned true arrive.
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(sent));
    EXPECT_TRUE(client.send("after draining"));
}

TEST_F(MailSlotTest, TheSenderReconnectsAfterTheReceiverWasReplaced) {
    IPCClient client("Restarted");
    {
        MailSlot first(IPC::RECEIVER, "Restarted");
        ASSERT_TRUE(client.send("one"));
    }
    MailSlot second(IPC::RECEIVER, "Restarted");
    // The client is still tied to the first receiver, so this send fails and its text is not
    // repeated. The next send reaches the new socket.
    EXPECT_FALSE(client.send("lost"));
    EXPECT_TRUE(client.send("two"));
    std::list<std::string> messages;
    second.receive(messages);
    EXPECT_EQ(messages, std::list<std::string>{"two"});
}

TEST_F(MailSlotTest, OneLiveReceiverPerNameButAStaleSocketIsReplaced) {
    {
        MailSlot live(IPC::RECEIVER, "Once");
        EXPECT_EQ(codeOf([] { MailSlot(IPC::RECEIVER, "Once"); }),
                  IPCException::IC_CANNOT_CREATE_COMM);
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Dies without cleaning up, leaving its socket file behind.
        new MailSlot(IPC::RECEIVER, "Once");
        // _exit skips destructors and exit handlers, so neither the socket file nor the parent's
        // temporary directory is removed by the child.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Without the left-over file the next receiver would simply create a new one and prove nothing
    // about replacing.
    ASSERT_TRUE(VeltraTest::fileExists(runDir.path() + "/mailslots/Once"));
    MailSlot replacement(IPC::RECEIVER, "Once");
    IPCClient client("Once");
    EXPECT_TRUE(client.send("hello"));
    std::list<std::string> messages;
    replacement.receive(messages);
    EXPECT_EQ(messages, std::list<std::string>{"hello"});
}

TEST_F(MailSlotTest, ANameCannotLeaveTheSlotDirectory) {
    // Slashes become underscores on both ends, so receiver and client still meet at one file
    // inside the folder. The name ".." has no slash to replace and is refused.
    MailSlot receiver(IPC::RECEIVER, "../escape/x");
    EXPECT_TRUE(VeltraTest::fileExists(runDir.path() + "/mailslots/.._escape_x"));
    IPCClient client("../escape/x");
    EXPECT_TRUE(client.send("inside"));
    EXPECT_EQ(codeOf([] { MailSlot(IPC::RECEIVER, ".."); }), IPCException::IC_CANNOT_CREATE_COMM);
}

TEST_F(MailSlotTest, AReceiverTakesTheTextUpToTheFirstNul) {
    MailSlot receiver(IPC::RECEIVER, "Nul");
    MailSlot sender(IPC::SENDER_DOMAIN, "Nul");
    // The length 8 carries the bytes after the NUL into the send, so it is the receiving end that
    // cuts the text to "cut".
    EXPECT_TRUE(sender.send(std::string("cut\0here", 8)));
    std::list<std::string> messages;
    receiver.receive(messages);
    EXPECT_EQ(messages, std::list<std::string>{"cut"});
}

} // namespace
