#include "programs/collectors/license/LicenseInterface.h"

#include "LicenseTestSupport.h"

#include "programs/collectors/license/FlexInterface.h"
#include "programs/collectors/license/LmxInterface.h"
#include "programs/collectors/license/LumInterface.h"
#include "shared/library/common/FileException.h"
#include "shared/library/common/FilePlain.h"
#include "shared/library/common/ProcessRunner.h"
#include "shared/library/common/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using Veltra::FlexInterface;
using Veltra::LicenseInterface;
using Veltra::SmartPointer;

namespace {

SmartPointer<LicenseInterface> makeFlex(const std::string& command = "/opt/lm/lmutil") {
    return LicenseInterface::create(LicenseInterface::TYPE_FLEX, command);
}

TEST(LicenseInterfaceFactory, TypeWordsAreExact) {
    // Neither case nor blanks are forgiven: "Flex" and "flex " both give 0, the same as an empty
    // word.
    const std::vector<std::pair<std::string, int>> cases = {
        {"flex", 1}, {"lum", 2}, {"lmx", 3}, {"Flex", 0}, {"LUM", 0}, {"flex ", 0}, {"", 0},
    };
    for (const auto& [word, type] : cases) {
        EXPECT_EQ(LicenseInterface::typeFromName(word), type) << word;
    }
}

TEST(LicenseInterfaceFactory, EachTypeGivesItsInterface) {
    const SmartPointer<LicenseInterface> flex = makeFlex("/opt/lm/lmutil");
    ASSERT_NE(flex.get(), nullptr);
    EXPECT_EQ(flex->getStatusCommand(), "/opt/lm/lmutil");
    EXPECT_NE(dynamic_cast<FlexInterface*>(flex.get()), nullptr);
    // A new flex object starts out not token based; the flag changes only for the object it is set
    // on.
    EXPECT_FALSE(flex->isTokenBased());
    flex->setTokenBased();
    EXPECT_TRUE(flex->isTokenBased());
    EXPECT_NE(dynamic_cast<Veltra::LumInterface*>(
                  LicenseInterface::create(LicenseInterface::TYPE_LUM, "i4blt").get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Veltra::LmxInterface*>(
                  LicenseInterface::create(LicenseInterface::TYPE_LMX, "lmxendutil").get()),
              nullptr);
    for (const int type : {1, 2, 3}) {
        const SmartPointer<LicenseInterface> created = LicenseInterface::create(type, "tool");
        ASSERT_FALSE(created.isNull()) << type;
        EXPECT_EQ(created->getType(), type);
        EXPECT_EQ(created->getStatusCommand(), "tool");
    }
    // An unknown type gives a null pointer instead of a default interface, so callers have to test
    // the result before using it.
    for (const int type : {0, 4, -1}) {
        EXPECT_TRUE(LicenseInterface::create(type, "/opt/lm/lmutil").isNull()) << type;
    }
}

TEST(LicenseInterfaceLines, GetNextLineTrimsAndSkipsAsAsked) {
    struct Case {
        const char* name;
        std::string text;
        bool skipEmpty;
        std::vector<std::string> lines;
    };
    // The line feed ends a line and does not start another: "a\n\n \t\n" has three lines, a and
    // two empty ones, not four. Trimming comes before the empty test, so the line holding only a
    // blank and a tab counts as empty and is skipped when skipEmpty is set.
    const Case cases[] = {
        {"lines trimmed, empty kept", "a\n  b \t\r\n\n c", false, {"a", "b", "", "c"}},
        {"empty lines skipped", "a\n  b \t\r\n\n c", true, {"a", "b", "c"}},
        {"ends in empty lines", "a\n\n \t\n", true, {"a"}},
        {"ends in empty lines, kept", "a\n\n \t\n", false, {"a", "", ""}},
        {"no line feed at the end", "only", false, {"only"}},
        {"empty text", "", false, {}},
    };
    for (const Case& c : cases) {
        std::size_t position = 0;
        // Starts non-empty so that the check after the loop proves the final, failing call clears
        // the line. For the empty text that is the only call made.
        std::string line = "stale";
        std::vector<std::string> read;
        while (LicenseInterface::getNextLine(c.text, position, line, c.skipEmpty)) {
            read.push_back(line);
        }
        EXPECT_EQ(read, c.lines) << c.name;
        EXPECT_EQ(line, "") << c.name;
    }
}

TEST(LicenseInterfaceLines, SkipToLineMatchesTheWholeLineAndKeepsThePosition) {
    const std::string text = "header\nUsers of a:  (Total of 1 license issued)\nx\n"
                             "users of b: lower case\nUsers of c: (Total of 2)\n";
    // Carried from call to call, which is why the second search finds a later line instead of the
    // first one again. On its way it passes x and "users of b", whose lower-case u does not match
    // the pattern, and stops at "Users of c". The third search starts after that line and finds
    // nothing.
    std::size_t position = 0;
    std::string line;
    ASSERT_TRUE(LicenseInterface::skipToLine(text, "Users of *:*", position, line));
    EXPECT_EQ(line, "Users of a:  (Total of 1 license issued)");
    ASSERT_TRUE(LicenseInterface::skipToLine(text, "Users of *:*", position, line));
    EXPECT_EQ(line, "Users of c: (Total of 2)");
    EXPECT_FALSE(LicenseInterface::skipToLine(text, "Users of *:*", position, line));
}

class IncludeExcludeTest : public ::testing::Test {
protected:
    VeltraTest::TempDir dir;
    SmartPointer<LicenseInterface> flex = makeFlex();
};

TEST_F(IncludeExcludeTest, TheLastRuleThatAppliesDecides) {
    const std::string path = dir.write("rules.txt", "# servers:features[:third] keyword\n"
                                                    "\n"
                                                    "lic1,lic2:solver*: exclude\n"
                                                    "lic1:cad*   # excluded, comment cut\n"
                                                    "*:cad* include\n"
                                                    "*:viewer:bob exclude\n");
    ASSERT_TRUE(flex->readIncludeExclude(path));
    // Six lines, four rules: the comment line and the empty line leave no entry.
    ASSERT_EQ(flex->getRules().size(), 4u);

    struct Case {
        const char* first;
        const char* second;
        const char* third;
        bool excluded;
    };
    // For lic1 and cad3 both the second and the third rule match, and the third wins because it
    // comes later. For alice the viewer rule fails on its third list, which names only bob, and
    // with no rule left the answer is not excluded.
    const Case cases[] = {
        {"LIC1", "Solver2", "", true}, // lower-cased before matching
        {"lic2", "solver", "", true},
        {"lic1,lic2", "solver", "", false}, // the whole server list is one text
        {"lic1", "cad3", "", false},        // the later include rule decides
        {"lic9", "viewer", "bob", true},
        {"lic9", "viewer", "alice", false},
        {"lic1", "solver", "alice", false}, // an empty third list never applies to a third text
        {"lic9", "viewer", "", true},       // an empty third text ignores the third lists
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flex->isExcluded(c.first, c.second, c.third), c.excluded)
            << c.first << " " << c.second << " " << c.third;
    }
}

TEST_F(IncludeExcludeTest, WithoutRulesNothingIsExcludedAndAMissingFileFails) {
    EXPECT_FALSE(flex->isExcluded("lic1", "solver", ""));
    EXPECT_FALSE(flex->readIncludeExclude(dir.file("missing.txt")));
    // A failed read leaves the rule list empty, so such an object excludes nothing.
    EXPECT_TRUE(flex->getRules().empty());
}

// The command runner replaced by a stand-in that records its call.
class StatusRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // setTempNamer returns the namer it replaces, which TearDown needs to restore. The fixed
        // name makes the output path in the recorded call predictable.
        previousNamer = LicenseInterface::setTempNamer(
            [](const std::string& prefix) { return "/tmp/" + prefix + "-fixed"; });
    }
    void TearDown() override {
        LicenseInterface::setStatusRunner(LicenseInterface::StatusRunner());
        LicenseInterface::setTempNamer(previousNamer);
    }

    // Installs a runner that starts nothing: it notes the call in calls, hands text over as the
    // output and returns result. Both are captured by value, so the temporaries passed by the
    // tests may go. Calling it again replaces the previous answer, while calls keeps growing.
    void answer(int result, const std::string& text) {
        LicenseInterface::setStatusRunner(
            [this, result, text](const std::string& outputFile, const std::string& command,
                                 const std::string& arguments, unsigned*, std::string& output,
                                 const Veltra::TimeSpan& limit, Veltra::LogSink*) {
                // One string for each call, with the parts joined by | and the limit in seconds
                // last, so a test can compare the whole call at once.
                calls.push_back(outputFile + "|" + command + "|" + arguments + "|" +
                                std::to_string(limit.getSeconds()));
                output = text;
                return result;
            });
    }

    LicenseInterface::TempNamer previousNamer;
    std::vector<std::string> calls;
    SmartPointer<LicenseInterface> flex = makeFlex("/opt/lm/lmutil");
};

TEST_F(StatusRunnerTest, EachRunnerResultLeavesItsLastError) {
    // The form in which every message names the command: the tool in quotes, the arguments
    // without.
    const std::string tail = "\"/opt/lm/lmutil\" lmstat -a";
    // RUN_NO_OUTPUT_FILE has no wording of its own and shares the general message with 42, which
    // stands for any unlisted result.
    const std::vector<std::pair<int, std::string>> cases = {
        {Veltra::RUN_NO_PIPE, "Failed to pipe output from " + tail},
        {Veltra::RUN_CANNOT_START, "Failed to execute " + tail},
        {Veltra::RUN_READ_FAILED, "Failed to read pipe from " + tail},
        {Veltra::RUN_CANNOT_STOP, "Timeout termination failure for " + tail},
        {Veltra::RUN_TIMEOUT, "Timeout failure for " + tail},
        {Veltra::RUN_NO_OUTPUT_FILE, "Unknown error executing " + tail},
        {42, "Unknown error executing " + tail},
    };
    for (const auto& [result, error] : cases) {
        answer(result, "");
        std::string output;
        EXPECT_FALSE(flex->runStatusCommand("lmstat -a", output)) << result;
        EXPECT_EQ(flex->getLastError(), error) << result;
    }
}

TEST_F(StatusRunnerTest, SuccessHandsTheTextOverAndLogs) {
    // Raised to debug level 1 for the lines about running and success expected below.
    LicenseTest::CapturedLog log(1);
    flex->setLogger(log.unit);
    answer(Veltra::RUN_OK, "status text");
    std::string output;
    ASSERT_TRUE(flex->runStatusCommand("lmstat -a", output));
    EXPECT_EQ(output, "status text");
    ASSERT_EQ(calls.size(), 1u);
    // Without a call to setStatusTimeLimit the runner is given 300 seconds.
    EXPECT_EQ(calls[0], "/tmp/VeltraInterface-fixed|/opt/lm/lmutil|lmstat -a|300");
    EXPECT_TRUE(log.saw("LicenseInterface: Running \"/opt/lm/lmutil\" with argument(s) "
                        "\"lmstat -a\""));
    EXPECT_TRUE(log.saw("LicenseInterface: Success"));

    answer(Veltra::RUN_TIMEOUT, "");
    EXPECT_FALSE(flex->runStatusCommand("lmstat -a", output));
    EXPECT_TRUE(log.saw("LicenseInterface: Failed. (Timeout failure for \"/opt/lm/lmutil\" "
                        "lmstat -a)"));
}

TEST_F(StatusRunnerTest, NoTemporaryNameIsAFailureWithAReason) {
    // Replaces the namer from SetUp; TearDown still restores the right one, because previousNamer
    // was saved before either was set.
    LicenseInterface::setTempNamer([](const std::string&) { return std::string(); });
    answer(Veltra::RUN_OK, "never");
    std::string output;
    EXPECT_FALSE(flex->runStatusCommand("lmstat -a", output));
    // The runner was ready to report success, so an empty calls list proves that the method gave
    // up before reaching it.
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(flex->getLastError(), "");
    EXPECT_NE(flex->getLastError().find("\"/opt/lm/lmutil\" lmstat -a"), std::string::npos);
}

// Real child processes: the stand-in programs, with and without the suite's runner.
class StatusCommandProcessTest : public ::testing::Test {
protected:
    // Members are built before SetUp and destroyed after TearDown, so both resets happen while the
    // guarded environment is in place.
    void SetUp() override {
        Veltra::SystemInfo::reset();
        previousNamer = LicenseInterface::setTempNamer(
            [this](const std::string& prefix) { return work.file(prefix + "-out.txt"); });
    }
    void TearDown() override {
        LicenseInterface::setTempNamer(previousNamer);
        // The time limit is static as well; the test with the hanging tool lowers it to one
        // second.
        LicenseInterface::setStatusTimeLimit(LicenseInterface::STATUS_TIME_LIMIT);
        Veltra::SystemInfo::reset();
    }

    // Builds the layout in which the runner is looked up, bin below the directory named by
    // InstallDir, with a symbolic link to the built veltra_exec. Must be called before
    // runStatusCommand; a test that leaves it out gets the direct path.
    void installRunner() {
        const std::filesystem::path bin = std::filesystem::path(install.path()) / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::create_symlink(VeltraTest::toolPath("veltra_exec"),
                                        bin / Veltra::kCommandRunnerName);
        setenv("InstallDir", install.path().c_str(), 1);
    }

    LicenseInterface::TempNamer previousNamer;
    // The directories come before the guards because members are initialised in declaration order
    // and registryRoot already uses registry.path().
    VeltraTest::TempDir registry;
    VeltraTest::TempDir install;
    VeltraTest::TempDir work;
    VeltraTest::EnvGuard registryRoot{"VELTRA_REGISTRY_ROOT", registry.path()};
    VeltraTest::EnvGuard suiteKey{"VELTRA_ENV"};
    VeltraTest::EnvGuard installDir{"InstallDir"};
    VeltraTest::EnvGuard veltraInstallDir{"VeltraInstallDir"};
    VeltraTest::EnvGuard lowerInstallDir{"veltra_installdir"};
    VeltraTest::EnvGuard plainInstallDir{"installdir"};
    VeltraTest::EnvGuard moduleType{"VeltraModuleType"};
};

TEST_F(StatusCommandProcessTest, TheToolRunsDirectlyWithoutTheRunner) {
    SmartPointer<LicenseInterface> flex = makeFlex(VeltraTest::toolPath("testchild"));
    std::string output;
    // The child ends with code 3 and the call still succeeds: the exit code of the tool is not
    // taken as a failure when it has produced output.
    ASSERT_TRUE(flex->runStatusCommand("--print direct-output --exit 3", output));
    EXPECT_EQ(output, "direct-output");
}

TEST_F(StatusCommandProcessTest, TheRunnerLeavesNoOutputFileBehind) {
    installRunner();
    SmartPointer<LicenseInterface> flex = makeFlex(VeltraTest::toolPath("testchild"));
    std::string output;
    ASSERT_TRUE(flex->runStatusCommand("--print through-runner", output));
    EXPECT_EQ(output, "through-runner");
    // The namer of this fixture turns the prefix VeltraInterface into this path, so the check
    // looks at the very file the runner was told to use.
    EXPECT_FALSE(VeltraTest::fileExists(work.file("VeltraInterface-out.txt")));
}

TEST_F(StatusCommandProcessTest, AMissingToolAndASilentOneFail) {
    SmartPointer<LicenseInterface> missing = makeFlex("/nonexistent/veltra-lmutil");
    std::string output;
    EXPECT_FALSE(missing->runStatusCommand("lmstat -a", output));
    EXPECT_EQ(missing->getLastError(),
              "Failed to execute \"/nonexistent/veltra-lmutil\" lmstat -a");

    // One second is enough to hit the limit, since the child is told to hang; with the normal
    // limit the test would take minutes.
    LicenseInterface::setStatusTimeLimit(1);
    SmartPointer<LicenseInterface> silent = makeFlex(VeltraTest::toolPath("testchild"));
    EXPECT_FALSE(silent->runStatusCommand("--hang", output));
    EXPECT_EQ(silent->getLastError(),
              "Timeout failure for \"" + VeltraTest::toolPath("testchild") + "\" --hang");
}

TEST(LicenseInterfaceLog, AppendLogStampsEachText) {
    LicenseTest::FixedTime time(1704164645); // 2024-01-02T03:04:05Z
    SmartPointer<LicenseInterface> flex = makeFlex();
    flex->appendLog("first");
    flex->appendLog("second");
    // The line feed comes before each stamp, so the log text begins with one and has none at the
    // end.
    EXPECT_EQ(flex->getLogText(), "\n\t\t\t    2024-01-02T03:04:05: first"
                                  "\n\t\t\t    2024-01-02T03:04:05: second");
}

// Tests of dumpOutput, which writes to the static completeLog. TearDown drops that log, so each
// test starts without one and the file objects made here do not outlive their test.
class DumpOutputTest : public ::testing::Test {
protected:
    void TearDown() override { LicenseInterface::completeLog = SmartPointer<Veltra::FileBase>(); }

    VeltraTest::TempDir dir;
    SmartPointer<LicenseInterface> flex = makeFlex();
};

TEST_F(DumpOutputTest, WritesTitledAndPlainBlocksToAnOpenLog) {
    LicenseTest::FixedTime time(1704164645);
    const std::string path = dir.file("complete.log");
    // The plain pointer is kept to open and close the file; the SmartPointer in completeLog owns
    // it, so it must not be deleted here.
    auto* file = new Veltra::FilePlain(path);
    LicenseInterface::completeLog = SmartPointer<Veltra::FileBase>(file);
    file->open(Veltra::FileBase::ACCESS_WRITE | Veltra::FileBase::ACCESS_CREATE);

    flex->dumpOutput("Status Output ", "line 1\nline 2");
    flex->dumpOutput("", "plain");
    // Closed before the comparison so that everything written is in the file when it is read back.
    file->close();

    // The titled block has the stamp, the title and the text between two rules of 80 dashes. The
    // block with an empty title has only its text, with neither stamp nor rules. Both end in the
    // same "\n\r\n\n".
    const std::string rule(80, '-');
    EXPECT_EQ(VeltraTest::readFile(path), "2024-01-02T03:04:05 (1704164645)\n"
                                          "Status Output \n" +
                                              rule + "\nline 1\nline 2\n" + rule +
                                              "\n\r\n\nplain\n\r\n\n");
}

TEST_F(DumpOutputTest, WithoutAnOpenLogNothingHappens) {
    flex->dumpOutput("title", "text");
    const std::string path = dir.file("closed.log");
    // The second way of having no open log: completeLog is set, but its file was never opened. The
    // dump must test for that and must not open, and so create, the file.
    LicenseInterface::completeLog = SmartPointer<Veltra::FileBase>(new Veltra::FilePlain(path));
    flex->dumpOutput("title", "text");
    EXPECT_FALSE(VeltraTest::fileExists(path));
}

// A log whose every write fails.
class FailingFile : public Veltra::FileBase {
public:
    // closed_ is cleared because no real open takes place; a log that counts as closed would be
    // passed by and the failure never reached.
    FailingFile() : FileBase("failing") { closed_ = false; }
    void open(unsigned short) override {}
    void close() override { closed_ = true; }
    void abort() override {}
    std::int64_t read(std::string&, std::int64_t) override { return 0; }
    std::int64_t read(char*, std::int64_t) override { return 0; }
    bool write(const std::string&) override { return fail(); }
    std::int64_t write(const char*, std::int64_t) override { return fail(); }
    void readLine(std::string&) override {}
    bool writeLine(const std::string&) override { return fail(); }
    void flush() override {}
    void seek(std::int64_t, int) override {}

private:
    // Always throws; the bool return type only lets the write methods above use it in a return
    // statement.
    bool fail() { throw Veltra::FileException(Veltra::FileException::FL_WRITE, "failing"); }
};

TEST_F(DumpOutputTest, AWriteFailureIsNotPassedOn) {
    LicenseInterface::completeLog = SmartPointer<Veltra::FileBase>(new FailingFile());
    // No logger is set on flex here, so the failure has to be swallowed even when there is nowhere
    // to report it.
    EXPECT_NO_THROW(flex->dumpOutput("title", "text"));
}

// A log on a disk that fills up: writes take fewer bytes than given.
class FullDiskFile : public Veltra::FileBase {
public:
    FullDiskFile() : FileBase("/log/SkerrowComplete-1-2.log.gz") { closed_ = false; }
    void open(unsigned short) override {}
    void close() override { closed_ = true; }
    void abort() override {}
    std::int64_t read(std::string&, std::int64_t) override { return 0; }
    std::int64_t read(char*, std::int64_t) override { return 0; }
    bool write(const std::string&) override { return false; }
    // Reports half of what was asked, so 10 bytes come back as 5. Nothing is thrown: the loss
    // shows only to a caller that compares the count.
    std::int64_t write(const char*, std::int64_t count) override { return count / 2; }
    void readLine(std::string&) override {}
    bool writeLine(const std::string&) override { return true; }
    void flush() override {}
    void seek(std::int64_t, int) override {}
    std::string getErrorText() const override { return "No space left on device"; }
};

// A log cut short is an ERROR naming it and why, once; the log is closed and
// later dumps pass it by without a word.
TEST_F(DumpOutputTest, ALogCutShortIsAnErrorOnce) {
    struct Row {
        const char* what;
        std::function<Veltra::FileBase*()> make;
        // File name, two blanks and the reason. For the short write the reason comes from
        // getErrorText, for the failing one from the exception.
        const char* said;
    };
    const Row rows[] = {
        {"short write", [] { return new FullDiskFile(); },
         "/log/SkerrowComplete-1-2.log.gz  No space left on device"},
        {"failing write", [] { return new FailingFile(); }, "failing  File: Unable to write"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LicenseTest::CapturedLog log(0);
        flex->setLogger(log.unit);
        // Stays valid only as long as completeLog holds the file, which the isClosed check after
        // the dumps relies on.
        Veltra::FileBase* file = row.make();
        LicenseInterface::completeLog = SmartPointer<Veltra::FileBase>(file);
        flex->dumpOutput("Status Output ", "line 1\nline 2");
        // The second dump finds the log closed by the first, which is why one line is expected
        // below and not two.
        flex->dumpOutput("Status Output ", "line 3");
        EXPECT_TRUE(file->isClosed());
        ASSERT_EQ(1u, log.lines().size());
        EXPECT_EQ(0u, log.lines()[0].find("ERROR")) << log.lines()[0];
        // 22 and 26 are the numbers CapturedLog gives to its LoggerCentre and LoggerUnit.
        EXPECT_NE(std::string::npos, log.lines()[0].find("(22.26.29)")) << log.lines()[0];
        EXPECT_NE(std::string::npos, log.lines()[0].find(row.said)) << log.lines()[0];
    }
}

} // namespace
