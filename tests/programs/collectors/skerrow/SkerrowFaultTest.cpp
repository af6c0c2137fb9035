// End to end: the built poller under the faults of a real host: a kill in the
// middle of its write, a file-size limit, pollers of one source at once, a lock
// held by another writer, and stop signals while its status tool hangs.
#include "libraries/platform/source/AppendFile.h"
#include "tests/programs/collectors/skerrow/PollerTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <sys/wait.h>

using namespace SkerrowTest;

namespace {

using Clock = std::chrono::steady_clock;

// Safety net only: every wait below ends on a sign long before.
const std::chrono::seconds PATIENCE(60);

// A file that ends with a whole sealed block: "@END", the seal line, a line feed.
bool endsWithWholeBlock(const std::string& content) {
    if (content.empty() || content.back() != '\n') {
        return false;
    }
    const std::vector<std::string> lines = splitLines(content);
    return lines.size() >= 2 && lines[lines.size() - 2] == "@END" &&
           lines.back().rfind("C2(S2):", 0) == 0;
}

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code ignored;
    const std::uintmax_t size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

// The exit of a started poller: its code, 128 + the signal that ended it, or -1 when
// it did not end in time (it is then killed).
int waitWithin(int pid, std::chrono::seconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

template <class Condition> bool waitUntil(Condition condition) {
    const Clock::time_point deadline = Clock::now() + PATIENCE;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether a process runs that was started as `program` (its first argument).
bool runsProgram(const std::string& program) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string cmdline = VeltraTest::readFile(entry.path().string() + "/cmdline");
        if (cmdline.compare(0, cmdline.find('\0'), program) == 0 && !cmdline.empty()) {
            return true;
        }
    }
    return false;
}

// Whether the process still catches the signal (its handler is installed).
bool catches(int pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            return (mask >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

class SkerrowFaultTest : public ::testing::Test {
protected:
    // A source whose status text gives a block of several megabytes.
    std::string addLargeSource() {
        tree_.debugLevel = 1;
        const std::string license = tree_.addLicense("design", "design.status");
        tree_.write(license + ".status", largeStatus(2000, 50));
        tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
        return license;
    }

    ProgramRun poll() { return tree_.run({"-c", tree_.configurationPath()}); }

    void clearData() {
        std::filesystem::remove_all(tree_.path("data"));
        std::filesystem::create_directories(tree_.path("data"));
    }

    std::map<std::string, std::uintmax_t> dataSizes() const {
        std::map<std::string, std::uintmax_t> sizes;
        for (const std::string& name : tree_.dataFiles()) {
            sizes[name] = sizeOf(tree_.path("data/" + name));
        }
        return sizes;
    }

    // Every data file holds whole blocks whose seals verify; their number in all.
    std::size_t checkedBlocks() const {
        std::size_t blocks = 0;
        for (const std::string& name : tree_.dataFiles()) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(endsWithWholeBlock(tree_.dataFile(name)));
            blocks += sealedBlocks(tree_, name).size();
        }
        return blocks;
    }

    PollerTree tree_;
};

// A poll killed while it writes its block leaves a torn tail; the next poll moves it
// to the ".torn" companion before it writes, so every block can be checked.
TEST_F(SkerrowFaultTest, AKillDuringTheWriteIsMendedByTheNextPoll) {
    addLargeSource();
    std::map<std::string, std::uintmax_t> before;
    std::string tornName;
    for (int attempt = 0; attempt < 20 && tornName.empty(); ++attempt) {
        clearData();
        ASSERT_EQ(0, poll().exitCode);
        before = dataSizes();
        const int pid = tree_.start({"-c", tree_.configurationPath()}, "killed");
        ASSERT_GT(pid, 0);
        // The sign: a data file has grown, so the write is under way.
        bool ended = false;
        waitUntil([&] {
            ended = waitpid(pid, nullptr, WNOHANG) != 0;
            return ended || dataSizes() != before;
        });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (const std::string& name : tree_.dataFiles()) {
            if (!endsWithWholeBlock(tree_.dataFile(name))) {
                tornName = name;
            }
        }
    }
    if (tornName.empty()) {
        GTEST_SKIP() << "the kill never landed inside a write";
    }
    const std::string torn = tree_.dataFile(tornName).substr(before[tornName]);

    ASSERT_EQ(0, poll().exitCode);
    EXPECT_GE(checkedBlocks(), 2u);
    EXPECT_EQ(torn, VeltraTest::readFile(tree_.path("data/" + tornName + ".torn")));
    EXPECT_NE(std::string::npos, tree_.debugLog().find("(22.26.15)"));
}

// The same with the torn tail made by hand, so that it is tested on every run: half
// of a later block after the last whole one.
TEST_F(SkerrowFaultTest, ATornTailIsMovedAsideBeforeTheNextBlock) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    std::string name;
    std::string torn;
    // Two polls write one file unless an hour began between them: then try again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        clearData();
        ASSERT_EQ(0, poll().exitCode);
        name = tree_.dataFiles().front();
        const std::string block = tree_.dataFile(name);
        const std::size_t start = block.find("Start=");
        torn = "\n" + block.substr(start, (block.size() - start) / 2);
        tree_.write(tree_.path("data/" + name), block + torn);
        ASSERT_EQ(0, poll().exitCode);
        if (tree_.dataFiles().size() == 1) {
            break;
        }
    }
    ASSERT_EQ(1u, tree_.dataFiles().size());
    EXPECT_EQ(2u, checkedBlocks());
    EXPECT_EQ(torn, VeltraTest::readFile(tree_.path("data/" + name + ".torn")));
    EXPECT_NE(std::string::npos, tree_.debugLog().find("(22.26.15)"));
}

// Under a file-size limit the block that does not fit fails with FATAL 8 and leaves
// nothing behind; the process is not killed, and a later block verifies.
TEST_F(SkerrowFaultTest, ABlockBeyondTheFileSizeLimitIsNotWritten) {
    addLargeSource();
    // Without the runner the status text comes through a pipe, so only the poller's
    // own files meet the limit.
    std::filesystem::remove(tree_.path("bin/veltra_exec"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        clearData();
        ASSERT_EQ(0, poll().exitCode);
        ASSERT_EQ(1u, tree_.dataFiles().size());
        const std::string name = tree_.dataFiles().front();
        const std::uintmax_t size = sizeOf(tree_.path("data/" + name));
        const std::string limit = "--fsize=" + std::to_string(size + size / 2);

        const ProgramRun limited =
            tree_.runUnder({"/usr/bin/prlimit", limit}, {"-c", tree_.configurationPath()});
        EXPECT_EQ(0, limited.exitCode);
        if (tree_.dataFiles().size() != 1) {
            continue; // an hour began in between: the block went to a new file
        }
        EXPECT_EQ(size, sizeOf(tree_.path("data/" + name)));
        EXPECT_NE(std::string::npos, tree_.debugLog().find("(22.26.08)"));

        ASSERT_EQ(0, poll().exitCode);
        break;
    }
    ASSERT_EQ(1u, tree_.dataFiles().size());
    EXPECT_EQ(2u, checkedBlocks());
    EXPECT_FALSE(VeltraTest::fileExists(tree_.path("data/" + tree_.dataFiles().front() + ".torn")));
}

// Pollers of one source at once, each with a large status text and many rules to
// match every record against: each one's block is written.
TEST_F(SkerrowFaultTest, PollersOfOneSourceAtOnceAllWriteTheirBlocks) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.write(license + ".status", largeStatus(1000, 20));
    std::string rules;
    for (int rule = 0; rule < 200; ++rule) {
        rules += "licsrv*:nothing" + std::to_string(rule) + "* exclude\n";
    }
    const std::string rulesPath = tree_.path("conf/skerrow.incexc");
    tree_.write(rulesPath, rules);
    tree_.debugLevel = 1;
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)}, {},
                             "    include_exclude (FileName) = \"" + rulesPath + "\" { }\n");
    const int pollers = 4;
    std::vector<int> pids;
    for (int i = 0; i < pollers; ++i) {
        pids.push_back(
            tree_.start({"-c", tree_.configurationPath()}, "poller" + std::to_string(i)));
    }
    for (int i = 0; i < pollers; ++i) {
        EXPECT_EQ(0, PollerTree::wait(pids[i]));
        EXPECT_EQ("", VeltraTest::readFile(tree_.path("poller" + std::to_string(i) + ".err")));
    }
    EXPECT_EQ(static_cast<std::size_t>(pollers), checkedBlocks());
}

// Another writer holds the data file's lock longer than the wait: the source fails,
// and the poller says that it was the lock.
TEST_F(SkerrowFaultTest, ALockHeldTooLongIsReportedAsSuch) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    std::filesystem::create_directories(tree_.path("data"));
    std::vector<std::unique_ptr<VeltraPlatform::AppendFile>> holders;
    const int now = static_cast<int>(std::time(nullptr));
    for (int seconds : {now, now + 3600}) {
        holders.push_back(std::make_unique<VeltraPlatform::AppendFile>());
        ASSERT_EQ(0, holders.back()->open(
                         tree_.path("data/" + dataFileName("Design_cadvend", "design", seconds))));
        ASSERT_EQ(0, holders.back()->lock(1, 0));
    }
    const ProgramRun run =
        tree_.run({"-c", tree_.configurationPath()}, {{"VELTRA_TEST_RUNNER_TIMEOUT", "3"}});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(0u, run.err.rfind("Timed out waiting for the lock of output file \"" +
                                    tree_.path("data/flex-Design_cadvend-design-"),
                                0))
        << run.err;
    const std::string log = tree_.debugLog();
    EXPECT_NE(std::string::npos, log.find("(22.26.08)"));
    EXPECT_NE(std::string::npos, log.find("timed out")) << log;
    for (const std::string& name : tree_.dataFiles()) {
        EXPECT_EQ("", tree_.dataFile(name));
    }
}

// The open file of a process that names path, or "" when it has none.
bool hasOpen(int pid, const std::string& path) {
    std::error_code ignored;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
        if (std::filesystem::read_symlink(entry.path(), ignored).string() == path) {
            return true;
        }
    }
    return false;
}

// A reader that locks the data file, ships it (renames or removes it) and lets go
// while a poller waits for the lock: the poller's block lands in a new file at the
// name, with the new file's header, and the shipped file stays as it was.
TEST_F(SkerrowFaultTest, AFileShippedWhileThePollerWaitsIsMadeAgain) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    for (bool rename : {true, false}) {
        SCOPED_TRACE(rename ? "renamed" : "removed");
        clearData();
        // This hour's name and the next one's, should an hour begin meanwhile.
        std::vector<std::unique_ptr<VeltraPlatform::AppendFile>> holders;
        std::vector<std::string> paths;
        const int now = static_cast<int>(std::time(nullptr));
        for (int seconds : {now, now + 3600}) {
            paths.push_back(tree_.path("data/" + dataFileName("Design_cadvend", "design", seconds)));
            holders.push_back(std::make_unique<VeltraPlatform::AppendFile>());
            ASSERT_EQ(0, holders.back()->open(paths.back()));
            ASSERT_EQ(0, holders.back()->lock(1, 0));
        }
        const int pid = tree_.start({"-c", tree_.configurationPath()}, "waiting");
        ASSERT_GT(pid, 0);
        std::string waitedOn;
        ASSERT_TRUE(waitUntil([&] {
            for (const std::string& path : paths) {
                waitedOn = hasOpen(pid, path) ? path : waitedOn;
            }
            return !waitedOn.empty();
        })) << "the poller never opened its data file";
        const std::string shipped = waitedOn + ".shipped";
        ASSERT_EQ(0, rename ? std::rename(waitedOn.c_str(), shipped.c_str())
                            : std::remove(waitedOn.c_str()));
        holders.clear();

        EXPECT_EQ(0, waitWithin(pid, PATIENCE));
        const std::string content = VeltraTest::readFile(waitedOn);
        EXPECT_EQ(0u, content.rfind("LogVersion=4\nType=flex\n", 0)) << content;
        EXPECT_TRUE(endsWithWholeBlock(content));
        const std::string name = std::filesystem::path(waitedOn).filename().string();
        EXPECT_EQ(1u, sealedBlocks(tree_, name).size());
        EXPECT_EQ(rename, VeltraTest::fileExists(shipped));
        EXPECT_EQ("", rename ? VeltraTest::readFile(shipped) : "");
    }
}

// Whole blocks of log version 1 have no seal; a later poll that seals its own
// blocks takes them as whole all the same and appends after them.
TEST_F(SkerrowFaultTest, UnsealedBlocksStayWholeForAPollThatSeals) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    // Three polls write one file unless an hour began between them: then try again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        clearData();
        for (int poll = 0; poll < 2; ++poll) {
            ASSERT_EQ(0, tree_.run({"-c", tree_.configurationPath(), "-v", "1"}).exitCode);
        }
        ASSERT_EQ(0, poll().exitCode);
        if (tree_.dataFiles().size() == 1) {
            break;
        }
    }
    ASSERT_EQ(1u, tree_.dataFiles().size());
    const std::string name = tree_.dataFiles().front();
    const std::string content = tree_.dataFile(name);
    const std::vector<std::string> lines = splitLines(content);
    EXPECT_EQ(3, std::count(lines.begin(), lines.end(), "@END")) << content;
    EXPECT_EQ(0u, content.rfind("Type=flex\n", 0)) << content;
    EXPECT_TRUE(endsWithWholeBlock(content)) << content;
    EXPECT_FALSE(VeltraTest::fileExists(tree_.path("data/" + name + ".torn")));
    EXPECT_EQ(std::string::npos, tree_.debugLog().find("(22.26.15)"));
}

// The first SIGTERM only asks the poller to stop; a second one ends it at once, even
// while its status tool hangs, and the status tool goes with it.
TEST_F(SkerrowFaultTest, ASecondStopSignalEndsAPollerWaitingOnAHungStatusTool) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.makeHang(license);
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    const int pid = tree_.start({"-c", tree_.configurationPath()}, "stopped");
    ASSERT_GT(pid, 0);
    // The sign: the status tool runs, in the runner's place.
    const std::string statusTool = tree_.path("bin/lmutil");
    ASSERT_TRUE(waitUntil([&] { return runsProgram(statusTool); }));

    ASSERT_EQ(0, kill(pid, SIGTERM));
    // Signals do not queue: the second goes once the first has been handled.
    ASSERT_TRUE(waitUntil([&] { return !catches(pid, SIGTERM); }));
    EXPECT_TRUE(runsProgram(statusTool));
    ASSERT_EQ(0, kill(pid, SIGTERM));

    EXPECT_EQ(128 + SIGTERM, waitWithin(pid, std::chrono::seconds(30)));
    EXPECT_TRUE(waitUntil([&] { return !VeltraTest::processMentions(license); }));
    EXPECT_TRUE(tree_.dataFiles().empty());
}

} // namespace
