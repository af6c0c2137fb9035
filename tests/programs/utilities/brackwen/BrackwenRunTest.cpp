// The pass of the patcher apart from the patching: collectors, loading and
// filtering sources, expiry, the configuration builder and the SimpleFlex test.
#include "libraries/platform/source/FileSystem.h"
#include "programs/collectors/license/LicenseInterface.h"
#include "programs/utilities/brackwen/RegularFile.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/ProcessRunner.h"
#include "shared/library/common/StringUtils.h"
#include "tests/programs/utilities/brackwen/BrackwenTree.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

using namespace BrackwenTest;
using Veltra::Brackwen;

namespace {

// Quoted because the result is pasted into the text of shell scripts, where a blank in the build
// path would otherwise split it.
std::string testchild() {
    return quoted(VeltraTest::toolPath("testchild"));
}

// Keeps the order in which getSources iterates, so comparing with a literal list checks the order
// as well as the selection. Directories and types are dropped; a test that needs them builds its
// own list.
std::vector<std::string> sourceNames(const Brackwen& brackwen) {
    std::vector<std::string> names;
    for (const Brackwen::Source& source : brackwen.getSources()) {
        names.push_back(fs::path(source.getPath()).filename().string());
    }
    return names;
}

// Replaces the clock of the date class for the object's lifetime.
class ClockGuard {
public:
    // setClock hands back the clock it replaces, which is kept for the destructor. The lambda
    // copies now, so time stands still at that second until the guard goes.
    explicit ClockGuard(long long now)
        : previous_(Veltra::DateTime::setClock([now] { return now; })) {}
    ~ClockGuard() { Veltra::DateTime::setClock(previous_); }

private:
    Veltra::DateTime::Clock previous_;
};

// Replaces the status-tool runner of the license layer for the object's lifetime.
class RunnerGuard {
public:
    // The result and the output are copied into the runner, but calls is held by reference: the
    // caller's vector must outlive the guard, so declare it first.
    RunnerGuard(int result, const std::string& output, std::vector<std::string>& calls)
        : previous_(Veltra::LicenseInterface::setStatusRunner(
              [result, output, &calls](const std::string&, const std::string&,
                                       const std::string& arguments, unsigned* exitCode,
                                       std::string& text, const Veltra::TimeSpan&,
                                       Veltra::LogSink*) {
                  // Just the argument string is recorded; the first two parameters are unnamed and
                  // play no part in the comparison.
                  calls.push_back(arguments);
                  *exitCode = 0;
                  // The text is filled in even when result stands for a failed start. Since the
                  // exit code is 0 as well, the return value is the one sign of failure a caller
                  // gets.
                  text = output;
                  return result;
              })) {}
    ~RunnerGuard() { Veltra::LicenseInterface::setStatusRunner(previous_); }

private:
    Veltra::LicenseInterface::StatusRunner previous_;
};

class BrackwenRunTest : public ::testing::Test {
protected:
    // The builder is started and not waited for, so this polls for up to 200 rounds of 25 ms,
    // about 5 seconds, before a process still running counts as a failure. It covers the fixture's
    // tree; trees that a test creates for its own cases are not looked at here.
    void TearDown() override { EXPECT_FALSE(tree_.processStaysInTree()); }

    // Declared before environment_, which reads its paths from it. Destruction runs the other way
    // round, so the environment is restored while the directory still exists.
    BrackwenTree tree_;
    BrackwenTree::Environment environment_{tree_};
};

} // namespace

// The script would leave the file "started" behind if it ran. With -! the run still reports
// success, and sources from earlier runs are loaded as usual.
TEST_F(BrackwenRunTest, OptionBangStartsNoCollector) {
    tree_.writeScript("flexcol", "touch " + quoted(tree_.path("started")) + "\n");
    tree_.writeSource("flexcol", "a.conf", "vendor=cadvend\n");
    tree_.writeConfiguration({collector("flexcol")});
    Brackwen brackwen;
    ASSERT_TRUE(tree_.init(brackwen, {"-!"}));
    EXPECT_TRUE(brackwen.runCollectors());
    EXPECT_TRUE(brackwen.loadSources());
    EXPECT_FALSE(fs::exists(tree_.path("started")));
    EXPECT_EQ((std::vector<std::string>{"a.conf"}), sourceNames(brackwen));
}

// The collector writes its file after a delay of 0.2 seconds. If runCollectors returned without
// waiting, loadSources would find an empty or missing directory and the last two checks would
// fail.
TEST_F(BrackwenRunTest, CollectorsAreWaitedForAndTheirSourcesLoaded) {
    tree_.writeScript("flexcol", "sleep 0.2\nprintf 'vendor=cadvend\\n' > " +
                                     quoted(tree_.sourceDir("flexcol") + "new.conf") + "\n");
    tree_.writeConfiguration({collector("flexcol")});
    Brackwen brackwen;
    ASSERT_TRUE(tree_.init(brackwen));
    EXPECT_TRUE(brackwen.runCollectors());
    EXPECT_TRUE(brackwen.loadSources());
    EXPECT_EQ((std::vector<std::string>{"new.conf"}), sourceNames(brackwen));
}

TEST_F(BrackwenRunTest, CollectorsStillRunningAtTheTimeOutAreStopped) {
    struct Case {
        const char* name;
        const char* timeout;
        const char* options;
    };
    // Each case expects the same outcome: a failed run, warning 21 for the collector that was
    // stopped, and warning 23 because no collector ended by itself. The last one adds
    // --ignore-term, so a polite request to end is not enough and the stop has to be enforced.
    const std::vector<Case> cases = {
        {"no wait round", "0", "--hang"},
        {"after a wait", "1", "--hang"},
        {"ignoring the close request", "1", "--ignore-term --hang"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrackwenTree tree;
        BrackwenTree::Environment environment(tree);
        // exec replaces the shell, so the hanging program is the very process that was started and
        // no shell is left in between. The pid file's path puts the tree's directory on the
        // command line, which is how processRunsInTree recognises the process.
        tree.writeScript("hanger", "exec " + testchild() + " " + c.options + " --pid-file " +
                                       quoted(tree.path("hanger.pid")) + "\n");
        tree.collectorTimeout = c.timeout;
        tree.writeConfiguration({collector("hanger")});
        {
            Brackwen brackwen;
            ASSERT_TRUE(tree.init(brackwen));
            EXPECT_FALSE(brackwen.runCollectors());
        }
        // Asks once, without the grace period of processStaysInTree: the collector must be gone by
        // the time the run is over.
        EXPECT_FALSE(tree.processRunsInTree());
        EXPECT_TRUE(tree.logged("WARNING", 21));
        EXPECT_TRUE(tree.logged("WARNING", 23));
    }
}

// Warning 21 concerns a collector that had to be stopped, warning 23 a run in which none ended
// properly. With one of two finished, the first is logged, the second is not, and the run counts
// as a success.
TEST_F(BrackwenRunTest, OneCollectorThatEndsIsEnoughWhenOthersHang) {
    tree_.writeCollector("quick");
    // The tree's root is passed just to appear on the command line, so that the check in TearDown
    // would notice this process if it survived.
    tree_.writeScript("hanger", "exec " + testchild() + " --hang " + quoted(tree_.root()) + "\n");
    // Long enough for the quick one to end even on a loaded machine.
    tree_.collectorTimeout = "5";
    tree_.writeConfiguration({collector("hanger"), collector("quick")});
    {
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen));
        EXPECT_TRUE(brackwen.runCollectors());
    }
    EXPECT_TRUE(tree_.logged("WARNING", 21));
    EXPECT_FALSE(tree_.logged("WARNING", 23));
}

TEST_F(BrackwenRunTest, ACollectorThatCannotStartIsReported) {
    tree_.writeCollector("broken");
    // The file stays in place but loses its execute bits, so the start itself fails, even for
    // root. That is a different path from a collector that starts and hangs.
    fs::permissions(tree_.path("bin/broken"), fs::perms::owner_read | fs::perms::owner_write);
    tree_.writeConfiguration({collector("broken")});
    {
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen));
        EXPECT_FALSE(brackwen.runCollectors());
    }
    EXPECT_TRUE(tree_.logged("ERROR", 20));
    // The sole collector did not end properly, so the summary warning follows the error about the
    // start.
    EXPECT_TRUE(tree_.logged("WARNING", 23));
}

TEST_F(BrackwenRunTest, SourcesAreFilteredByVendor) {
    struct Case {
        const char* name;
        // A line for the brackwen block, without its closing braces. The words FILTER and MISSING
        // in it are replaced by paths of the case's own tree, which are not known when the table
        // is built.
        std::string setting;
        std::string filter; // written to filter.rules when not empty
        std::vector<std::string> loaded;
    };
    // The vendors are CadVend, OTHER, none and abc for a.conf to d.conf. A source without a vendor
    // passes a list of names, but the rule vendor=* matches its empty vendor and drops c.conf. In
    // the list "x, abc" the second name is " abc" with its blank, so d.conf stays. Under "first
    // matching rule decides", b.conf meets the Include rule first and is kept although the second
    // rule matches it too; this also shows that the case of keyword and pattern does not matter.
    const std::vector<Case> cases = {
        {"no exclusion", "", "", {"a.conf", "b.conf", "c.conf", "d.conf"}},
        {"excluded daemons", "excludeDaemons (String) = \"cadvend,abc\"", "", {"b.conf", "c.conf"}},
        {"excluded daemons are lower-cased",
         "excludeDaemons (String) = \"CadVend\"",
         "",
         {"b.conf", "c.conf", "d.conf"}},
        {"a blank is part of the name",
         "excludeDaemons (String) = \"x, abc\"",
         "",
         {"a.conf", "b.conf", "c.conf", "d.conf"}},
        {"filter rules",
         "daemon-exclude-file (FileName) = \"FILTER\"",
         "exclude vendor=cad*\n",
         {"b.conf", "c.conf", "d.conf"}},
        {"first matching rule decides",
         "daemon-exclude-file (FileName) = \"FILTER\"",
         "Include vendor=OTH*\nexclude vendor=*\n",
         {"b.conf"}},
        {"unreadable filter includes all",
         "daemon-exclude-file (FileName) = \"MISSING\"",
         "",
         {"a.conf", "b.conf", "c.conf", "d.conf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrackwenTree tree;
        BrackwenTree::Environment environment(tree);
        tree.writeCollector("flexcol");
        tree.writeSource("flexcol", "a.conf", "vendor=CadVend\n");
        // The blanks around key and value must be trimmed before the filter sees the vendor, or
        // the pattern OTH* would not match.
        tree.writeSource("flexcol", "b.conf", "  vendor =  OTHER \n");
        tree.writeSource("flexcol", "c.conf", "server=27000@licsrv1\n");
        tree.writeSource("flexcol", "d.conf", "vendor=abc\n");
        std::string setting = c.setting;
        Veltra::StringUtils::replaceAll(setting, "FILTER", tree.path("filter.rules"));
        // Nothing writes missing.rules, so this case runs with a filter file that cannot be
        // opened.
        Veltra::StringUtils::replaceAll(setting, "MISSING", tree.path("missing.rules"));
        if (!c.filter.empty()) {
            tree.write(tree.path("filter.rules"), c.filter);
        }
        tree.writeConfiguration({collector("flexcol")},
                                setting.empty() ? "" : "    " + setting + " { }\n");
        Brackwen brackwen;
        // The collectors are left out with -!, as the sources written above are all that the
        // filter needs.
        ASSERT_TRUE(tree.init(brackwen, {"-!"}));
        brackwen.loadSources();
        EXPECT_EQ(c.loaded, sourceNames(brackwen));
    }
}

// The type is compared before the path: zeta is of type flex and comes before alpha of type lum.
// Within zeta the order is by byte, so A.CONF precedes b.conf, and its capitals show that the
// extension is matched in any case. A link to a regular file is loaded under its own name; a
// directory, a pipe, a device and a dangling link are passed over.
TEST_F(BrackwenRunTest, OnlyPlainConfFilesAreLoadedInTypeThenPathOrder) {
    tree_.writeCollector("zeta");
    tree_.writeCollector("alpha");
    tree_.writeCollector("empty");
    tree_.writeSource("zeta", "b.conf", "vendor=v\n");
    tree_.writeSource("zeta", "A.CONF", "vendor=v\n");
    tree_.writeSource("zeta", "notes.txt", "vendor=v\n");
    fs::create_directories(tree_.sourceDir("zeta") + "dir.conf");
    // Opening a named pipe without a writer would block for ever.
    ASSERT_EQ(0, mkfifo((tree_.sourceDir("zeta") + "pipe.conf").c_str(), 0600));
    // The target "gone" is never created, so the link exists but leads nowhere.
    fs::create_symlink(tree_.sourceDir("zeta") + "gone", tree_.sourceDir("zeta") + "dangling.conf");
    fs::create_symlink("/dev/null", tree_.sourceDir("zeta") + "device.conf");
    fs::create_symlink(tree_.sourceDir("zeta") + "b.conf", tree_.sourceDir("zeta") + "link.conf");
    tree_.writeSource("alpha", "c.conf", "vendor=v\n");
    fs::create_directories(tree_.sourceDir("empty"));
    // Still uses the program and source directory of alpha; the type alone changes, which moves
    // its source behind those of zeta.
    CollectorEntry lum = collector("alpha");
    lum.type = "lum";
    tree_.writeConfiguration({collector("zeta"), lum, collector("empty")});
    Brackwen brackwen;
    ASSERT_TRUE(tree_.init(brackwen, {"-!"}));
    EXPECT_TRUE(brackwen.loadSources());
    std::vector<std::string> loaded;
    for (const Brackwen::Source& source : brackwen.getSources()) {
        loaded.push_back(source.getType() + ":" + source.getPath());
    }
    EXPECT_EQ((std::vector<std::string>{"flex:" + tree_.sourceDir("zeta") + "A.CONF",
                                        "flex:" + tree_.sourceDir("zeta") + "b.conf",
                                        "flex:" + tree_.sourceDir("zeta") + "link.conf",
                                        "lum:" + tree_.sourceDir("alpha") + "c.conf"}),
              loaded);
    // Nor are they expired sources.
    for (const char* name : {"pipe.conf", "device.conf", "link.conf", "b.conf"}) {
        // This time lies in 2001, far beyond the default expiry of two days, so age alone would
        // not protect any of these files. Times are set through a link on its target.
        setModified(tree_.sourceDir("zeta") + name, 1000000000);
    }
    brackwen.deleteExpiredSources();
    EXPECT_TRUE(fs::is_fifo(tree_.sourceDir("zeta") + "pipe.conf"));
    EXPECT_TRUE(fs::is_symlink(tree_.sourceDir("zeta") + "device.conf"));
    // Shows that the expiry really ran; without this the two checks above would also pass if
    // nothing had been deleted.
    EXPECT_FALSE(fs::exists(tree_.sourceDir("zeta") + "b.conf"));
}

// The return value tells whether source files were found, not whether any were kept: a filter that
// drops them all still gives true with an empty list. Once the file itself is removed, the same
// object reports failure and warning 31.
TEST_F(BrackwenRunTest, WithoutAnySourceLoadingFails) {
    tree_.writeCollector("flexcol");
    tree_.writeSource("flexcol", "a.conf", "vendor=cadvend\n");
    tree_.writeConfiguration({collector("flexcol")},
                             "    excludeDaemons (String) = \"cadvend\" { }\n");
    {
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen, {"-!"}));
        EXPECT_TRUE(brackwen.loadSources());
        EXPECT_TRUE(brackwen.getSources().empty());
        fs::remove(tree_.sourceDir("flexcol") + "a.conf");
        EXPECT_FALSE(brackwen.loadSources());
    }
    EXPECT_TRUE(tree_.logged("WARNING", 31));
}

// A source that is gone, is no regular file (also one swapped in after the listing,
// which must not block) or cannot be read to its end is reported, and nothing of it
// is used.
TEST_F(BrackwenRunTest, UnusableSourceFilesAreReportedAndNothingOfThemIsUsed) {
    tree_.writeCollector("flexcol");
    tree_.writeConfiguration({collector("flexcol")});
    // A file with nothing wrong in it, so in its case the failing reader is the sole reason for
    // the error.
    const std::string whole = tree_.writeSource(
        "flexcol", "whole.conf", "server=27000@licsrv1\nvendor=cadvend\nlicense-file=/l\n");
    const std::string pipe = tree_.path("pipe.conf");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    struct Case {
        std::string path;
        // True puts in a reader that delivers all bytes and then reports an error, instead of
        // relying on a file that is really damaged.
        bool failingRead;
        const char* severity;
        int number;
        const char* fragment;
    };
    // Error 5 stands for a file that is not there, error 6 for one that exists but cannot be used,
    // with the reason after the path.
    const std::vector<Case> cases = {
        {tree_.path("nothing.conf"), false, "ERROR", 5, "nothing.conf"},
        {tree_.path("bin"), false, "ERROR", 6, "bin\": it is a directory"},
        {pipe, false, "ERROR", 6, "pipe.conf\": it is not a regular file"},
        {whole, true, "ERROR", 6,
         "whole.conf\": it could not be read to its end: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The reader gets the whole file, then fails.
        const Veltra::RegularFile::Reader previous = Veltra::RegularFile::setReader(
            c.failingRead ? Veltra::RegularFile::Reader([](int fd, std::string& bytes) {
                // The bytes include a complete vendor line. A loader that parsed them before
                // looking at the returned error would leave a source behind, which the check for
                // an empty list would catch.
                VeltraPlatform::FileSystem::readDescriptor(fd, bytes);
                return EIO;
            })
                          : Veltra::RegularFile::Reader());
        {
            Brackwen brackwen;
            ASSERT_TRUE(tree_.init(brackwen, {"-!"}));
            // Called directly with the path, since the listing done by loadSources would skip a
            // pipe or a directory before it came to be opened.
            brackwen.loadSource(c.path, "flex");
            EXPECT_TRUE(brackwen.getSources().empty());
        }
        Veltra::RegularFile::setReader(previous);
        EXPECT_TRUE(tree_.loggedWith(c.severity, c.number, c.fragment));
    }
}

TEST_F(BrackwenRunTest, ExpiredSourcesAreDeletedOnlyOnceTheirTimeHasPassed) {
    const long long modified = 1700000000;
    struct Case {
        const char* name;
        // An ISO 8601 duration as written to the configuration: P100S is 100 seconds, P0D zero
        // days.
        const char* expire; // empty: the default of two days
        long long now;
        long long fileTime;
        bool kept;
    };
    // A file goes once now is greater than its time plus the expiry, so equality keeps it:
    // 1700000000 + 100 against 1700000100 stays, one second more deletes. Two days are 172800
    // seconds. For P24855D the sum is 3847472000; wrapped to a signed 32-bit number it would be
    // negative and the file would go at once. Zero and negative spans would also put the limit in
    // the past, so they must be treated as no expiry.
    const std::vector<Case> cases = {
        {"modified + expiry equals now", "P100S", modified + 100, modified, true},
        {"one second later", "P100S", modified + 101, modified, false},
        {"default of two days", "", modified + 172800, modified, true},
        {"default of two days, passed", "", modified + 172801, modified, false},
        {"zero never expires", "P0D", 2000000000, modified, true},
        // 1700000000 + 2147472000 does not fit in 32 bits.
        {"a long expiry does not wrap", "P24855D", 2000000000, modified, true},
        {"a negative expiry keeps the files", "P-1D", 2000000000, modified, true},
        {"unknown modification time", "P100S", 2000000000, 0, true},
        // Too large for a time span: meant as "keep for ever".
        {"beyond the time-span range", "P30000D", 2000000000, modified, true},
        {"unreadable", "30 days", 2000000000, modified, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrackwenTree tree;
        BrackwenTree::Environment environment(tree);
        tree.writeCollector("flexcol");
        const std::string source = tree.writeSource("flexcol", "a.conf", "vendor=v\n");
        // Just as old as the source but without the .conf extension, so it has to survive in every
        // case.
        const std::string other = tree.writeSource("flexcol", "keep.txt", "");
        setModified(source, c.fileTime);
        setModified(other, c.fileTime);
        tree.writeConfiguration({collector("flexcol", c.expire)});
        {
            Brackwen brackwen;
            ASSERT_TRUE(tree.init(brackwen, {"-!"}));
            // Set after init, so the fixed time applies to the deletion alone.
            ClockGuard clock(c.now);
            brackwen.deleteExpiredSources();
        }
        EXPECT_EQ(c.kept, fs::exists(source));
        EXPECT_TRUE(fs::exists(other));
        // A modification time of 0 is taken as unknown: the file is kept and warning 26 tells of
        // it, in that case and no other.
        EXPECT_EQ(c.fileTime == 0, tree.logged("WARNING", 26));
        // Text that is no duration gives warning 32, whereas P30000D, well formed but too large,
        // is accepted silently.
        EXPECT_EQ(std::string(c.expire) == "30 days", tree.logged("WARNING", 32));
    }
}

TEST_F(BrackwenRunTest, TheBuilderIsStartedWithTheQuotedPathOfItsConfiguration) {
    tree_.writeCollector("flexcol");
    tree_.writeConfiguration({collector("flexcol")});
    Brackwen brackwen;
    ASSERT_TRUE(tree_.init(brackwen));
    EXPECT_TRUE(brackwen.runWrenfold());
    EXPECT_EQ(tree_.path("conf") + "/Wrenfold-la-auto.conf\n", tree_.wrenfoldArguments());
}

TEST_F(BrackwenRunTest, ABuilderThatCannotStartFailsTheRun) {
    tree_.writeCollector("flexcol");
    tree_.writeConfiguration({collector("flexcol")},
                             "    wrenfold (FileName) = " + quoted(tree_.path("bin/nothing")) +
                                 " { }\n");
    {
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen, {"-!"}));
        EXPECT_FALSE(brackwen.runWrenfold());
    }
    EXPECT_TRUE(tree_.logged("ERROR", 29));
}

TEST_F(BrackwenRunTest, SimpleFlexByNameOrByComparingFeatures) {
    // The status tool's answer with one feature in use; the word FEATURE is replaced by the name
    // from each case.
    const std::string status = "Flexible License Manager status on Mon 3/2/2020 09:30\n\n"
                               "Vendor daemon status (on licsrv1):\n\n"
                               "   cadvend: UP v11.16.2\n\n"
                               "Feature usage info:\n\n"
                               "Users of FEATURE:  (Total of 10 licenses issued;  Total of 0 "
                               "licenses in use)\n\n";
    const std::string license = tree_.path("licenses/design.lic");
    // Defines one feature, solver, so a status that lists "other" names something this file does
    // not have.
    tree_.write(license, "SERVER licsrv1 0050569A0001 27000\nVENDOR cadvend\n"
                         "INCREMENT solver cadvend 1.0 permanent 10 SIGN=1111\n");
    struct Case {
        const char* name;
        bool fullCheck;
        std::string licenseFile;
        int runResult;
        const char* feature;
        bool simple;
        // The argument strings the status tool is expected to get, in order; empty means that it
        // must not be started.
        std::vector<std::string> calls;
    };
    const std::string argumentsOf = "lmstat -c \"" + license + "\"";
    const std::string missing = tree_.path("licenses/missing.lic");
    // A file name ending in service.txt, in either case, settles the answer without the status
    // tool. Otherwise the full check must be on, and the answer is true when the status lists a
    // feature that the license file lacks. For the unreadable file -a is added to the arguments,
    // and "other" counts as missing. When the tool cannot start the answer is false, although the
    // text still names "other".
    const std::vector<Case> cases = {
        {"service.txt in capitals", false, "/licenses/PRODUCT_SERVICE.TXT", 0, "solver", true, {}},
        {"service.txt needs no status tool", true, "/licenses/service.txt", 0, "solver", true, {}},
        {"other names without the full check", false, license, 0, "other", false, {}},
        {"every feature is in the license file", true, license, 0, "solver", false, {argumentsOf}},
        {"a feature missing from the license file", true, license, 0, "other", true, {argumentsOf}},
        {"unreadable license file lists all features",
         true,
         missing,
         0,
         "other",
         true,
         {"lmstat -c \"" + missing + "\" -a"}},
        {"the status tool failed",
         true,
         license,
         Veltra::RUN_CANNOT_START,
         "other",
         false,
         {argumentsOf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one tree, so the configuration is written anew each time to switch the
        // full check on or off.
        tree_.writeCollector("flexcol");
        tree_.writeConfiguration({collector("flexcol")},
                                 c.fullCheck ? "    full-simple-flex-check (Bool) = \"true\" { }\n"
                                             : "");
        Brackwen brackwen;
        ASSERT_TRUE(tree_.init(brackwen));
        std::string text = status;
        Veltra::StringUtils::replaceAll(text, "FEATURE", c.feature);
        std::vector<std::string> calls;
        RunnerGuard runner(c.runResult, text, calls);
        // The tool path is a name in bin/ where no such file is created; the runner set above
        // answers in its place.
        EXPECT_EQ(c.simple, brackwen.isSimpleFlex(c.licenseFile, tree_.path("bin/lmutil")));
        EXPECT_EQ(c.calls, calls);
    }
}
