/*
 * Runs real child processes through start, output reading, signalling and reaping. The helper
 * program testchild acts out what its options say, such as exiting with a code, printing, hanging
 * or starting a grandchild. A test that reads output must call openOutputPipe before start, then
 * readOutput until End, and waitForExit before asking for the exit code. The last scenario adds a
 * forked process in between, so that a parent can be killed while its child is still running.
 */
#include "libraries/platform/source/ChildProcess.h"

#include "tests/shared/library/common/ProcessProbe.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using VeltraPlatform::ChildProcess;

namespace {

// The program path goes in front because start takes the program as the first element and its
// arguments after it.
std::vector<std::string> testChild(std::vector<std::string> options) {
    options.insert(options.begin(), VeltraTest::toolPath("testchild"));
    return options;
}

std::string readAll(ChildProcess& child) {
    std::string all;
    std::string chunk;
    for (;;) {
        const ChildProcess::ReadResult result = child.readOutput(chunk, -1);
        // End is the one good way out. Any other result is recorded as a test failure, and the
        // text gathered so far is still returned.
        if (result != ChildProcess::ReadResult::Data) {
            EXPECT_EQ(result, ChildProcess::ReadResult::End);
            return all;
        }
        all += chunk;
    }
}

TEST(ChildProcessTest, ReportsAMissingProgramAtStart) {
    ChildProcess child;
    // The failure comes back from start itself, not as an exit code later, and the object stays
    // NotStarted.
    EXPECT_EQ(child.start({"/nonexistent/veltra-no-such-program"}), ENOENT);
    EXPECT_EQ(child.poll(), ChildProcess::Status::NotStarted);

    ChildProcess searched;
    EXPECT_EQ(searched.start({"veltra-no-such-program-in-path"}), ENOENT);

    ChildProcess empty;
    EXPECT_NE(empty.start({}), 0);
}

TEST(ChildProcessTest, KeepsTheStatusAfterTheOneReap) {
    ChildProcess child;
    ASSERT_EQ(child.start(testChild({"--exit", "7"})), 0);
    ASSERT_TRUE(child.waitForExit(10000));
    EXPECT_EQ(child.exitCode(), 7);
    EXPECT_FALSE(child.endedBySignal());
    // The system hands out an exit status once, so these later answers must come from what the
    // object stored at the reap.
    EXPECT_EQ(child.poll(), ChildProcess::Status::Exited);
    EXPECT_EQ(child.exitCode(), 7);
    // A reaped child's id may belong to someone else by now: no more signals.
    EXPECT_EQ(child.terminate(), ESRCH);
}

TEST(ChildProcessTest, ReadsOutputWholeUntilTheEnd) {
    ChildProcess child;
    ASSERT_TRUE(child.openOutputPipe());
    ASSERT_EQ(
        child.start(testChild({"--print", "a", "--print-nul", "--repeat", "10000", "0123456789"})),
        0);
    const std::string output = readAll(child);
    // One byte for the letter, one for the NUL, then 10000 times 10 digits.
    ASSERT_EQ(output.size(), 2u + 100000u);
    // The explicit length keeps the NUL; built from the literal alone, the string would stop after
    // the letter.
    EXPECT_EQ(output.substr(0, 2), std::string("a\0", 2));
    EXPECT_EQ(output.substr(output.size() - 10), "0123456789");
    EXPECT_TRUE(child.waitForExit(10000));
}

TEST(ChildProcessTest, ASilentChildTimesOutTheReadAndIsKilledWithItsGroup) {
    VeltraTest::TempDir dir;
    const std::string grandchildFile = dir.file("grandchild.pid");
    ChildProcess child;
    ASSERT_TRUE(child.openOutputPipe());
    ASSERT_EQ(child.start(testChild(
                  {"--grandchild", grandchildFile, "--ignore-term", "--print", "ready", "--hang"})),
              0);
    // Signalled only once it says it ignores the close request; silent from then on.
    std::string chunk;
    ASSERT_EQ(child.readOutput(chunk, 60000), ChildProcess::ReadResult::Data);
    ASSERT_EQ(chunk, "ready");
    // A read that times out must empty the chunk, not leave the earlier text in it.
    chunk = "stale";
    EXPECT_EQ(child.readOutput(chunk, 100), ChildProcess::ReadResult::TimedOut);
    EXPECT_TRUE(chunk.empty());
    EXPECT_EQ(child.poll(), ChildProcess::Status::Running);

    // The close request is delivered but ignored by the child, so it takes terminate to end it.
    EXPECT_EQ(child.requestClose(), 0);
    EXPECT_EQ(child.terminate(), 0);
    ASSERT_TRUE(child.waitForExit(10000));
    EXPECT_TRUE(child.endedBySignal());
    // SIGKILL is 9, so the code is 137, the way shells report death by a signal.
    EXPECT_EQ(child.exitCode(), 128 + SIGKILL);
    // The grandchild held the pipe too; it went with the group, so the output ends.
    EXPECT_EQ(child.readOutput(chunk, 10000), ChildProcess::ReadResult::End);
}

// A parent process that starts a hanging child and then waits to be killed; the
// child's id comes from its pid file.
struct KilledParent {
    pid_t parent = -1;
    // Stays 0 when the pipe or the start failed, which the caller's check for a positive id
    // catches.
    int child = 0;
};

KilledParent startAndKillParent(const std::string& pidFile, bool diesWithParent) {
    KilledParent result;
    // Carries one byte from the forked process, telling whether its child started. Without it the
    // kill could come before there is a child to watch.
    int ready[2];
    if (pipe(ready) != 0) {
        return result;
    }
    result.parent = fork();
    if (result.parent == 0) {
        ::close(ready[0]);
        ChildProcess child;
        child.setDiesWithParent(diesWithParent);
        const char started =
            child.start(testChild({"--pid-file", pidFile, "--hang"})) == 0 ? 'y' : 'n';
        if (write(ready[1], &started, 1) != 1) {
            // Leaves at once, so the forked copy does not return into the test runner or run its
            // exit handlers.
            _exit(1);
        }
        for (;;) {
            pause();
        }
    }
    ::close(ready[1]);
    char started = 'n';
    // This process has closed its own write end, so a forked process that dies without writing
    // gives end of file here instead of a hang.
    const bool told = read(ready[0], &started, 1) == 1 && started == 'y';
    ::close(ready[0]);
    result.child = told ? ProcessProbe::readPid(pidFile) : 0;
    ::kill(result.parent, SIGKILL);
    // Reaps the killed parent, so it is really gone before the caller looks at the child.
    waitpid(result.parent, nullptr, 0);
    return result;
}

TEST(ChildProcessTest, OnlyAChildAskedToDieWithItsParentGoesWhenTheParentIsKilled) {
    for (bool dies : {true, false}) {
        SCOPED_TRACE(dies);
        VeltraTest::TempDir dir;
        const KilledParent run = startAndKillParent(dir.file("child.pid"), dies);
        ASSERT_GT(run.child, 0);
        if (dies) {
            EXPECT_TRUE(ProcessProbe::waitGone(run.child));
            continue;
        }
        // The survivor would hang for good, so the test has to kill it once it has been seen
        // alive.
        EXPECT_FALSE(ProcessProbe::processGone(run.child));
        // It leads a group of its own.
        ::kill(-run.child, SIGKILL);
        EXPECT_TRUE(ProcessProbe::waitGone(run.child));
    }
}

TEST(ChildProcessTest, ReadingWithoutAPipeFails) {
    ChildProcess child;
    std::string chunk;
    EXPECT_EQ(child.readOutput(chunk, 0), ChildProcess::ReadResult::Failed);
}

} // namespace
