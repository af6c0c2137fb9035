#include "shared/library/common/ProcessRunner.h"

#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/LogSink.h"
#include "shared/library/common/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using Veltra::TimeSpan;

namespace {

const std::string& testChild() {
    static const std::string path = VeltraTest::toolPath("testchild");
    return path;
}

std::string makeDirectory(const VeltraTest::TempDir& parent, const std::string& name) {
    std::filesystem::create_directories(parent.file(name));
    return parent.file(name);
}

// An empty suite: no registry, and an install directory without the runner,
// unless a test installs one.
class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { Veltra::SystemInfo::reset(); }
    void TearDown() override { Veltra::SystemInfo::reset(); }

    std::string installRunner(const std::string& subdir) {
        const std::filesystem::path dir = std::filesystem::path(install.path()) / subdir;
        std::filesystem::create_directories(dir);
        std::filesystem::create_symlink(VeltraTest::toolPath("veltra_exec"),
                                        dir / Veltra::kCommandRunnerName);
        return install.path();
    }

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
    VeltraTest::EnvGuard confDir{"VeltraConfDir", makeDirectory(work, "conf")};
};

class RecordingSink : public Veltra::LogSink {
public:
    bool log(int, int, const Veltra::ParamStream&) override { return true; }
    bool debug(int level, const std::string& text) override {
        lines.push_back(std::to_string(level) + " " + text);
        return true;
    }
    bool wantsDebug(int) const override { return true; }

    std::vector<std::string> lines;
};

TEST_F(ProcessRunnerTest, RunWithDeadlineDeliversTheExitCode) {
    unsigned code = 0;
    EXPECT_EQ(Veltra::runWithDeadline(testChild(), "--exit 9", &code, TimeSpan(30)),
              Veltra::RUN_OK);
    EXPECT_EQ(code, 9u);
}

TEST_F(ProcessRunnerTest, RunWithDeadlineStopsAChildStillRunningAtTheDeadline) {
    unsigned code = 0;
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
    EXPECT_EQ(code, 77u);
}

TEST_F(ProcessRunnerTest, CapturesMoreThan64KiBWhole) {
    unsigned code = 0;
    std::string output;
    ASSERT_EQ(Veltra::runAndCapture(testChild(),
                                    "--print begin --print-nul --repeat 20000 0123456789 "
                                    "--print end --exit 4",
                                    &code, output, TimeSpan(60)),
              Veltra::RUN_OK);
    EXPECT_EQ(code, 4u);
    ASSERT_EQ(output.size(), 5u + 1u + 200000u + 3u);
    EXPECT_EQ(output.substr(0, 6), std::string("begin\0", 6));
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
        std::string output = "old";
        EXPECT_EQ(Veltra::runAndCapture(testChild(), c.arguments, &code, output, TimeSpan(1)),
                  Veltra::RUN_TIMEOUT)
            << c.name;
        EXPECT_EQ(output, "") << c.name;
    }
}

TEST_F(ProcessRunnerTest, AChildThatClosesItsOutputButRunsOnIsStopped) {
    unsigned code = 0;
    std::string output;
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
    EXPECT_EQ(Veltra::runThroughExec(outputFile, testChild(), "--print direct --exit 2", &code,
                                     output, TimeSpan(30), &sink),
              Veltra::RUN_OK);
    EXPECT_EQ(output, "direct");
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(VeltraTest::fileExists(outputFile));
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(ProcessRunnerTest, RunsThroughTheRunnerUnderTheInstallDirectory) {
    VeltraTest::EnvGuard dir("InstallDir", installRunner("bin"));
    const std::string outputFile = work.file("runner out.txt");
    unsigned code = 0;
    std::string output;
    RecordingSink sink;
    EXPECT_EQ(Veltra::runThroughExec(outputFile, testChild(),
                                     "--print \"through runner\" --print-nul --print-nul --exit 3",
                                     &code, output, TimeSpan(30), &sink),
              Veltra::RUN_OK);
    EXPECT_EQ(output, "through runner");
    EXPECT_EQ(code, 3u);
    EXPECT_FALSE(VeltraTest::fileExists(outputFile));
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_NE(sink.lines[0].find("exit code 3"), std::string::npos) << sink.lines[0];
}

TEST_F(ProcessRunnerTest, FindsTheRunnerInTheResolvedInstallDirectory) {
    VeltraTest::EnvGuard dir("VeltraInstallDir", installRunner(""));
    const std::string outputFile = work.file("out.txt");
    unsigned code = 0;
    std::string output;
    RecordingSink sink;
    EXPECT_EQ(Veltra::runThroughExec(outputFile, testChild(), "--print resolved", &code, output,
                                     TimeSpan(30), &sink),
              Veltra::RUN_OK);
    EXPECT_EQ(output, "resolved");
    EXPECT_FALSE(VeltraTest::fileExists(outputFile));
    EXPECT_EQ(sink.lines.size(), 1u);
}

TEST_F(ProcessRunnerTest, AnEmptyOutputFileGivesEmptyOutput) {
    VeltraTest::EnvGuard dir("InstallDir", installRunner("bin"));
    unsigned code = 0;
    std::string output = "old";
    EXPECT_EQ(
        Veltra::runThroughExec(work.file("out.txt"), testChild(), "", &code, output, TimeSpan(30)),
        Veltra::RUN_OK);
    EXPECT_EQ(output, "");
}

TEST_F(ProcessRunnerTest, AnOutputFileThatNeverAppearsGivesResult6) {
    VeltraTest::EnvGuard dir("InstallDir", installRunner("bin"));
    const VeltraPlatform::FileSystem::Sleeper previous =
        VeltraPlatform::FileSystem::setSleeper([](unsigned) {});
    unsigned code = 0;
    std::string output = "old";
    const int result = Veltra::runThroughExec(work.file("missing-dir/out.txt"), testChild(),
                                              "--print x", &code, output, TimeSpan(30));
    VeltraPlatform::FileSystem::setSleeper(previous);
    EXPECT_EQ(result, Veltra::RUN_NO_OUTPUT_FILE);
    EXPECT_EQ(output, "old");
    EXPECT_NE(code, 0u);
}

TEST_F(ProcessRunnerTest, TheOutputFileIsRemovedWhenTheRunnerFails) {
    VeltraTest::TempDir broken;
    // A runner that cannot be started: a plain file without execute permission.
    broken.write("bin/veltra_exec", "not a program");
    VeltraTest::EnvGuard dir("InstallDir", broken.path());
    const std::string outputFile = work.write("left-over.txt", "stale");
    unsigned code = 0;
    std::string output = "old";
    EXPECT_EQ(
        Veltra::runThroughExec(outputFile, testChild(), "--print x", &code, output, TimeSpan(30)),
        Veltra::RUN_CANNOT_START);
    EXPECT_EQ(output, "old");
    EXPECT_FALSE(VeltraTest::fileExists(outputFile));
}

} // namespace
