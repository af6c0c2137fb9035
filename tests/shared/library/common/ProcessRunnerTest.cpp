/*
 * Tests running a command under a time limit, either directly or through a separate runner program
 * that puts the command's output into a file. runWithDeadline delivers an exit code, runAndCapture
 * adds the output, and runThroughExec looks for the runner in the install directory and falls back
 * to a direct run. The fixture starts without a runner; tests that need one link it in and set the
 * variable that leads to it. Time is steered by replacing the clock, the sleeper and the exit
 * wait, which are shared by the whole process, so a test puts them back before it ends.
 */
#include "shared/library/common/ProcessRunner.h"

#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/CommandOutput.h"
#include "shared/library/common/LogSink.h"
#include "shared/library/common/ProcessInstance.h"
#include "shared/library/common/SystemInfo.h"
#include "tests/shared/library/common/ProcessProbe.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Veltra::TimeSpan;
using VeltraPlatform::FileSystem;

namespace {

const std::string& testChild() {
    static const std::string path = VeltraTest::toolPath("testchild");
    return path;
}

// Creates the directory and returns its path in one expression, as the initialiser of confDir
// needs.
std::string makeDirectory(const VeltraTest::TempDir& parent, const std::string& name) {
    std::filesystem::create_directories(parent.file(name));
    return parent.file(name);
}

// An empty suite: no registry, and an install directory without the runner,
// unless a test installs one.
class ProcessRunnerTest : public ::testing::Test {
protected:
    // SystemInfo remembers what it resolved. The reset comes after the guards have set the
    // environment, so values of an earlier test are not used.
    void SetUp() override { Veltra::SystemInfo::reset(); }
    void TearDown() override { Veltra::SystemInfo::reset(); }

    // Returns the install directory and not the folder holding the link, since that is what the
    // variables name. Calling it twice with the same subdirectory in one test throws, because the
    // link already exists.
    std::string installRunner(const std::string& subdir) {
        const std::filesystem::path dir = std::filesystem::path(install.path()) / subdir;
        std::filesystem::create_directories(dir);
        std::filesystem::create_symlink(VeltraTest::toolPath("veltra_exec"),
                                        dir / Veltra::kCommandRunnerName);
        return install.path();
    }

    // The directories come before the guards, which take their paths from them and must be
    // destroyed before them.
    VeltraTest::TempDir registry;
    VeltraTest::TempDir install;
    VeltraTest::TempDir work;
    VeltraTest::EnvGuard registryRoot{"VELTRA_REGISTRY_ROOT", registry.path()};
    // The guards without a value keep settings of the surrounding environment from steering the
    // search for the runner.
    VeltraTest::EnvGuard suiteKey{"VELTRA_ENV"};
    VeltraTest::EnvGuard installDir{"InstallDir"};
    VeltraTest::EnvGuard veltraInstallDir{"VeltraInstallDir"};
    VeltraTest::EnvGuard lowerInstallDir{"veltra_installdir"};
    VeltraTest::EnvGuard plainInstallDir{"installdir"};
    VeltraTest::EnvGuard moduleType{"VeltraModuleType"};
    VeltraTest::EnvGuard confDir{"VeltraConfDir", makeDirectory(work, "conf")};
    VeltraTest::EnvGuard testLimit{"VELTRA_TEST_RUNNER_TIMEOUT"};
};

// Keeps each entry as one text that starts with its numbers, so a message of severity 1 and number
// 33 begins with "1 33 ".
class RecordingSink : public Veltra::LogSink {
public:
    bool log(int severity, int number, const Veltra::ParamStream& params) override {
        messages.push_back(std::to_string(severity) + " " + std::to_string(number) + " " +
                           params.getText());
        return true;
    }
    bool debug(int level, const std::string& text) override {
        lines.push_back(std::to_string(level) + " " + text);
        return true;
    }
    // Asks for debug text of any level, so that no line is left out for lack of interest.
    bool wantsDebug(int) const override { return true; }

    std::vector<std::string> lines;
    std::vector<std::string> messages;
};

TEST_F(ProcessRunnerTest, RunWithDeadlineDeliversTheExitCode) {
    unsigned code = 0;
    EXPECT_EQ(Veltra::runWithDeadline(testChild(), "--exit 9", &code, TimeSpan(30)),
              Veltra::RUN_OK);
    EXPECT_EQ(code, 9u);
}

TEST_F(ProcessRunnerTest, RunWithDeadlineStopsAChildStillRunningAtTheDeadline) {
    unsigned code = 0;
    // The child ignores the close request, so it has to be terminated. The exit code is then that
    // of the stop and not one of its own.
    EXPECT_EQ(Veltra::runWithDeadline(testChild(), "--ignore-term --hang", &code, TimeSpan(1)),
              Veltra::RUN_TIMEOUT);
    EXPECT_EQ(code, 0xFFFFFFFFu);
}

TEST_F(ProcessRunnerTest, AMissingProgramCannotStart) {
    unsigned code = 77;
    std::string output = "old";
    EXPECT_EQ(Veltra::runWithDeadline("/nonexistent/veltra-missing", "", &code, TimeSpan(5)),
              Veltra::RUN_CANNOT_START);
    EXPECT_EQ(Veltra::runAndCapture("/nonexistent/veltra-missing", "", &code, output, TimeSpan(5)),
              Veltra::RUN_CANNOT_START);
    // Neither call touches the exit code when nothing was started.
    EXPECT_EQ(code, 77u);
}

TEST_F(ProcessRunnerTest, CapturesMoreThan64KiBWhole) {
    unsigned code = 0;
    std::string output;
    // 20000 times ten digits is 200000 bytes, more than a pipe holds by default. The child could
    // not finish printing if its output were read only after its end.
    ASSERT_EQ(Veltra::runAndCapture(testChild(),
                                    "--print begin --print-nul --repeat 20000 0123456789 "
                                    "--print end --exit 4",
                                    &code, output, TimeSpan(60)),
              Veltra::RUN_OK);
    EXPECT_EQ(code, 4u);
    ASSERT_EQ(output.size(), 5u + 1u + 200000u + 3u);
    EXPECT_EQ(output.substr(0, 6), std::string("begin\0", 6));
    // The last 13 characters are one group of ten digits and the three letters of "end", so
    // nothing was lost at the tail.
    EXPECT_EQ(output.substr(output.size() - 13), "0123456789end");
}

TEST_F(ProcessRunnerTest, ASilentHangReturnsTheTimeOutResult) {
    struct Case {
        const char* name;
        const char* arguments;
    };
    const Case cases[] = {
        {"silent", "--hang"},
        {"printed, then silent", "--print partial --hang"},
        {"ignores the close request", "--ignore-term --hang"},
    };
    for (const Case& c : cases) {
        unsigned code = 0;
        // The old text must be gone after a time-out, and what the child had printed must not take
        // its place.
        std::string output = "old";
        EXPECT_EQ(Veltra::runAndCapture(testChild(), c.arguments, &code, output, TimeSpan(1)),
                  Veltra::RUN_TIMEOUT)
            << c.name;
        EXPECT_EQ(output, "") << c.name;
    }
}

// A child that ends by itself, but only once the deadline has passed, did not run
// within its limit: the result is the time-out and its output is dropped. The
// clock passes the deadline in the wait for its end, and only then may it end.
TEST_F(ProcessRunnerTest, AChildEndingJustAfterTheDeadlineTimedOut) {
    const std::string go = work.file("go");
    // The replaced clock counts milliseconds from 0, so a limit of 30 seconds ends at 30000.
    std::int64_t now = 0;
    const FileSystem::SteadyClock previousClock =
        FileSystem::setSteadyClock([&now] { return now; });
    const Veltra::ExitWait previousWait =
        Veltra::setExitWait([&](Veltra::ProcessInstance& process, unsigned ms) {
            // Moves the clock to 30001, one past the deadline, before the go file lets the child
            // end. The other order would leave room for an end within the limit.
            now += 30 * 1000 + 1;
            work.write("go", "");
            // A real wait follows, so the child does end by itself with its code 7.
            return process.waitForExit(ms);
        });
    unsigned code = 0;
    std::string output = "old";
    // Closing its output early lets the capture finish, so that the runner reaches the wait for
    // the child's end.
    const int result =
        Veltra::runAndCapture(testChild(), "--print x --close-stdout --wait-for " + go + " --exit 7",
                              &code, output, TimeSpan(30));
    // The replacements refer to local variables of this test and must be gone before those are.
    Veltra::setExitWait(previousWait);
    FileSystem::setSteadyClock(previousClock);
    EXPECT_EQ(result, Veltra::RUN_TIMEOUT);
    EXPECT_EQ(code, 7u) << "the child was stopped instead of ending by itself";
    EXPECT_EQ(output, "");
}

TEST_F(ProcessRunnerTest, AChildThatClosesItsOutputButRunsOnIsStopped) {
    unsigned code = 0;
    std::string output;
    // The end of the output is not taken for the end of the program: the child is still waited
    // for, and its "x" is dropped with the time-out.
    EXPECT_EQ(Veltra::runAndCapture(testChild(), "--print x --close-stdout --hang", &code, output,
                                    TimeSpan(60)),
              Veltra::RUN_TIMEOUT);
    EXPECT_EQ(output, "");
}

TEST_F(ProcessRunnerTest, WithoutTheRunnerTheCommandRunsDirectly) {
    const std::string outputFile = work.file("out.txt");
    unsigned code = 0;
    std::string output;
    RecordingSink sink;
    // No install directory holds a runner here. The output then comes from the capture, the named
    // file is not left behind and no debug line is written.
    EXPECT_EQ(Veltra::runThroughExec(outputFile, testChild(), "--print direct --exit 2", &code,
                                     output, TimeSpan(30), &sink),
              Veltra::RUN_OK);
    EXPECT_EQ(output, "direct");
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(VeltraTest::fileExists(outputFile));
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(ProcessRunnerTest, RunsThroughTheRunnerFoundUnderEitherInstallDirectory) {
    struct Case {
        const char* variable;
        const char* subdirectory;
    };
    // InstallDir names the suite with the runner in its bin directory; the install
    // directory that the system information resolves holds the runner itself.
    for (const Case& c : {Case{"InstallDir", "bin"}, Case{"VeltraInstallDir", ""}}) {
        // The guard lasts for one round, so in the second round InstallDir no longer points to the
        // runner of the first.
        VeltraTest::EnvGuard dir(c.variable, installRunner(c.subdirectory));
        // Makes the system information read the changed variables again.
        Veltra::SystemInfo::reset();
        // The blank in the name checks that the path reaches the runner as a single argument.
        const std::string outputFile = work.file("runner out.txt");
        unsigned code = 0;
        std::string output;
        RecordingSink sink;
        EXPECT_EQ(
            Veltra::runThroughExec(outputFile, testChild(),
                                   "--print \"through runner\" --print-nul --print-nul --exit 3",
                                   &code, output, TimeSpan(30), &sink),
            Veltra::RUN_OK)
            << c.variable;
        // The text ends before its first NUL, so the two printed at the end do not appear.
        EXPECT_EQ(output, "through runner") << c.variable;
        EXPECT_EQ(code, 3u) << c.variable;
        EXPECT_FALSE(VeltraTest::fileExists(outputFile)) << c.variable;
        ASSERT_EQ(sink.lines.size(), 1u) << c.variable;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // level and the prefix of the line.
        EXPECT_EQ(sink.lines[0].rfind("1 runThroughExec: ", 0), 0u) << sink.lines[0];
        EXPECT_NE(sink.lines[0].find("exit code 3"), std::string::npos) << sink.lines[0];
    }
}

// The runner gets its own ten minutes whatever the caller's limit (a test may only
// shorten them); at the end it is stopped, the result is the time-out and its output
// file is not left behind. The clock moves on through the exit-wait seam.
TEST_F(ProcessRunnerTest, ARunnerStillRunningAtItsLimitIsStoppedAndItsFileRemoved) {
    VeltraTest::EnvGuard dir("InstallDir", installRunner("bin"));
    struct Case {
        const char* testLimit; // VELTRA_TEST_RUNNER_TIMEOUT, null: unset
        std::int64_t seconds;
    };
    // The variable can only shorten the limit: 2 is taken as it is, while 900 and text that is not
    // a number leave 600 seconds.
    const Case cases[] = {{nullptr, 600}, {"2", 2}, {"900", 600}, {"rubbish", 600}};
    for (const Case& c : cases) {
        const std::string title = c.testLimit != nullptr ? c.testLimit : "unset";
        // Null stands for no guard, so the variable stays unset as the fixture left it. Otherwise
        // the guard ends with its round.
        std::unique_ptr<VeltraTest::EnvGuard> testLimit =
            c.testLimit != nullptr
                ? std::make_unique<VeltraTest::EnvGuard>("VELTRA_TEST_RUNNER_TIMEOUT", c.testLimit)
                : nullptr;
        const std::string outputFile = work.file("out.txt");
        // One pid file for each case, or the number of the child already stopped would be read.
        const std::string pidFile = work.file("child-" + title + ".pid");
        std::int64_t now = 0;
        bool looked = false;
        int child = 0;
        const FileSystem::SteadyClock previousClock =
            FileSystem::setSteadyClock([&now] { return now; });
        const Veltra::ExitWait previousWait =
            Veltra::setExitWait([&](Veltra::ProcessInstance&, unsigned ms) {
                // Once the command runs, its output file exists; from then on time flies.
                if (!looked) {
                    // Waits in real time until the command has written its pid. Without this the
                    // replaced clock could reach the limit before the output file exists, and its
                    // removal would go untested.
                    child = ProcessProbe::readPid(pidFile);
                    looked = true;
                }
                // Pretends that the whole wait has passed without an end, so ten minutes go by at
                // once.
                now += ms;
                return false;
            });
        unsigned code = 0;
        std::string output = "old";
        // The caller's 300 seconds lie between the limits tested, so neither 2 nor 600 can come
        // from them.
        const int result =
            Veltra::runThroughExec(outputFile, testChild(), "--pid-file " + pidFile + " --hang",
                                   &code, output, TimeSpan(300));
        Veltra::setExitWait(previousWait);
        FileSystem::setSteadyClock(previousClock);
        ASSERT_GT(child, 0) << title;
        EXPECT_EQ(result, Veltra::RUN_TIMEOUT) << title;
        EXPECT_GE(now, c.seconds * 1000) << title;
        // Together with the check before it, this puts the stop within the second after the limit,
        // for example from 600000 up to but not including 601000.
        EXPECT_LT(now, (c.seconds + 1) * 1000) << title;
        EXPECT_EQ(code, 0xFFFFFFFFu) << title;
        // Through the runner a time-out leaves the caller's text alone, whereas runAndCapture
        // empties it.
        EXPECT_EQ(output, "old") << title;
        EXPECT_FALSE(VeltraTest::fileExists(outputFile)) << title;
        // The command is a child of the runner and has to end with it. It is not this process's
        // child, so its end is waited for.
        EXPECT_TRUE(ProcessProbe::waitGone(child)) << title;
    }
}

// A started program is waited for in one wait for the whole limit, which its end
// cuts short; no sleep round is taken, directly or through the runner.
TEST_F(ProcessRunnerTest, TheWaitForAProgramEndsWithItWithoutSleepRounds) {
    VeltraTest::EnvGuard dir("InstallDir", installRunner("bin"));
    int sleeps = 0;
    std::vector<unsigned> waits;
    // The clock stands still, so the time left is always the full limit and the waits recorded
    // below are exact.
    const FileSystem::SteadyClock previousClock =
        FileSystem::setSteadyClock([] { return std::int64_t{0}; });
    const FileSystem::Sleeper previousSleeper =
        FileSystem::setSleeper([&sleeps](unsigned) { ++sleeps; });
    const Veltra::ExitWait previousWait =
        Veltra::setExitWait([&waits](Veltra::ProcessInstance& process, unsigned ms) {
            // Records the requested length and then waits for real, so the program's end still
            // cuts the wait short.
            waits.push_back(ms);
            return process.waitForExit(ms);
        });
    unsigned code = 0;
    std::string output;
    const int direct = Veltra::runWithDeadline(testChild(), "--exit 4", &code, TimeSpan(30));
    // Kept because the next run overwrites the code.
    const unsigned directCode = code;
    const int throughRunner = Veltra::runThroughExec(work.file("out.txt"), testChild(),
                                                     "--print done", &code, output, TimeSpan(30));
    Veltra::setExitWait(previousWait);
    FileSystem::setSleeper(previousSleeper);
    FileSystem::setSteadyClock(previousClock);
    EXPECT_EQ(direct, Veltra::RUN_OK);
    EXPECT_EQ(directCode, 4u);
    EXPECT_EQ(throughRunner, Veltra::RUN_OK);
    EXPECT_EQ(output, "done");
    EXPECT_EQ(sleeps, 0);
    // One wait for each run: the caller's 30 seconds directly, and the runner's own 600 seconds,
    // not the 30 passed with it.
    EXPECT_EQ(waits, (std::vector<unsigned>{30000, 600000}));
}

// Through the runner the output file is mapped, not copied: the text stays readable
// once the file is gone. Without the runner the captured text is held.
TEST_F(ProcessRunnerTest, ACommandOutputKeepsTheTextOfTheRemovedOutputFile) {
    const std::string outputFile = work.file("mapped out.txt");
    Veltra::CommandOutput direct;
    unsigned code = 0;
    // InstallDir is not set yet, so this run goes directly, and its closing NUL is cut off like
    // that of the runner.
    EXPECT_EQ(Veltra::runThroughExec(outputFile, testChild(), "--print direct --print-nul", &code,
                                     direct, TimeSpan(30)),
              Veltra::RUN_OK);
    EXPECT_EQ(direct.text(), "direct");

    VeltraTest::EnvGuard dir("InstallDir", installRunner("bin"));
    Veltra::CommandOutput mapped;
    EXPECT_EQ(Veltra::runThroughExec(outputFile, testChild(),
                                     "--repeat 10000 0123456789 --print-nul --exit 3", &code,
                                     mapped, TimeSpan(30)),
              Veltra::RUN_OK);
    EXPECT_EQ(code, 3u);
    EXPECT_FALSE(VeltraTest::fileExists(outputFile));
    // Called before the text is read, to show that the content comes back although the file has no
    // name any more.
    mapped.releasePages();
    ASSERT_EQ(mapped.text().size(), 100000u);
    // The text has 100000 characters, so the last group of ten begins at 99990.
    EXPECT_EQ(mapped.text().substr(99990), "0123456789");
}

// The stand-in keeps its output file only when the command ended by itself and its
// whole output is in it; it never writes into a name that exists already.
TEST_F(ProcessRunnerTest, TheRunnerStandInWritesTheOutputFileAndPassesTheExitCode) {
    const std::string out = work.file("stand-in out.txt");
    // The path is quoted because it goes into a command line and may contain blanks.
    const std::string child = '"' + testChild() + '"';
    const std::string target = work.write("target.txt", "precious");
    struct Case {
        std::string arguments;
        unsigned exitCode;
        // Whether anything exists at the name afterwards, including what the test put there
        // itself.
        bool fileWritten;
        const char* output;
        const char* planted; // "file", "link" or null: what waits at the name
    };
    // The runner's codes are 125 for unusable arguments, 127 when the command cannot start or the
    // output file cannot be created, and 128 plus the number for a signal, here 137. Otherwise it
    // passes on the command's own code, such as 4.
    const Case cases[] = {
        {"", 125, false, "", nullptr},
        {child + " -x \"" + out + "\"", 125, false, "", nullptr},
        {child + " -f \"" + out + "\" --print \"a b\" --exit 4", 4, true, "a b", nullptr},
        {child + " -f \"" + out + "\" --print \"a b\n\" --raise 9", 128 + 9, false, "", nullptr},
        {"\"/nonexistent/veltra-missing\" -f \"" + out + "\"", 127, false, "", nullptr},
        {child + " -f \"" + work.file("missing-dir/out.txt") + "\" --print x", 127, false, "",
         nullptr},
        {child + " -f \"" + out + "\" --print x", 127, true, "stale", "file"},
        {child + " -f \"" + out + "\" --print x", 127, true, "precious", "link"},
    };
    for (const Case& c : cases) {
        ::unlink(out.c_str());
        // The name was freed just before, so only the file or link placed here can be in the way.
        if (c.planted != nullptr && std::string(c.planted) == "file") {
            work.write("stand-in out.txt", "stale");
        } else if (c.planted != nullptr) {
            std::filesystem::create_symlink(target, out);
        }
        unsigned code = 0;
        EXPECT_EQ(Veltra::runWithDeadline(VeltraTest::toolPath("veltra_exec"), c.arguments, &code,
                                          TimeSpan(30)),
                  Veltra::RUN_OK)
            << c.arguments;
        EXPECT_EQ(code, c.exitCode) << c.arguments;
        // symlink_status does not follow a link, so a link at the name counts as present by
        // itself.
        ASSERT_EQ(std::filesystem::exists(std::filesystem::symlink_status(out)), c.fileWritten)
            << c.arguments;
        if (c.fileWritten) {
            // In the link case this reads through to the target, hence "precious".
            EXPECT_EQ(VeltraTest::readFile(out), c.output) << c.arguments;
        }
        // The only case with code 4 is the one where the runner made the file, so its permissions
        // are checked there alone.
        if (c.exitCode == 4) {
            struct stat info = {};
            ASSERT_EQ(::stat(out.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u) << "the text is readable by others";
        }
        // Checked in every case: nothing may have been written through the link.
        EXPECT_EQ(VeltraTest::readFile(target), "precious") << c.arguments;
    }
    ::unlink(out.c_str());
}

// A runner that cannot write the whole output (here a file-size limit) leaves no
// file, and the caller gets the no-output result rather than a text cut short.
TEST_F(ProcessRunnerTest, ARunnerThatCannotWriteTheWholeOutputLeavesNoFile) {
    const std::string out = work.file("limited out.txt");
    struct rlimit previous = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct rlimit limited = previous;
    // Only the soft limit is lowered, so it can be raised again without special rights. The runner
    // inherits it and can write 4096 of the 100000 bytes.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    unsigned code = 0;
    const int result = Veltra::runWithDeadline(
        VeltraTest::toolPath("veltra_exec"),
        '"' + testChild() + "\" -f \"" + out + "\" --repeat 10000 0123456789", &code,
        TimeSpan(30));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // The runner itself ended in time, so the run counts as OK and the failure shows in its exit
    // code 126.
    EXPECT_EQ(result, Veltra::RUN_OK);
    EXPECT_EQ(code, 126u);
    EXPECT_FALSE(VeltraTest::fileExists(out));
}

// A status tool ended by a signal gives no text, directly or through the runner,
// whatever it printed before.
TEST_F(ProcessRunnerTest, AToolEndedByASignalGivesNoText) {
    // Sleeps return at once, so looking repeatedly for a missing output file costs no time.
    const FileSystem::Sleeper previous = FileSystem::setSleeper([](unsigned) {});
    for (const bool throughRunner : {false, true}) {
        std::unique_ptr<VeltraTest::EnvGuard> dir =
            throughRunner ? std::make_unique<VeltraTest::EnvGuard>("InstallDir", installRunner("bin"))
                          : nullptr;
        // The runner must be searched anew, since the two rounds differ in whether InstallDir is
        // set.
        Veltra::SystemInfo::reset();
        unsigned code = 0;
        std::string output = "old";
        EXPECT_EQ(Veltra::runThroughExec(work.file("out.txt"), testChild(),
                                         "--print \"Users of a:\n\" --raise 9", &code, output,
                                         TimeSpan(30)),
                  Veltra::RUN_NO_OUTPUT_FILE)
            << "through the runner: " << throughRunner;
        // Only the printed text is ruled out; what else the string may hold is left open.
        EXPECT_NE(output, "Users of a:\n") << "through the runner: " << throughRunner;
        EXPECT_FALSE(VeltraTest::fileExists(work.file("out.txt")));
    }
    FileSystem::setSleeper(previous);
}

// In a directory anyone can write, a name planted before the runner made its file
// (a link, another user's file) is never read as the command's output.
TEST_F(ProcessRunnerTest, AnOutputFilePlantedBeforeTheRunnerIsNotRead) {
    VeltraTest::EnvGuard dir("InstallDir", installRunner("bin"));
    const FileSystem::Sleeper previous = FileSystem::setSleeper([](unsigned) {});
    const std::string shared = work.file("shared");
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    // Its text differs from the "x" the command prints, so reading the wrong file would show.
    const std::string forged = work.write("forged.txt", "Users of forged:\n");
    const std::string out = shared + "/out.txt";
    struct Case {
        const char* planted; // "link", "foreign" or null
        int result;
        const char* output;
    };
    // The first case shows that a directory open to everyone is no obstacle by itself; the
    // refusals come from what was placed at the name.
    const Case cases[] = {
        {nullptr, Veltra::RUN_OK, "x"},
        {"link", Veltra::RUN_NO_OUTPUT_FILE, "old"},
        {"foreign", Veltra::RUN_NO_OUTPUT_FILE, "old"},
    };
    for (const Case& c : cases) {
        const std::string planted = c.planted != nullptr ? c.planted : "nothing";
        // Giving a file to another user needs root, so the case is skipped for other users.
        if (planted == "foreign" && !VeltraTest::isRoot()) {
            continue;
        }
        if (planted == "link") {
            std::filesystem::create_symlink(forged, out);
        } else if (planted == "foreign") {
            // The name is relative to the work directory and is therefore the same file as out.
            work.write("shared/out.txt", "Users of forged:\n");
            ASSERT_TRUE(VeltraTest::giveToNobody(out));
        }
        unsigned code = 0;
        std::string output = "old";
        EXPECT_EQ(Veltra::runThroughExec(out, testChild(), "--print x", &code, output,
                                         TimeSpan(30)),
                  c.result)
            << planted;
        // A refused file leaves the caller's text as it was.
        EXPECT_EQ(output, c.output) << planted;
        // The runner did not write through the link either.
        EXPECT_EQ(VeltraTest::readFile(forged), "Users of forged:\n") << planted;
        ::unlink(out.c_str());
    }
    FileSystem::setSleeper(previous);
}

TEST_F(ProcessRunnerTest, AnEmptyOutputFileGivesEmptyOutput) {
    VeltraTest::EnvGuard dir("InstallDir", installRunner("bin"));
    unsigned code = 0;
    // An empty file is a result and replaces the old text, while a missing file leaves it in
    // place.
    std::string output = "old";
    EXPECT_EQ(
        Veltra::runThroughExec(work.file("out.txt"), testChild(), "", &code, output, TimeSpan(30)),
        Veltra::RUN_OK);
    EXPECT_EQ(output, "");
}

TEST_F(ProcessRunnerTest, AnOutputFileThatNeverAppearsGivesResult6) {
    VeltraTest::EnvGuard dir("InstallDir", installRunner("bin"));
    const FileSystem::Sleeper previous = FileSystem::setSleeper([](unsigned) {});
    unsigned code = 0;
    std::string output = "old";
    // The directory for the output file does not exist, so the runner cannot create the file. The
    // caller sees the missing file as the result and the runner's failure in the code.
    const int result = Veltra::runThroughExec(work.file("missing-dir/out.txt"), testChild(),
                                              "--print x", &code, output, TimeSpan(30));
    FileSystem::setSleeper(previous);
    EXPECT_EQ(result, Veltra::RUN_NO_OUTPUT_FILE);
    EXPECT_EQ(output, "old");
    EXPECT_NE(code, 0u);
}

TEST_F(ProcessRunnerTest, TheOutputFileIsRemovedWhenTheRunnerFails) {
    // A separate install tree, because the runner in it has to be a plain file and not the usual
    // link.
    VeltraTest::TempDir broken;
    // A runner that cannot be started: a plain file without execute permission.
    broken.write("bin/veltra_exec", "not a program");
    VeltraTest::EnvGuard dir("InstallDir", broken.path());
    // The file exists before the run, so its absence afterwards shows that it is removed even when
    // nothing could be started.
    const std::string outputFile = work.write("left-over.txt", "stale");
    unsigned code = 0;
    std::string output = "old";
    EXPECT_EQ(
        Veltra::runThroughExec(outputFile, testChild(), "--print x", &code, output, TimeSpan(30)),
        Veltra::RUN_CANNOT_START);
    EXPECT_EQ(output, "old");
    EXPECT_FALSE(VeltraTest::fileExists(outputFile));
}

// A runner that another user could have planted or swapped is not run: the
// command runs directly, and one WARNING names the runner and why.
TEST_F(ProcessRunnerTest, OnlyATrustedRunnerIsRun) {
    struct Row {
        const char* what;
        // Brings the install directory into the state under test and returns whether that worked,
        // so a failed setup is not taken for a result.
        std::function<bool(const std::string& install)> plant;
        bool needsRoot;
        bool used;
        // The part of the warning that gives the reason; it stays empty where the runner is used.
        const char* fault;
    };
    const Row rows[] = {
        {"a trusted install directory", [](const std::string&) { return true; }, false, true, ""},
        {"bin writable by the group",
         [](const std::string& install) { return ::chmod((install + "/bin").c_str(), 0775) == 0; },
         false, false, "/bin is writable by group or others"},
        {"the install directory writable by others though sticky",
         [](const std::string& install) { return ::chmod(install.c_str(), 01777) == 0; }, false,
         false, " is writable by group or others"},
        {"the runner given to another user",
         [](const std::string& install) {
             // This changes the owner of the link, which is why the expected reason speaks of a
             // symbolic link.
             return VeltraTest::giveToNobody(install + "/bin/" + Veltra::kCommandRunnerName);
         },
         true, false, "is a symbolic link owned by user"},
    };
    // Any number would do as long as it is set below and found again in the recorded message.
    const int message = 33;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        // A new tree for each row, since the rows change permissions and owners.
        VeltraTest::TempDir tree;
        const std::string install = tree.file("install");
        std::filesystem::create_directories(install + "/bin");
        std::filesystem::create_symlink(VeltraTest::toolPath("veltra_exec"),
                                        install + "/bin/" + Veltra::kCommandRunnerName);
        ASSERT_TRUE(row.plant(install));
        VeltraTest::EnvGuard dir("InstallDir", install);
        Veltra::setUntrustedRunnerMessage(message);
        RecordingSink log;
        // The second run has the same fault but must not warn again, so the count of one below
        // covers both.
        for (int run = 0; run < 2; ++run) {
            unsigned code = 0;
            std::string output;
            EXPECT_EQ(Veltra::runThroughExec(work.file("out.txt"), testChild(), "--print x", &code,
                                             output, TimeSpan(30), &log),
                      Veltra::RUN_OK);
            // The command has to deliver its output whether or not the runner was used.
            EXPECT_NE(std::string::npos, output.find('x'));
        }
        // A run through the runner writes a debug line naming it and a direct run writes none, so
        // the first line tells which way was taken.
        const bool ranRunner =
            !log.lines.empty() &&
            log.lines.front().find(Veltra::kCommandRunnerName) != std::string::npos;
        EXPECT_EQ(row.used, ranRunner);
        if (row.used) {
            EXPECT_TRUE(log.messages.empty());
            continue;
        }
        ASSERT_EQ(1u, log.messages.size());
        // Severity 1 and number 33 stand at the very start, as the sink puts them before the
        // parameters.
        EXPECT_EQ(0u, log.messages.front().find("1 33 ")) << log.messages.front();
        EXPECT_NE(std::string::npos, log.messages.front().find(install + "/bin/veltra_exec"))
            << log.messages.front();
        EXPECT_NE(std::string::npos, log.messages.front().find(row.fault)) << log.messages.front();
    }
    // The number is shared by the whole process and is put back to 0 for the tests that follow.
    Veltra::setUntrustedRunnerMessage(0);
}

} // namespace
