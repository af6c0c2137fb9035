/*
 * Tests a lock that comes in two forms: a named one, backed by a file in the locks folder of the
 * run directory, which excludes other objects and other processes, and an unnamed one, which
 * excludes other threads using the same object. Taking is counted, so enforce called twice needs
 * relax called twice before anyone else gets in. A named lock refuses at once, while an unnamed
 * one makes the other thread wait. Where a second process takes part, a pipe or a pid file tells
 * the test when it has reached the wanted state.
 */
#include "shared/library/common/Monopoly.h"

#include "shared/library/common/ProcessInstance.h"
#include "tests/shared/library/common/ProcessProbe.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Veltra::Monopoly;

namespace {

using ProcessProbe::processGone;
using ProcessProbe::readPid;
using ProcessProbe::waitGone;

class MonopolyTest : public ::testing::Test {
protected:
    VeltraTest::TempDir runDir;
    VeltraTest::EnvGuard runDirGuard{"VELTRA_RUN_DIR", runDir.path()};
};

// A forked holder: takes the lock, reports through a pipe, then waits to be killed.
class ForkedHolder {
public:
    // Returns in the parent only after the child has answered, so holds() is settled from then on.
    // If the pipe or the fork fails, the answer stays '?' and holds() is false.
    explicit ForkedHolder(const std::string& name) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            Monopoly lock(name);
            const char answer = lock.enforce() ? 'y' : 'n';
            if (write(fds[1], &answer, 1) != 1) {
                _exit(1);
            }
            // The child must never leave the constructor, or it would go on running the test as a
            // second process.
            for (;;) {
                pause();
            }
        }
        ::close(fds[1]);
        // The parent has closed its own writing end, so a child that dies without answering gives
        // end of file here instead of blocking the read forever.
        if (pid_ > 0 && read(fds[0], &answer_, 1) != 1) {
            answer_ = '?';
        }
        ::close(fds[0]);
    }
    ~ForkedHolder() { kill(); }

    bool holds() const { return answer_ == 'y'; }
    // May be called again by the destructor: pid_ is then -1 and nothing happens. The check
    // matters, since a signal sent to -1 would go to every process this user may signal.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            // Waiting for the end ensures that the kernel has dropped the child's lock before the
            // test tries to take it.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    char answer_ = '?';
};

TEST_F(MonopolyTest, ASecondNamedHolderFailsAtOnceInTheSameProcess) {
    Monopoly first("Veltra_Test");
    Monopoly second("Veltra_Test");
    ASSERT_TRUE(first.enforce());
    // The count is now 2. The first relax leaves 1 and the second holder is still refused; the
    // next one leaves 0 and it gets in.
    EXPECT_TRUE(first.enforce());
    EXPECT_FALSE(second.enforce());
    EXPECT_TRUE(first.relax());
    EXPECT_FALSE(second.enforce());
    EXPECT_TRUE(first.relax());
    EXPECT_TRUE(second.enforce());
    EXPECT_FALSE(first.enforce());
    EXPECT_TRUE(second.relax());
    // Relaxing a lock that is no longer held also returns true.
    EXPECT_TRUE(second.relax());
    // Releasing leaves the lock file in place.
    EXPECT_TRUE(VeltraTest::fileExists(runDir.path() + "/locks/Veltra_Test"));
}

// A refusal says whether another holder has the lock or the lock file is unusable.
TEST_F(MonopolyTest, ARefusalTellsAnotherHolderFromAnUnusableRunDirectory) {
    Monopoly first("Veltra_Reason");
    Monopoly second("Veltra_Reason");
    ASSERT_TRUE(first.enforce());
    EXPECT_FALSE(second.enforce());
    // Error 0 together with a refusal means that another holder has the lock; otherwise the error
    // is an errno value.
    EXPECT_EQ(0, second.getError());
    EXPECT_EQ(runDir.path() + "/locks", Monopoly::getLocation());

    const std::string plainFile = runDir.write("plain", "not a directory");
    // The run directory is once a plain file itself and once a path below one. In both cases no
    // locks folder can exist there, which gives ENOTDIR.
    for (const std::string& unusable : {plainFile, plainFile + "/below"}) {
        SCOPED_TRACE(unusable);
        VeltraTest::EnvGuard elsewhere("VELTRA_RUN_DIR", unusable);
        Monopoly lock("Veltra_Reason");
        EXPECT_FALSE(lock.enforce());
        EXPECT_EQ(ENOTDIR, lock.getError());
        EXPECT_EQ(unusable + "/locks", Monopoly::getLocation());
    }
    // An empty name is an error, unlike the default constructor, which makes a working unnamed
    // lock.
    Monopoly unnamed("");
    EXPECT_FALSE(unnamed.enforce());
    EXPECT_EQ(EINVAL, unnamed.getError());
}

TEST_F(MonopolyTest, TheDestructorReleasesANestedNamedLockCompletely) {
    {
        Monopoly nested("Veltra_Nested");
        ASSERT_TRUE(nested.enforce());
        ASSERT_TRUE(nested.enforce());
        ASSERT_TRUE(nested.enforce());
        // Two of the three takings are still open when the block ends, so the destructor has to
        // give back both.
        EXPECT_TRUE(nested.relax());
    }
    Monopoly next("Veltra_Nested");
    EXPECT_TRUE(next.enforce());
}

TEST_F(MonopolyTest, NamesAreSanitisedAndFixedWhileHeld) {
    Monopoly lock;
    EXPECT_FALSE(lock.isNamed());
    EXPECT_TRUE(lock.setName("a/b\\c"));
    EXPECT_TRUE(lock.isNamed());
    EXPECT_EQ(lock.getName(), "a_b_c");
    ASSERT_TRUE(lock.enforce());
    // While held, the lock belongs to the file of its present name, so a new name is refused.
    EXPECT_FALSE(lock.setName("other"));
    EXPECT_EQ(lock.getName(), "a_b_c");
    EXPECT_TRUE(lock.relax());
    EXPECT_TRUE(lock.relax());
    EXPECT_TRUE(VeltraTest::fileExists(runDir.path() + "/locks/a_b_c"));

    for (const char* bad : {"", ".", ".."}) {
        Monopoly unusable(bad);
        EXPECT_FALSE(unusable.enforce()) << bad;
    }
}

TEST_F(MonopolyTest, AHolderInAnotherProcessExcludesUntilKilled) {
    ForkedHolder holder("Brackwen");
    ASSERT_TRUE(holder.holds());
    Monopoly lock("Brackwen");
    EXPECT_FALSE(lock.enforce());
    holder.kill();
    EXPECT_TRUE(lock.enforce());
    EXPECT_TRUE(lock.relax());
}

TEST_F(MonopolyTest, AChildStartedWhileHeldDoesNotKeepTheLock) {
    const std::string pidFile = runDir.file("child.pid");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        ::close(fds[0]);
        Monopoly lock("Veltra_Inherit");
        char started = 'n';
        if (lock.enforce()) {
            Veltra::ProcessInstance process(VeltraTest::toolPath("testchild").c_str(),
                                            ("--pid-file " + pidFile + " --hang").c_str(), true,
                                            true);
            process.execute();
            // A 'y' needs both the lock taken and the child running, as its pid file shows.
            started = readPid(pidFile) > 0 ? 'y' : 'n';
        }
        // Leaves without releasing, as a crashing holder would.
        _exit(write(fds[1], &started, 1) == 1 ? 0 : 1);
    }
    ::close(fds[1]);
    char started = '?';
    ASSERT_EQ(read(fds[0], &started, 1), 1);
    ::close(fds[0]);
    // The holder must have ended before the lock is tried, so that only its child could still keep
    // it.
    waitpid(parent, nullptr, 0);
    ASSERT_EQ(started, 'y');
    const int child = readPid(pidFile);
    ASSERT_GT(child, 0);

    // If the child had already gone, taking the lock below would prove nothing.
    EXPECT_FALSE(processGone(child));
    Monopoly lock("Veltra_Inherit");
    EXPECT_TRUE(lock.enforce());
    // The orphan leads a process group of its own.
    ::kill(-child, SIGKILL);
    EXPECT_TRUE(waitGone(child));
}

// Whether a thread of this process sleeps, as the lock's other thread does only
// while it waits for the lock.
bool threadSleeps(long thread) {
    // The kernel writes a line such as "State: S (sleeping)", so the word after "State:" is the
    // letter wanted. If the thread has gone the file cannot be read and the answer is false.
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string word;
    while (status >> word && word != "State:") {
    }
    return status >> word && word == "S";
}

TEST_F(MonopolyTest, InProcessLockIsReentrantAndBlocksOtherThreads) {
    Monopoly lock;
    ASSERT_TRUE(lock.enforce());
    ASSERT_TRUE(lock.enforce());
    EXPECT_TRUE(lock.relax());
    std::atomic<long> otherThread{0};
    std::atomic<bool> taken{false};
    std::thread other([&] {
        otherThread = ::syscall(SYS_gettid);
        lock.enforce();
        taken = true;
        lock.relax();
    });
    // The other thread either falls asleep on the lock, still held once, or takes it.
    bool waits = false;
    // At 10 ms a round this gives up after 3000 rounds, about 30 seconds. An otherThread of 0
    // means that the thread has not yet stored its id.
    for (int round = 0; round < ProcessProbe::kRounds && !waits && !taken; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waits = otherThread != 0 && threadSleeps(otherThread);
    }
    // These checks must not return early: leaving the test with the thread unjoined would end the
    // whole process.
    EXPECT_FALSE(taken.load()) << "the lock taken twice and given back once was free";
    EXPECT_TRUE(waits) << "the other thread never waited for the lock";
    EXPECT_TRUE(lock.relax());
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_TRUE(lock.relax());
}

} // namespace
