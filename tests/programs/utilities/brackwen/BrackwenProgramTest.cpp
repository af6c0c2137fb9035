// End to end: the built patcher in a suite tree of its own, with shell scripts as
// collectors and as the configuration builder.
#include "shared/library/common/Monopoly.h"
#include "tests/programs/utilities/brackwen/BrackwenTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <utime.h>

using namespace BrackwenTest;

namespace {

// Fallback lmutil for the sources of these tests, none of which names one, so their entries get a
// status command.
const char* const SETTINGS = "    fixed-configuration () = \"\" { flex () = \"\" {\n"
                             "        lmutil (String) = \"/opt/bin/lmutil\" { } } }\n";

// A collector that writes one source file and ends.
std::string sourceWriter(const BrackwenTree& tree, const std::string& name) {
    // The backslashes are doubled so that the shell's printf receives \n and makes the line breaks
    // itself. The source directory must exist before the script runs, because a redirection does
    // not create it.
    return "printf 'server=27000@licsrv1\\nvendor=cadvend\\nlicense-file=/lic/a.lic\\n' > " +
           quoted(tree.sourceDir(name) + "a.conf") + "\n";
}

// Runs the built patcher as a separate process and judges it from outside, by exit code, component
// files, log and the traces left by the scripts. Each test writes its own collector script and
// configuration before calling patch().
class BrackwenProgramTest : public ::testing::Test {
protected:
    BrackwenProgramTest() {
        tree_.installComponents();
        fs::create_directories(tree_.sourceDir("flexcol"));
    }

    // Runs after each test and catches a collector or builder that outlived the patcher. It looks
    // at tree_ alone, so a test with a tree of its own has to check that tree itself.
    void TearDown() override { EXPECT_FALSE(tree_.processStaysInTree()); }

    ProgramRun patch(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> arguments = {"-c", tree_.configurationPath()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return tree_.run(arguments);
    }

    std::vector<std::string> tolvaneNames() const {
        return listNames(tree_, "tolvane.xml", "tolvane.license-types");
    }

    BrackwenTree tree_;
};

} // namespace

TEST_F(BrackwenProgramTest, ARunPatchesTheComponentsAndStartsTheBuilder) {
    tree_.writeScript("flexcol", sourceWriter(tree_, "flexcol"));
    tree_.writeConfiguration({collector("flexcol")}, SETTINGS);
    const ProgramRun run = patch();
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;cadvend"}),
              tolvaneNames());
    // The builder script records its arguments. Exactly one is expected, the path of the automatic
    // configuration in the conf directory of the tree.
    EXPECT_EQ(tree_.path("conf") + "/Wrenfold-la-auto.conf\n", tree_.wrenfoldArguments());
    EXPECT_TRUE(tree_.logged("NOTICE", 1));
}

TEST_F(BrackwenProgramTest, ExitCodes) {
    struct Case {
        const char* name;
        std::function<void(BrackwenTree&)> prepare;
        int exitCode;
        bool builderStarted;
    };
    // 0 is success, 2 a failed init, 10 a signal and 20 a builder that did not start. A signal
    // does not keep the builder from running, whereas a failed init ends the run before it.
    const std::vector<Case> cases = {
        {"success",
         [](BrackwenTree& tree) {
             tree.writeScript("flexcol", sourceWriter(tree, "flexcol"));
             tree.writeConfiguration({collector("flexcol")}, SETTINGS);
         },
         0, true},
        {"init fails without the directory keys",
         [](BrackwenTree& tree) {
             tree.writeCollector("flexcol");
             tree.writeConfiguration({collector("flexcol")}, SETTINGS, false);
         },
         2, false},
        {"init fails without a configuration file",
         [](BrackwenTree& tree) { tree.writeCollector("flexcol"); }, 2, false},
        {"a signal arrived",
         [](BrackwenTree& tree) {
             // $PPID is the parent of the shell, so the patcher gets the signal from its own
             // collector while it is busy with it. This needs no timing in the test but relies on
             // collectors being direct children.
             tree.writeScript("flexcol", "kill -TERM $PPID\n");
             tree.writeConfiguration({collector("flexcol")}, SETTINGS);
         },
         10, true},
        {"the builder cannot start",
         [](BrackwenTree& tree) {
             tree.writeCollector("flexcol");
             tree.writeConfiguration({collector("flexcol")},
                                     std::string(SETTINGS) + "    wrenfold (FileName) = " +
                                         quoted(tree.path("bin/missing")) + " { }\n");
         },
         20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrackwenTree tree;
        tree.installComponents();
        // Runs after installComponents, so a row adds just what differs. The row without a
        // configuration file writes none, and -c then names a file that does not exist.
        c.prepare(tree);
        const ProgramRun run = tree.run({"-c", tree.configurationPath()});
        EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
        if (c.builderStarted) {
            EXPECT_FALSE(tree.wrenfoldArguments().empty());
        } else {
            EXPECT_FALSE(tree.wrenfoldStarted());
        }
        EXPECT_FALSE(tree.processStaysInTree());
    }
}

// All collectors hang: each is stopped, nothing is loaded, patched or deleted, and
// the builder still starts.
TEST_F(BrackwenProgramTest, WhenEveryCollectorHangsOnlyTheBuilderRuns) {
    // exec replaces the shell with the hanging program under the same process id, so stopping the
    // collector reaches the program itself and not just a shell around it.
    tree_.writeScript("flexcol", "exec " + quoted(VeltraTest::toolPath("testchild")) + " --hang " +
                                     quoted(tree_.root()) + "\n");
    const std::string source =
        tree_.writeSource("flexcol", "old.conf", "server=licsrv9\nvendor=v\nlicense-file=/l\n");
    // Access and modification time in seconds since 1970, in the year 2001. With an expiry of P1S
    // the source is long expired, so its survival below shows that deleting was skipped.
    utimbuf times{1000000000, 1000000000};
    ASSERT_EQ(0, utime(source.c_str(), &times));
    tree_.collectorTimeout = "1";
    tree_.writeConfiguration({collector("flexcol", "P1S")}, SETTINGS);
    const std::string before = tree_.readComponent("tolvane.xml");

    // Hanging collectors do not count as a failure of the run: they lead to warnings and the exit
    // code stays 0.
    EXPECT_EQ(0, patch().exitCode);
    EXPECT_EQ(before, tree_.readComponent("tolvane.xml"));
    EXPECT_TRUE(fs::exists(source));
    EXPECT_FALSE(tree_.wrenfoldArguments().empty());
    EXPECT_TRUE(tree_.logged("WARNING", 21));
    EXPECT_TRUE(tree_.logged("WARNING", 23));
}

// After SIGTERM the collectors still running are stopped at once, not at the
// time-out, and the run ends with 10.
TEST_F(BrackwenProgramTest, ASignalStopsTheRunningCollectorsWithoutWaitingForTheTimeOut) {
    // The collector creates this file before it hangs. Waiting for it ensures that the signal
    // arrives while a collector is running and not during start-up.
    const std::string started = tree_.path("collector-started");
    tree_.writeScript("flexcol", "touch " + quoted(started) + "\nexec " +
                                     quoted(VeltraTest::toolPath("testchild")) + " --hang " +
                                     quoted(tree_.root()) + "\n");
    tree_.writeSource("flexcol", "a.conf", "server=licsrv1\nvendor=v\nlicense-file=/l\n");
    // Far beyond the test's own time-out: waiting it out would fail the test.
    tree_.collectorTimeout = "3000";
    tree_.writeConfiguration({collector("flexcol")}, SETTINGS);
    // Started without waiting, because the test needs the process id to send the signal while the
    // program runs.
    const int pid =
        VeltraTest::spawnProgram(VeltraTest::binaryDir() + "/brackwen",
                                 {"-c", tree_.configurationPath()}, tree_.environmentValues({}),
                                 tree_.root(), tree_.path("stdout.txt"), tree_.path("stderr.txt"));
    ASSERT_GT(pid, 0);
    // Polls for at most 2400 times 25 ms, which is 60 seconds. If the collector did not start by
    // then, the assertion after the loop ends the test before any signal is sent.
    for (int round = 0; round < 2400 && !fs::exists(started); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(fs::exists(started));
    ASSERT_EQ(0, kill(pid, SIGTERM));
    EXPECT_EQ(10, VeltraTest::waitProgram(pid));
    EXPECT_TRUE(tree_.logged("NOTICE", 34));
    // This warning appears when collectors run into the time-out, as in the test before. Its
    // absence shows that the signal ended the wait.
    EXPECT_FALSE(tree_.logged("WARNING", 21));
    EXPECT_EQ(std::string::npos, tree_.debugLog().find("Timeout for hanging collectors"));
    EXPECT_FALSE(tree_.processStaysInTree());
}

TEST_F(BrackwenProgramTest, ExpiredSourcesAreDeletedAfterTheyWerePatched) {
    tree_.writeCollector("flexcol");
    const std::string old =
        tree_.writeSource("flexcol", "old.conf", "server=licsrv9\nvendor=v\nlicense-file=/l\n");
    // Uses another license file than old.conf, as sources sharing one would be grouped into a
    // single entry.
    const std::string fresh =
        tree_.writeSource("flexcol", "fresh.conf", "server=licsrv1\nvendor=v\nlicense-file=/m\n");
    utimbuf times{1000000000, 1000000000};
    ASSERT_EQ(0, utime(old.c_str(), &times));
    // One day of expiry separates the two: old.conf is dated 2001 and fresh.conf was written just
    // now.
    tree_.writeConfiguration({collector("flexcol", "P1D")}, SETTINGS);

    EXPECT_EQ(0, patch().exitCode);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh));
    // The entry of the expired source was still written in this run.
    EXPECT_EQ(
        (std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;v", "auto_licsrv9;v"}),
        tolvaneNames());
}

TEST_F(BrackwenProgramTest, ASecondInstanceEndsAtOnceAndTouchesNothing) {
    tree_.writeScript("flexcol", sourceWriter(tree_, "flexcol"));
    tree_.writeConfiguration({collector("flexcol")}, SETTINGS);
    const std::string before = tree_.readComponent("tolvane.xml");
    {
        // The lock taken in this process must be looked for in the same run directory as the one
        // the started patcher uses, or the two would not see each other.
        VeltraTest::EnvGuard runDirectory("VELTRA_RUN_DIR", tree_.path("run"));
        Veltra::Monopoly running("Brackwen");
        ASSERT_TRUE(running.enforce());
        // 21 is the exit code while another instance holds the lock. The last run of the test,
        // after relax(), ends with 0 and so proves that nothing but the lock stood in the way.
        EXPECT_EQ(21, patch().exitCode);
        running.relax();
    }
    EXPECT_EQ(before, tree_.readComponent("tolvane.xml"));
    // The collector would have written this file, so the run ended before any collector started.
    // The missing debug log shows that it ended even before logging began.
    EXPECT_FALSE(fs::exists(tree_.sourceDir("flexcol") + "a.conf"));
    EXPECT_FALSE(fs::exists(tree_.path("log/BrackwenDebugLog.log")));
    EXPECT_EQ(0, patch().exitCode);
}

TEST_F(BrackwenProgramTest, OptionBangSkipsTheCollectors) {
    tree_.writeScript("flexcol", "touch " + quoted(tree_.path("collector-ran")) + "\n");
    // Put there by hand, since the collector does not run. Its entry below shows that "-!" skips
    // just the collectors and that loading and patching go on.
    tree_.writeSource("flexcol", "a.conf", "server=licsrv1\nvendor=v\nlicense-file=/l\n");
    tree_.writeConfiguration({collector("flexcol")}, SETTINGS);
    EXPECT_EQ(0, patch({"-!"}).exitCode);
    EXPECT_FALSE(fs::exists(tree_.path("collector-ran")));
    EXPECT_EQ((std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;v"}),
              tolvaneNames());
}
