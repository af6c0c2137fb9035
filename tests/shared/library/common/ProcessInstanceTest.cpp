/*
 * Tests starting, watching and ending a real child process, using a small helper program whose
 * options make it exit, hang, print or ignore signals. An object goes from not started to running
 * and then to finished, stopped or terminated, and the exit code is delivered only in the last
 * three states. Output capture has to be requested before execute and is read until the output
 * ends. Tests wait for pid files or a go file instead of relying on fixed delays.
 */
#include "shared/library/common/ProcessInstance.h"

#include "shared/library/common/JobException.h"
#include "tests/shared/library/common/ProcessProbe.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

using Veltra::JobException;
using Veltra::ProcessInstance;

namespace {

using ProcessProbe::processGone;
using ProcessProbe::readPid;
using ProcessProbe::waitGone;

// Only a safety net: a child that should end and does not fails the test.
constexpr unsigned kEndBoundMs = 30000;

// Looked up once and kept for the life of the process, so pointers from c_str() stay valid.
const std::string& testChild() {
    static const std::string path = VeltraTest::toolPath("testchild");
    return path;
}

// Kills whatever a failed test left running.
class ProcessGuard {
public:
    // Keeps only a reference, so the guard must be declared after the process it watches and is
    // then destroyed before it.
    explicit ProcessGuard(ProcessInstance& process) : process_(process) {}
    ~ProcessGuard() {
        try {
            // Forces the end without a grace period. The exception is swallowed because one
            // leaving a destructor would end the test program.
            process_.endProcess(true, 1, 0);
        } catch (const JobException&) {
        }
    }

private:
    ProcessInstance& process_;
};

TEST(ProcessInstanceTest, BuildsTheCommandLine) {
    struct Case {
        const char* program;
        const char* arguments;
        const char* expected;
    };
    // A program path with blanks gets quotes unless it has them already. Empty and null arguments
    // add no trailing blank, and quotes inside the arguments are kept.
    const Case cases[] = {
        {"C:\\Program Files\\x.exe", "", "\"C:\\Program Files\\x.exe\""},
        {"C:\\Program Files\\x.exe", "-a b", "\"C:\\Program Files\\x.exe\" -a b"},
        {"\"C:\\Program Files\\x.exe\"", "", "\"C:\\Program Files\\x.exe\""},
        {"/opt/bin/lmutil", "lmstat -a", "/opt/bin/lmutil lmstat -a"},
        {"/opt/bin/lmutil", "", "/opt/bin/lmutil"},
        {"/opt/bin/lmutil", nullptr, "/opt/bin/lmutil"},
        {"/opt/bin/lmutil", "\"a b\" c", "/opt/bin/lmutil \"a b\" c"},
    };
    for (const Case& c : cases) {
        ProcessInstance process(c.program, c.arguments, true, true);
        EXPECT_EQ(process.getCommandLine(), c.expected) << c.program;
        EXPECT_EQ(process.getStatus(), Veltra::JOB_NOT_STARTED);
    }
}

TEST(ProcessInstanceTest, AMissingProgramFailsToStart) {
    ProcessInstance process("/nonexistent/veltra-missing", "-x", true, true);
    try {
        process.execute();
        FAIL() << "execute did not throw";
    } catch (const JobException& e) {
        EXPECT_EQ(e.getCode(), JobException::JB_UNABLE_TO_START);
        // The detail quotes the whole command line, and 2 is the error number for a file that is
        // not found.
        EXPECT_EQ(e.getDetail(), "\"/nonexistent/veltra-missing -x\", Win32 error code is : 2");
    }
    EXPECT_EQ(process.getStatus(), Veltra::JOB_NOT_STARTED);
    // The value 99 shows that getExitCode leaves its target alone as long as there is no code to
    // deliver.
    unsigned code = 99;
    EXPECT_EQ(process.getExitCode(&code), Veltra::JOB_NOT_STARTED);
    EXPECT_EQ(code, 99u);
    EXPECT_FALSE(process.stop());
}

TEST(ProcessInstanceTest, ExitCodeWhileRunningAndAfter) {
    VeltraTest::TempDir dir;
    const std::string go = dir.file("go");
    // It runs until the test lets it end, however slow the machine.
    ProcessInstance process(testChild().c_str(), ("--wait-for " + go + " --exit 42").c_str(), true,
                            true);
    ProcessGuard guard(process);
    process.execute();
    unsigned code = 7;
    EXPECT_EQ(process.getStatus(), Veltra::JOB_RUNNING);
    EXPECT_EQ(process.getExitCode(&code), Veltra::JOB_RUNNING);
    EXPECT_EQ(code, 7u);
    // The child waits for this file, so until here it was certain to be running.
    dir.write("go", "");
    ASSERT_TRUE(process.waitForExit(kEndBoundMs)) << "the child did not end after its go file";
    EXPECT_EQ(process.getStatus(), Veltra::JOB_FINISHED);
    EXPECT_EQ(process.getExitCode(&code), Veltra::JOB_EXIT_CODE_DELIVERED);
    EXPECT_EQ(code, 42u);
    // Asked again, the kept status answers the same.
    EXPECT_EQ(process.getExitCode(&code), Veltra::JOB_EXIT_CODE_DELIVERED);
    EXPECT_EQ(code, 42u);
}

// The close request (SIGTERM) and the termination reach the child's whole group;
// either way the exit code is the stop's.
TEST(ProcessInstanceTest, StopsAChildWithTheCloseRequestElseTerminatesIt) {
    struct Case {
        const char* title;
        const char* options;
        // Chooses the way to end the child: stop() for one that obeys, or a non-forced end with a
        // short grace period for one that does not.
        bool viaStop; // stop(), else endProcess(false, 0xFFFFFFFF, 200)
        unsigned state;
    };
    const Case cases[] = {
        {"obeys the close request", "", true, Veltra::JOB_STOPPED},
        {"ignores the close request", "--ignore-term", false, Veltra::JOB_TERMINATED},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps a pid file of the previous case from being read.
        VeltraTest::TempDir dir;
        const std::string pidFile = dir.file("child.pid");
        const std::string grandchildFile = dir.file("grandchild.pid");
        ProcessInstance process(
            testChild().c_str(),
            // The pid file is written last: signalled only once it ignores what it should.
            ("--grandchild " + grandchildFile + " " + c.options + " --pid-file " + pidFile +
             " --hang")
                .c_str(),
            true, true);
        ProcessGuard guard(process);
        process.execute();
        const int pid = readPid(pidFile);
        ASSERT_GT(pid, 0) << c.title;
        // The grandchild never hears from the test directly; its end shows that the signals went
        // to the whole group.
        const int grandchild = readPid(grandchildFile);
        ASSERT_GT(grandchild, 0) << c.title;

        EXPECT_TRUE(c.viaStop ? process.stop() : process.endProcess(false, 0xFFFFFFFFu, 200))
            << c.title;
        // The exit code is 0xFFFFFFFF in both cases, so only the state tells a child that obeyed
        // from one that had to be terminated.
        EXPECT_EQ(process.getStatus(), c.state) << c.title;
        unsigned code = 0;
        EXPECT_EQ(process.getExitCode(&code), Veltra::JOB_EXIT_CODE_DELIVERED) << c.title;
        EXPECT_EQ(code, 0xFFFFFFFFu) << c.title;
        // The child has been reaped by the time its end is reported, so one look is enough. The
        // grandchild is not this process's child and may take a moment to disappear, hence the
        // wait.
        EXPECT_TRUE(processGone(pid)) << c.title;
        EXPECT_TRUE(waitGone(grandchild)) << c.title;
    }
}

TEST(ProcessInstanceTest, AForcedStopTerminatesWithTheGivenCode) {
    ProcessInstance process(testChild().c_str(), "--hang", true, true);
    ProcessGuard guard(process);
    process.execute();
    // A forced end skips the close request, so the state is terminated, and the given 5 becomes
    // the exit code.
    EXPECT_TRUE(process.endProcess(true, 5, 1000));
    EXPECT_EQ(process.getStatus(), Veltra::JOB_TERMINATED);
    unsigned code = 0;
    EXPECT_EQ(process.getExitCode(&code), Veltra::JOB_EXIT_CODE_DELIVERED);
    EXPECT_EQ(code, 5u);
    // Stopping again: not running any more.
    EXPECT_FALSE(process.stop());
    EXPECT_EQ(process.getStatus(), Veltra::JOB_TERMINATED);
}

TEST(ProcessInstanceTest, StoppingAnEndedChildReturnsFalseAndKeepsItsState) {
    ProcessInstance process(testChild().c_str(), "--exit 3", true, true);
    process.execute();
    ASSERT_TRUE(process.waitForExit(kEndBoundMs)) << "the child did not end by itself";
    // A stop that comes too late changes neither the state nor the child's own exit code of 3.
    EXPECT_FALSE(process.stop());
    EXPECT_EQ(process.getStatus(), Veltra::JOB_FINISHED);
    unsigned code = 0;
    EXPECT_EQ(process.getExitCode(&code), Veltra::JOB_EXIT_CODE_DELIVERED);
    EXPECT_EQ(code, 3u);
}

TEST(ProcessInstanceTest, CapturesOutputThroughThePipe) {
    ProcessInstance process(testChild().c_str(), "--print \"a b\" --print-nul --print c", true,
                            true);
    ProcessGuard guard(process);
    ASSERT_TRUE(process.captureOutput());
    // Asking for the capture twice is accepted.
    ASSERT_TRUE(process.captureOutput());
    process.execute();
    EXPECT_TRUE(process.restoreOutput());
    std::string output;
    std::string chunk;
    // One read may return any part of the output, so the pieces are joined until the end is
    // reported.
    while (!process.outputEnded()) {
        ASSERT_TRUE(process.readOutput(chunk));
        output += chunk;
    }
    // Five bytes: "a b", the NUL and "c". The capture does not stop at a NUL.
    EXPECT_EQ(output, std::string("a b\0c", 5));
    // Reading after the end still succeeds and replaces the last piece with an empty one.
    ASSERT_TRUE(process.readOutput(chunk));
    EXPECT_TRUE(chunk.empty());
}

TEST(ProcessInstanceTest, CaptureIsSetUpBeforeTheStartOnly) {
    ProcessInstance process(testChild().c_str(), "", true, true);
    std::string chunk;
    // Without a capture there is nothing to read, before or after the start.
    EXPECT_FALSE(process.readOutput(chunk, 0));
    process.execute();
    // The child got its output when it started, so a capture can no longer be set up.
    EXPECT_FALSE(process.captureOutput());
    EXPECT_FALSE(process.readOutput(chunk, 0));
}

TEST(ProcessInstanceTest, SuspendsARunningChildOnly) {
    ProcessInstance process(testChild().c_str(), "--hang", true, true);
    ProcessGuard guard(process);
    EXPECT_THROW(process.suspend(), JobException);
    process.execute();
    // The calls return the number of suspensions now in force: 1 after suspend and 0 after resume.
    // Before the start suspend throws, and after the end it returns 0.
    EXPECT_EQ(process.suspend(), 1u);
    EXPECT_EQ(process.resume(), 0u);
    EXPECT_TRUE(process.endProcess(true, 1, 0));
    EXPECT_EQ(process.suspend(), 0u);
}

} // namespace
