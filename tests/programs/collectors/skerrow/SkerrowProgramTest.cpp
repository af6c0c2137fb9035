// End to end: the built poller in a suite tree of its own, with the stand-in
// command runner and status tool.
#include "tests/programs/collectors/skerrow/PollerTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using namespace SkerrowTest;

namespace {

// Ends with one line feed; the tests add a second one, because they compare the whole error stream
// and not just a part of it.
const char* const USAGE_TEXT =
    "Skerrow usage\n\nSkerrow [-c <configuration file>] <FlexLM log file>\n";

// Gives a braced list of expected lines a type EXPECT_EQ can take.
using Lines = std::vector<std::string>;

// googletest builds a new fixture for each test, so no test sees another's tree. The cases inside
// one test do share the tree: they remove the data directory, and the debug log where they search
// it, before each poll, or a result of the case before would count for the next.
class SkerrowProgramTest : public ::testing::Test {
protected:
    // Whatever a test did, the poller leaves no runner output file and no process,
    // and every message it logged has all its parameters.
    void TearDown() override {
        EXPECT_EQ(std::vector<std::string>(), tree_.temporaryFiles());
        EXPECT_FALSE(tree_.processRunsInTree());
        EXPECT_EQ(std::string::npos, tree_.debugLog().find("<??"
                                                           "?>"));
    }

    // One whole pass over the configured sources. The exit code tells whether the configuration
    // was accepted: a source that fails still leaves it at 0, so tests of failing sources look at
    // the data files and the debug log instead.
    ProgramRun poll(const std::map<std::string, std::string>& environment = {}) {
        return tree_.run({"-c", tree_.configurationPath()}, environment);
    }

    PollerTree tree_;
};

TEST_F(SkerrowProgramTest, ANewFileGetsTheWholeHeaderAndALaterPollAppendsToIt) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});

    // Two polls write one file unless an hour began between them: then try again.
    for (int attempt = 0; attempt < 2 && tree_.dataFiles().size() != 1; ++attempt) {
        // Files of a first attempt that ran across the hour must go, or the second attempt would
        // find them and never come down to one file.
        std::filesystem::remove_all(tree_.path("data"));
        ASSERT_EQ(0, poll().exitCode);
        ASSERT_EQ(0, poll().exitCode);
    }
    ASSERT_EQ(1u, tree_.dataFiles().size());
    const std::string name = tree_.dataFiles().front();
    const std::vector<DataBlock> blocks = sealedBlocks(tree_, name);
    ASSERT_EQ(2u, blocks.size());

    const DataBlock& first = blocks[0];
    // The expected file name is worked out from the time the block itself states, not from the
    // test's clock, which may already be in the next hour.
    const int time = std::stoi(valueOf(first, "Time"));
    EXPECT_EQ(dataFileName("Design_cadvend", "design", time), name);
    const std::vector<std::string> header(first.lines.begin(), first.lines.begin() + 13);
    EXPECT_EQ(
        Lines({"LogVersion=4", "Type=flex", "Time=" + std::to_string(time), "TZ=+00:00",
               "Product=Design_cadvend", "Server=licsrv1", "Client.Hostname=pollhost", header[7],
               header[8], header[9], header[10], "Vendor=cadvend", "CustomerID=Orbis_Works"}),
        header);
    EXPECT_EQ(0u, header[7].rfind("Client.Domain=", 0));
    EXPECT_EQ(0u, header[8].rfind("Client.OS=", 0));
    EXPECT_EQ(0u, header[9].rfind("Client.Arch=", 0));
    EXPECT_EQ(0u, header[10].rfind("Client.IP=", 0));
    EXPECT_EQ("Start=" + std::to_string(time), first.lines[13]);
    EXPECT_EQ(0u, first.lines[14].rfind("End=", 0));
    // Start and End have whole seconds, so a quick poll may well give the same value for both.
    EXPECT_GE(std::stoi(valueOf(first, "End")), time);

    // An appended block has no header of its own: an empty line sets it off from the block before,
    // and Start= follows at once.
    const DataBlock& second = blocks[1];
    ASSERT_GE(second.lines.size(), 3u);
    EXPECT_EQ("", second.lines[0]);
    EXPECT_EQ(0u, second.lines[1].rfind("Start=", 0));
    EXPECT_EQ(0u, second.lines[2].rfind("End=", 0));
    // Both polls read the same status text, so a difference here would come from appending to an
    // existing file.
    EXPECT_EQ(section(first, "FEATURES:"), section(second, "FEATURES:"));
    EXPECT_EQ(section(first, "USAGE:"), section(second, "USAGE:"));
}

// One FEATURES line per feature and vendor, one USAGE line per checkout or queue
// entry, none for a feature nobody uses.
TEST_F(SkerrowProgramTest, FeaturesAreListedOnceAndUnusedFeaturesHaveNoUsage) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    ASSERT_EQ(0, poll().exitCode);

    ASSERT_EQ(1u, tree_.dataFiles().size());
    const std::vector<DataBlock> blocks = sealedBlocks(tree_, tree_.dataFiles().front());
    ASSERT_EQ(1u, blocks.size());
    // The fields are feature, version, vendor, number of licenses and ppu. mesher is listed
    // although nobody uses it, and must then be absent from the usage lines below.
    EXPECT_EQ(
        Lines({"mesher:1.5:cadvend:5:0", "solver:2.0:cadvend:10:3", "viewer:1.0:cadvend:4:0"}),
        section(blocks[0], "FEATURES:"));
    // The fifth field is what the user holds and the eighth what the user waits for: carol holds 4
    // viewer licenses, while dave holds 0 and is queued for 1. alice, bob and erin have 1, 2 and 1
    // of the 10 solver licenses, each on a line of their own.
    EXPECT_EQ(
        Lines({"solver:2.0:cadvend:10:1:alice:ws01:0:3", "solver:2.0:cadvend:10:2:bob:ws02:0:3",
               "solver:2.0:cadvend:10:1:erin:ws05:0:3", "viewer:1.0:cadvend:4:4:carol:ws03:0:0",
               "viewer:1.0:cadvend:4:0:dave:ws04:1:0"}),
        section(blocks[0], "USAGE:"));
    EXPECT_EQ("@END", blocks[0].lines.back());
}

// The version is the one the written block must have, whether it came from an option, from the
// environment or from both at once.
struct VersionCase {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    int version;
};

TEST_F(SkerrowProgramTest, TheLogVersionSelectsTheDialect) {
    const std::string license = tree_.addLicense("design", "design.status");
    // The last case sets both sources to different values, 3 and 1, so that the result shows which
    // one wins.
    const std::vector<VersionCase> cases = {
        {"v1", {"-v", "1"}, {}, 1},
        {"v2", {"-v", "2"}, {}, 2},
        {"v3", {"-v", "3"}, {}, 3},
        {"v4", {"-v", "4"}, {}, 4},
        {"environment", {}, {{"vuderazerizore_logversion", "2"}}, 2},
        {"option over environment", {"-v", "3"}, {{"vuderazerizore_logversion", "1"}}, 3},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree_.path("data"));
        tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
        std::vector<std::string> arguments = {"-c", tree_.configurationPath()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ASSERT_EQ(0, tree_.run(arguments, c.environment).exitCode);
        ASSERT_EQ(1u, tree_.dataFiles().size());
        const std::string content = tree_.dataFile(tree_.dataFiles().front());
        // Blocks of version 1 carry no seal, so the splitter is told not to expect one; with the
        // other setting it would look for a line that is not there.
        const std::vector<DataBlock> blocks = splitBlocks(content, c.version > 1);
        ASSERT_EQ(1u, blocks.size());
        const DataBlock& block = blocks[0];
        // Comparing two booleans checks both directions: the line must be there from its version
        // on and must be absent below it. For version 2 this means a LogVersion line and a seal,
        // but no customer, no ppu fields and no client lines.
        EXPECT_EQ(c.version > 1, hasLine(block, "LogVersion=" + std::to_string(c.version)));
        EXPECT_EQ(c.version > 1, content.find("C2(S2):") != std::string::npos);
        if (c.version > 1) {
            // The seal is worked out again from the lines of the block, so a line changed after
            // sealing would show up here.
            EXPECT_EQ(expectedSeal(block.lines), block.seal);
        }
        EXPECT_EQ(c.version > 2, hasLine(block, "CustomerID=Orbis_Works"));
        EXPECT_EQ(c.version > 3, hasLine(block, "Client.Hostname=pollhost"));
        EXPECT_EQ(c.version > 3, hasLineStarting(block, "Client.IP="));
        // The ppu is the last field of both kinds of row and comes with version 3:
        // "solver:2.0:cadvend:10" gains ":3" in the feature row, and bob's usage row gains the
        // same ending.
        EXPECT_TRUE(
            hasLine(block, c.version > 2 ? "solver:2.0:cadvend:10:3" : "solver:2.0:cadvend:10"));
        EXPECT_TRUE(hasLine(block, c.version > 2 ? "solver:2.0:cadvend:10:2:bob:ws02:0:3"
                                                 : "solver:2.0:cadvend:10:2:bob:ws02:0"));
    }
}

// Exit code and polled are separate because a source switched off is no error: "false" gives exit
// code 0 and no data file, while "yes" gives exit code 1.
struct ActiveCase {
    const char* name;
    const char* value; // nullptr: the setting is absent
    int exitCode;
    bool polled;
};

TEST_F(SkerrowProgramTest, TheActiveSettingSkipsOrStopsConfiguration) {
    const std::string license = tree_.addLicense("design", "design.status");
    const std::vector<ActiveCase> cases = {
        {"absent", nullptr, 0, true},
        {"true", "true", 0, true},
        {"false", "false", 0, false},
        {"not a boolean", "yes", 1, false},
    };
    for (const ActiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree_.path("data"));
        // The log is searched after the poll, so text from an earlier case must not be left in it.
        std::filesystem::remove(tree_.path("log/SkerrowDebugLog.log"));
        SourceEntry source = PollerTree::licenseSource("design", license);
        // The setting is left out altogether for nullptr, which is how the default is tested:
        // without it the source is polled.
        if (c.value != nullptr) {
            source.settings.push_back({"active", "Bool", c.value});
        }
        tree_.writeConfiguration({source});
        const ProgramRun run = poll();
        EXPECT_EQ(c.exitCode, run.exitCode);
        EXPECT_EQ(c.polled ? 1u : 0u, tree_.dataFiles().size());
        if (c.exitCode != 0) {
            EXPECT_EQ(std::string("Unable to configure.\n") + USAGE_TEXT + "\n", run.err);
            EXPECT_NE(std::string::npos, tree_.debugLog().find("(22.26.12)"));
            // The message names the full path of the setting, source name included, so that the
            // faulty entry can be found among several sources.
            EXPECT_NE(std::string::npos, tree_.debugLog().find("skerrow.sources.design.active"));
        }
    }
}

TEST_F(SkerrowProgramTest, OnlyTheLicenseFilesThatExistArePolled) {
    const std::string first = tree_.addLicense("design", "design.status");
    const std::string second = tree_.addLicense("second", "design.status");
    const std::string missing = tree_.path("licenses/missing.lic");
    // One setting can name several files, parted by semicolons. The missing file stands first,
    // which shows that the search does not stop at it; the two others are kept in their order and
    // polled together, into a single data file.
    SourceEntry source = PollerTree::licenseSource("design", missing + ";" + first + ";" + second);
    tree_.writeConfiguration({source});

    ASSERT_EQ(0, poll().exitCode);
    EXPECT_EQ(1u, tree_.dataFiles().size());
    EXPECT_NE(std::string::npos,
              tree_.debugLog().find("Running with license file: \"" + first + ";" + second + "\""));
}

// The logged text is what tells the cases apart: the server that was used, or the message given
// when there is neither a license file nor a server.
struct LicenseCase {
    const char* name;
    bool withServer;
    bool polled;
    const char* logged;
};

TEST_F(SkerrowProgramTest, WithoutLicenseFilesTheLicenseServerIsPolled) {
    tree_.addServer("27000@licsrv1", "design.status");
    const std::vector<LicenseCase> cases = {
        {"server", true, true, "Using lm server info \"27000@licsrv1\""},
        {"neither", false, false, "(22.26.12)"},
    };
    for (const LicenseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree_.path("data"));
        std::filesystem::remove(tree_.path("log/SkerrowDebugLog.log"));
        // This license file does not exist, so the poller has to turn to the server setting, if
        // the case has one.
        SourceEntry source = PollerTree::licenseSource("design", tree_.path("licenses/none.lic"));
        if (c.withServer) {
            source.settings.push_back({"lmserver", "String", "27000@licsrv1"});
        }
        tree_.writeConfiguration({source});
        EXPECT_EQ(0, poll().exitCode);
        EXPECT_EQ(c.polled ? 1u : 0u, tree_.dataFiles().size());
        EXPECT_NE(std::string::npos, tree_.debugLog().find(c.logged));
        // In these tests (22.26.02) goes with a source that failed, so it must appear exactly when
        // no data file was written.
        EXPECT_EQ(!c.polled, tree_.debugLog().find("(22.26.02)") != std::string::npos);
    }
}

TEST_F(SkerrowProgramTest, OnlyATokenBasedSourceKeysCheckoutsByToken) {
    // Both sources read the same license and status text and differ in the token setting alone, so
    // any difference between their blocks comes from it.
    const std::string license = tree_.addLicense("design", "design.status");
    SourceEntry tokens = PollerTree::licenseSource("tokens", license);
    tokens.settings.push_back({"token-based", "Bool", "true"});
    const SourceEntry plain = PollerTree::licenseSource("plain", license);
    tree_.writeConfiguration({tokens, plain});
    ASSERT_EQ(0, poll().exitCode);

    ASSERT_EQ(2u, tree_.dataFiles().size());
    for (const std::string& name : tree_.dataFiles()) {
        // The product name is the same for both sources, so the source name within the file name
        // is what tells the two files apart.
        const bool tokenBased = name.find("-tokens-") != std::string::npos;
        SCOPED_TRACE(name);
        const std::vector<DataBlock> blocks = sealedBlocks(tree_, name);
        ASSERT_EQ(1u, blocks.size());
        EXPECT_EQ(tokenBased, hasLineStarting(blocks[0], "solver_token:"));
        // erin's checkout is the probe: the plain source lists it under solver, and the
        // token-based one must not.
        EXPECT_EQ(!tokenBased, hasLine(blocks[0], "solver:2.0:cadvend:10:1:erin:ws05:0:3"));
    }
}

TEST_F(SkerrowProgramTest, ExcludedFeaturesAreLeftOut) {
    const std::string license = tree_.addLicense("design", "design.status");
    const std::string rules = tree_.path("conf/skerrow.incexc");
    // The viewer rule names the server and the mesher rules use a wildcard for it. Of these rules
    // the viewer one alone takes a feature away: neither the mesher line without a keyword nor the
    // one with "include" does so.
    tree_.write(rules,
                "# features not counted\nlicsrv1:viewer exclude\n*:mesher\n*:mesher include\n");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)}, {},
                             "    include_exclude (FileName) = \"" + rules + "\" { }\n");
    ASSERT_EQ(0, poll().exitCode);

    ASSERT_EQ(1u, tree_.dataFiles().size());
    const std::vector<DataBlock> blocks = sealedBlocks(tree_, tree_.dataFiles().front());
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(Lines({"mesher:1.5:cadvend:5:0", "solver:2.0:cadvend:10:3"}),
              section(blocks[0], "FEATURES:"));
    // carol's and dave's viewer rows must go together with the feature; mesher has no usage in
    // this status text, so only solver rows can be left.
    for (const std::string& line : section(blocks[0], "USAGE:")) {
        EXPECT_EQ(0u, line.rfind("solver:", 0)) << line;
    }
    EXPECT_NE(std::string::npos, tree_.debugLog().find("Excluded feature \"viewer\""));
}

// Changes the first occurrence only. A text that is not found fails the test, since otherwise the
// status text would stay as it was and the checks after it would prove nothing. The function
// returns void because ASSERT_NE needs that, and the assertion leaves just this function, not the
// test that called it.
void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const std::string::size_type at = text.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    text.replace(at, from.size(), to);
}

// Names in a status text are whatever the clients and the server reported: written
// with ':' and control bytes as '_', every row keeps its fields, no reader sees a
// forged row, and the seal holds. The include/exclude rules see the names as reported.
TEST_F(SkerrowProgramTest, ReportedNamesNeverAddFieldsOrRows) {
    const std::string license = tree_.addLicense("design", "design.status");
    std::string status = VeltraTest::readFile(license + ".status");
    // The literal is split after the control byte because a hex escape takes in all hex digits
    // that follow: "\x1a01" would be read as one escape. The same holds for "\x01" before "ewer",
    // as 'e' is a hex digit.
    replaceOnce(status, "alice ws01",
                "ev:il ws\x1a"
                "01");
    // To a reader that ends lines at a carriage return, the text behind it would be a usage row of
    // its own with nine fields.
    replaceOnce(status, "bob ws02", "x\rFAKE:5.2:simvend:8:9:root:h:0:0 ws02");
    replaceOnce(status, "Users of viewer:",
                "Users of vi\x01"
                "ewer:");
    replaceOnce(status, "\"viewer\" v1.0",
                "\"vi\x01"
                "ewer\" v1.0");
    tree_.write(license + ".status", status);
    const std::string rules = tree_.path("conf/skerrow.incexc");
    // The rule uses the name as it is written to the data file. The reported name has a control
    // byte in place of the '_', so the rule must not match, and the feature is still expected in
    // the block below.
    tree_.write(rules, "*:vi_ewer exclude\n");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)}, {},
                             "    include_exclude (FileName) = \"" + rules + "\" { }\n");
    ASSERT_EQ(0, poll().exitCode);

    ASSERT_EQ(1u, tree_.dataFiles().size());
    const std::string content = tree_.dataFile(tree_.dataFiles().front());
    // The whole file is searched, header included, before any line of it is taken apart.
    EXPECT_EQ(std::string::npos, content.find_first_of("\r\x01\x1a"));
    const std::vector<DataBlock> blocks = sealedBlocks(tree_, tree_.dataFiles().front());
    ASSERT_EQ(1u, blocks.size());
    for (const std::string& line : section(blocks[0], "FEATURES:")) {
        // Five fields have four colons between them, and the nine fields of a usage row have
        // eight. A colon that survived in a name, such as the one in "ev:il", would raise the
        // count.
        EXPECT_EQ(4, std::count(line.begin(), line.end(), ':')) << line;
    }
    const std::vector<std::string> usage = section(blocks[0], "USAGE:");
    for (const std::string& line : usage) {
        EXPECT_EQ(8, std::count(line.begin(), line.end(), ':')) << line;
    }
    EXPECT_TRUE(hasLine(blocks[0], "solver:2.0:cadvend:10:1:ev_il:ws_01:0:3"))
        << ::testing::PrintToString(usage);
    EXPECT_TRUE(
        hasLine(blocks[0], "solver:2.0:cadvend:10:2:x_FAKE_5.2_simvend_8_9_root_h_0_0:ws02:0:3"))
        << ::testing::PrintToString(usage);
    EXPECT_TRUE(hasLineStarting(blocks[0], "vi_ewer:"))
        << ::testing::PrintToString(section(blocks[0], "FEATURES:"));
}

TEST_F(SkerrowProgramTest, WithoutAConfigurationFileThePollerStopsWithTheUsageText) {
    const ProgramRun run = tree_.run({"-c", tree_.path("conf/missing.conf")});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(std::string("Unable to configure.\n") + USAGE_TEXT + "\n", run.err);
    const std::string log = tree_.debugLog();
    EXPECT_NE(std::string::npos, log.find("FATAL"));
    // Without a file no setting has a value, and the temp directory is the key that the log must
    // name.
    EXPECT_NE(std::string::npos, log.find("skerrow.temp-dir"));
    EXPECT_TRUE(tree_.dataFiles().empty());
}

// The complaint is empty for keys that have no line of their own on the error stream; their name
// is found in the debug log alone.
struct KeyCase {
    std::string key;
    const char* complaint; // the line on the error stream before "Unable to configure."
};

TEST_F(SkerrowProgramTest, EachRequiredKeyThatIsMissingIsNamed) {
    const std::string license = tree_.addLicense("design", "design.status");
    const std::vector<KeyCase> cases = {
        {"skerrow.temp-dir", ""},
        {"skerrow.working-dir", ""},
        {"skerrow.collect.status-command", "Unable to get status command from configuration\n"},
        {"skerrow.sources", ""},
        {"skerrow.sources.design.product-name", ""},
        {"skerrow.sources.design.license-file", ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        std::filesystem::remove(tree_.path("log/SkerrowDebugLog.log"));
        // The second argument lists the keys to leave out. Each case drops one key from a
        // configuration that is otherwise complete, so the failure can only come from that key.
        tree_.writeConfiguration({PollerTree::licenseSource("design", license)}, {c.key});
        const ProgramRun run = poll();
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ(std::string(c.complaint) + "Unable to configure.\n" + USAGE_TEXT + "\n", run.err);
        EXPECT_NE(std::string::npos,
                  tree_.debugLog().find("The configuration key \"" + c.key + "\" is missing."));
    }
}

// The key is the full path used for leaving the setting out, and the entry is the short name under
// which it is written again with a bad value.
struct DirectoryCase {
    std::string key;
    std::string entry;
    const char* complaint;
};

TEST_F(SkerrowProgramTest, ADirectoryThatCannotBeMadeStopsConfiguration) {
    const std::string license = tree_.addLicense("design", "design.status");
    // Missing permissions would not stop a poller that runs as root, but no user can make a
    // directory below a regular file. The test therefore gives the same result for every user.
    const std::string blocker = tree_.path("conf/skerrow.conf");
    const std::vector<DirectoryCase> cases = {
        {"skerrow.temp-dir", "temp-dir", "Temp directory not accessible.\n"},
        {"skerrow.working-dir", "working-dir", "Working directory not accessible.\n"},
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.key);
        std::filesystem::remove(tree_.path("log/SkerrowDebugLog.log"));
        // Below a regular file: the directory can never be made.
        tree_.writeConfiguration({PollerTree::licenseSource("design", license)}, {c.key},
                                 "    " + c.entry + " (DirName) = \"" + blocker + "/sub\" { }\n");
        const ProgramRun run = poll();
        EXPECT_EQ(1, run.exitCode);
        EXPECT_EQ(std::string(c.complaint) + "Unable to configure.\n" + USAGE_TEXT + "\n", run.err);
        EXPECT_NE(std::string::npos, tree_.debugLog().find("(22.26.09)"));
    }
}

// The two paths are relative to the tree. A path to bin/none stands for a command that is
// configured but does not exist.
struct CommandCase {
    const char* name;
    const char* specific; // the source's own status command; nullptr: none
    const char* global;
    bool polled;
    const char* logged;
};

TEST_F(SkerrowProgramTest, ASourceUsesItsOwnStatusCommandWhenItExists) {
    const std::string license = tree_.addLicense("design", "design.status");
    // The first two cases swap the existing tool and the missing one between the source and the
    // global setting. A missing command of the source's own is thus no failure while the global
    // one exists.
    const std::vector<CommandCase> cases = {
        {"own command", "bin/lmutil", "bin/none", true, "Using specific status command executable"},
        {"own command missing", "bin/none", "bin/lmutil", true, "Poll completed."},
        {"no command at all", nullptr, "bin/none", false, "(22.26.13)"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree_.path("data"));
        std::filesystem::remove(tree_.path("log/SkerrowDebugLog.log"));
        SourceEntry source = PollerTree::licenseSource("design", license);
        if (c.specific != nullptr) {
            source.settings.push_back({"status-command", "FileName", tree_.path(c.specific)});
        }
        // The global command is left out of the usual configuration and written again through the
        // extra text, as two entries for one key would leave it open which of them is tested.
        tree_.writeConfiguration({source}, {"skerrow.collect.status-command"},
                                 "    collect () = \"\" { status-command (FileName) = \"" +
                                     tree_.path(c.global) + "\" { } }\n");
        EXPECT_EQ(0, poll().exitCode);
        EXPECT_EQ(c.polled ? 1u : 0u, tree_.dataFiles().size());
        EXPECT_NE(std::string::npos, tree_.debugLog().find(c.logged));
    }
}

TEST_F(SkerrowProgramTest, ADataFileThatCannotBeOpenedFailsItsSourceOnly) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("blocked", license),
                              PollerTree::licenseSource("design", license)});
    // Directories in the place of the blocked source's data file, this hour and the next.
    const int now = static_cast<int>(std::time(nullptr));
    // The hour is part of the file name, and the poll may start after the hour has turned. Opening
    // a directory for writing fails for root as well, so the block holds for every user.
    for (int seconds : {now, now + 3600}) {
        std::filesystem::create_directories(
            tree_.path("data/" + dataFileName("Design_cadvend", "blocked", seconds)));
    }
    const ProgramRun run = poll();
    EXPECT_EQ(0, run.exitCode);
    // The message is checked by its beginning and its end, because the part of the file name
    // between them depends on the hour of the poll.
    EXPECT_EQ(0u, run.err.rfind("Failed to open output file \"" +
                                    tree_.path("data/flex-Design_cadvend-blocked-"),
                                0))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find(".data\".\n")) << run.err;
    std::vector<std::string> written;
    for (const std::string& name : tree_.dataFiles()) {
        // The directories planted above have names like data files and turn up in the list as
        // well, so only regular files count as written.
        if (std::filesystem::is_regular_file(tree_.path("data/" + name))) {
            written.push_back(name);
        }
    }
    ASSERT_EQ(1u, written.size());
    EXPECT_NE(std::string::npos, written.front().find("-design-"));
    const std::string log = tree_.debugLog();
    EXPECT_NE(std::string::npos, log.find("FATAL    "));
    EXPECT_NE(std::string::npos, log.find("(22.26.08)"));
    EXPECT_NE(std::string::npos, log.find("(22.26.02)"));
}

// Customer is the expected CustomerID value, and empty where the increments of the license file
// are not taken into account.
struct VendorCase {
    const char* name;
    const char* dummyVendors; // nullptr: not configured
    const char* solverFeature;
    const char* customer;
};

// A vendor daemon that the license file does not declare takes its increments'
// version, ppu and customer only when it is configured as a dummy vendor; without
// them the status text's version stands.
TEST_F(SkerrowProgramTest, DummyVendorsStandInForUndeclaredVendors) {
    // A fixture without this line makes find return npos, and erase then throws std::out_of_range.
    // The test fails in that case instead of running on with a vendor that is still declared.
    std::string text = VeltraTest::readFile(VeltraTest::fixturePath("skerrow/design.lic"));
    text.erase(text.find("VENDOR cadvend\n"), std::string("VENDOR cadvend\n").size());
    const std::string license = tree_.addLicense("undeclared", "design.status");
    tree_.write(license, text);
    // Without the dummy vendor the row has the status text's version "2" and a ppu of 0. With it
    // the license file supplies "2.0" and 3. The last case has blanks around the name, which must
    // be trimmed for cadvend to match.
    const std::vector<VendorCase> cases = {
        {"none", nullptr, "solver:2:cadvend:10:0", ""},
        {"the vendor", "cadvend", "solver:2.0:cadvend:10:3", "Orbis_Works"},
        {"among others, with blanks", "simvend, cadvend ,other", "solver:2.0:cadvend:10:3",
         "Orbis_Works"},
    };
    for (const VendorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree_.path("data"));
        const std::string extra =
            c.dummyVendors == nullptr
                ? std::string()
                : std::string("    dummy-vendor (String) = \"") + c.dummyVendors + "\" { }\n";
        tree_.writeConfiguration({PollerTree::licenseSource("design", license)}, {}, extra);
        ASSERT_EQ(0, poll().exitCode);
        ASSERT_EQ(1u, tree_.dataFiles().size());
        const std::vector<DataBlock> blocks = sealedBlocks(tree_, tree_.dataFiles().front());
        ASSERT_EQ(1u, blocks.size());
        EXPECT_TRUE(hasLine(blocks[0], c.solverFeature))
            << ::testing::PrintToString(section(blocks[0], "FEATURES:"));
        EXPECT_EQ(c.customer, valueOf(blocks[0], "CustomerID"));
    }
}

TEST_F(SkerrowProgramTest, AnUnreadableIncludeExcludeFileLeavesThePollWithoutRules) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)}, {},
                             "    include_exclude (FileName) = \"" +
                                 tree_.path("conf/missing.incexc") + "\" { }\n");
    ASSERT_EQ(0, poll().exitCode);
    ASSERT_EQ(1u, tree_.dataFiles().size());
    const std::vector<DataBlock> blocks = sealedBlocks(tree_, tree_.dataFiles().front());
    ASSERT_EQ(1u, blocks.size());
    // All three features are there, so a rule file that cannot be read excludes nothing and does
    // not stop the poll.
    EXPECT_EQ(3u, section(blocks[0], "FEATURES:").size());
    EXPECT_NE(std::string::npos, tree_.debugLog().find("(22.26.08)"));
}

TEST_F(SkerrowProgramTest, AStatusToolThatHangsFailsItsSourceOnly) {
    // The hang belongs to a license, so the hanging source needs one of its own. It is also listed
    // first, which means the other source gets its block although the one before it never
    // finished.
    const std::string hanging = tree_.addLicense("hanging", "design.status");
    tree_.makeHang(hanging);
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("hanging", hanging),
                              PollerTree::licenseSource("design", license)});

    // Long enough for the other source's status tool on a loaded machine.
    ASSERT_EQ(0, poll({{"VELTRA_TEST_RUNNER_TIMEOUT", "5"}}).exitCode);
    ASSERT_EQ(1u, tree_.dataFiles().size());
    EXPECT_NE(std::string::npos, tree_.dataFiles().front().find("-design-"));
    const std::string log = tree_.debugLog();
    EXPECT_NE(std::string::npos, log.find("(22.26.04)"));
    EXPECT_NE(std::string::npos, log.find("(22.26.02)"));
    EXPECT_TRUE(tree_.temporaryFiles().empty());
    EXPECT_FALSE(tree_.processRunsInTree());
}

TEST_F(SkerrowProgramTest, ACutShortStatusTextWritesNoBlock) {
    const std::string license = tree_.addLicense("design", "cut.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    ASSERT_EQ(0, poll().exitCode);
    // Nothing may be left at all: a data file with only a header, or with the features read before
    // the cut, would count as a failure here.
    EXPECT_TRUE(tree_.dataFiles().empty());
    const std::string log = tree_.debugLog();
    EXPECT_NE(std::string::npos, log.find("WARNING  "));
    EXPECT_NE(std::string::npos, log.find("(22.26.10)"));
    EXPECT_NE(std::string::npos, log.find("(22.26.14)"));
    EXPECT_NE(std::string::npos, log.find("(22.26.02)"));
}

// The runner's output file (the whole status text) is made in the poller's temp
// directory, which the poller makes private; a temp directory that others may write
// is refused with its reason.
TEST_F(SkerrowProgramTest, TheStatusTextIsWrittenOnlyIntoAPrivateTempDirectory) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    const std::string seen = tree_.path("seen.txt");
    // The real tool is put aside and a script takes its place. The script lists the temp directory
    // while the poll is under way, the one moment when the output file exists, and then runs the
    // real tool with the same arguments, so that the poll itself goes on as usual.
    std::filesystem::rename(tree_.path("bin/lmutil"), tree_.path("bin/real-lmutil"));
    tree_.write(tree_.path("bin/lmutil"), "#!/bin/sh\nls -ln \"" + tree_.path("temp") + "\" > \"" +
                                              seen + "\"\nexec \"" + tree_.path("bin/real-lmutil") +
                                              "\" \"$@\"\n");
    std::filesystem::permissions(tree_.path("bin/lmutil"), std::filesystem::perms::owner_all);
    ASSERT_EQ(0, poll().exitCode);
    EXPECT_EQ(1u, tree_.dataFiles().size());
    EXPECT_EQ(std::filesystem::perms::owner_all,
              std::filesystem::status(tree_.path("temp")).permissions());
    const std::string listing = VeltraTest::readFile(seen);
    // ls -n prints the owner as a number, which can be compared with the effective user id. The
    // line asks for a file that its owner alone can read and write, with a single hard link.
    EXPECT_NE(std::string::npos, listing.find("-rw------- 1 " + std::to_string(geteuid())))
        << listing;
    EXPECT_NE(std::string::npos, listing.find("VeltraInterface")) << listing;

    std::filesystem::remove_all(tree_.path("data"));
    // Mode 0777 on a directory that already exists: the poller must refuse it and not tighten it
    // by itself, and it does so during configuration, hence exit code 1.
    std::filesystem::permissions(tree_.path("temp"), std::filesystem::perms::all);
    const ProgramRun run = poll();
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.err.find("Temp directory not accessible. " +
                                              tree_.path("temp") +
                                              " is writable by group or others"))
        << run.err;
    EXPECT_NE(std::string::npos, tree_.debugLog().find("(22.26.17)"));
    EXPECT_TRUE(tree_.dataFiles().empty());
}

struct WholeTextCase {
    const char* title;
    const char* companion; // "cut", "exit" or "raise", beside the license
    bool throughRunner;
    bool written;
    const char* logged;
};

// A status text is used only when it is whole: one cut inside a line (though what is
// left parses) or printed by a tool that was killed gives no block; a whole text
// from a tool that ends with another exit code is used, with a warning. The same
// through the runner and with the tool run directly.
TEST_F(SkerrowProgramTest, AStatusTextIsUsedOnlyWhenWhole) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    const std::string status = VeltraTest::readFile(license + ".status");
    // Within the first checkout's start time: "8:15" becomes "8:1".
    const std::string::size_type cut = status.find("start Mon 3/2 8:15") + 17;
    const WholeTextCase cases[] = {
        {"cut inside a line, runner", "cut", true, false, "(22.26.10)"},
        {"cut inside a line, directly", "cut", false, false, "(22.26.10)"},
        {"killed after its text, runner", "raise", true, false, "(22.26.04)"},
        {"killed after its text, directly", "raise", false, false, "(22.26.04)"},
        {"exit code 1, runner", "exit", true, true, "ended with exit code 1."},
        {"exit code 1, directly", "exit", false, true, "ended with exit code 1."},
    };
    for (const WholeTextCase& c : cases) {
        SCOPED_TRACE(c.title);
        std::filesystem::remove_all(tree_.path("data"));
        std::filesystem::remove(tree_.path("log/SkerrowDebugLog.log"));
        // A companion left from the case before would add its own fault to this one.
        for (const char* companion : {"cut", "exit", "raise"}) {
            std::filesystem::remove(license + "." + companion);
        }
        // The content depends on the companion: a place in the text for "cut", a signal number for
        // "raise" and an exit code for "exit".
        const std::string value = std::string(c.companion) == "cut"     ? std::to_string(cut)
                                  : std::string(c.companion) == "raise" ? "9"
                                                                        : "1";
        tree_.write(license + "." + c.companion, value);
        if (!c.throughRunner) {
            std::filesystem::remove(tree_.path("bin/veltra_exec"));
        }
        ASSERT_EQ(0, poll().exitCode);
        EXPECT_EQ(c.written, !tree_.dataFiles().empty());
        EXPECT_NE(std::string::npos, tree_.debugLog().find(c.logged)) << tree_.debugLog();
    }
}

// Real recorded status texts, each served as the status of a license server: one pass
// polls them all; each readable text gives one sealed block, a text cut short or one
// without features gives none.
TEST_F(SkerrowProgramTest, RecordedStatusTextsOfRealServersGiveSealedBlocks) {
    const std::string samples = VeltraTest::samplesDir();
    if (samples.empty() || !std::filesystem::is_directory(samples + "/lmstat")) {
        GTEST_SKIP() << "no recorded status outputs";
    }
    std::vector<SourceEntry> sources;
    std::vector<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator(samples + "/lmstat")) {
        const std::string name = entry.path().stem().string();
        tree_.write(tree_.path("servers/27000@" + name + ".status"),
                    VeltraTest::readFile(entry.path().string()));
        // The license file does not exist, so each source falls back to its server, whose name
        // leads to the recorded text written above.
        sources.push_back(SourceEntry{name,
                                      {{"product-name", "String", "Sample"},
                                       {"license-file", "FileName", tree_.path("none.lic")},
                                       {"lmserver", "String", "27000@" + name}}});
        // These two recordings are the ones that give no block; a new recording of that kind has
        // to be added here, or its name will be expected among the data files.
        if (name != "server_down" && name != "server_up_win") {
            expected.push_back(name);
        }
    }
    // A directory is listed in no particular order, so both lists are sorted before they are
    // compared.
    std::sort(expected.begin(), expected.end());
    tree_.writeConfiguration(sources);
    ASSERT_EQ(0, poll().exitCode);

    std::vector<std::string> polled;
    const std::string prefix = "flex-Sample-";
    for (const std::string& name : tree_.dataFiles()) {
        SCOPED_TRACE(name);
        // Takes the source name out of the file name: the prefix has 12 characters, so for
        // "flex-Sample-abc-" the next dash is at 15 and 15 - 12 = 3 characters are taken. A
        // recording with a dash in its name would be cut short here.
        polled.push_back(name.substr(prefix.size(), name.find('-', prefix.size()) - prefix.size()));
        const std::vector<DataBlock> blocks = sealedBlocks(tree_, name);
        ASSERT_EQ(1u, blocks.size());
        EXPECT_FALSE(valueOf(blocks[0], "Server").empty());
        EXPECT_FALSE(section(blocks[0], "FEATURES:").empty());
        EXPECT_EQ("@END", blocks[0].lines.back());
    }
    std::sort(polled.begin(), polled.end());
    EXPECT_EQ(expected, polled);
    const std::string log = tree_.debugLog();
    EXPECT_NE(std::string::npos, log.find("(22.26.10)"));
    EXPECT_NE(std::string::npos, log.find("(22.26.05)"));
}

// Several pollers appending to one file at once: whole blocks, one header, valid seals.
TEST_F(SkerrowProgramTest, PollersWritingOneFileAtOnceNeverMixTheirBlocks) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    const int processes = 4;
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        std::vector<int> pids;
        for (int i = 0; i < processes; ++i) {
            // All pollers of a round are started before the first one is waited for, so that their
            // writes can overlap.
            pids.push_back(
                tree_.start({"-c", tree_.configurationPath()}, "poller" + std::to_string(i)));
        }
        for (int pid : pids) {
            EXPECT_EQ(0, PollerTree::wait(pid));
        }
    }
    // Counted over all files, because the hour may turn between the rounds and spread the blocks
    // over two of them.
    std::size_t total = 0;
    for (const std::string& name : tree_.dataFiles()) {
        SCOPED_TRACE(name);
        const std::vector<DataBlock> blocks = sealedBlocks(tree_, name);
        total += blocks.size();
        ASSERT_FALSE(blocks.empty());
        EXPECT_TRUE(hasLine(blocks[0], "LogVersion=4"));
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // The first block of a file has the header and each later one starts with an empty
            // line. Two pollers that both took the file for new would put a second header here.
            EXPECT_EQ(i == 0 ? "LogVersion=4" : "", blocks[i].lines.front());
            EXPECT_EQ("@END", blocks[i].lines.back());
            EXPECT_EQ(section(blocks[0], "USAGE:"), section(blocks[i], "USAGE:"));
        }
    }
    // 4 pollers in 3 rounds make 12 blocks; fewer would mean that one was lost or overwritten.
    EXPECT_EQ(static_cast<std::size_t>(processes * rounds), total);
}

} // namespace

namespace {

// Without -c and a configured directory, the poller takes the etc/ found above the
// current directory only when no other user could have planted it; one passed over
// is named in the debug log at the start-up debug level.
TEST_F(SkerrowProgramTest, AnEtcFoundAboveTheCurrentDirectoryIsTakenOnlyWhenTrusted) {
    if (!VeltraTest::isRoot()) {
        GTEST_SKIP() << "only root can plant a directory as another user";
    }
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    std::filesystem::create_directory(tree_.path("etc"));
    std::filesystem::copy_file(tree_.configurationPath(), tree_.path("etc/skerrow.conf"));
    const std::map<std::string, std::string> searching = {{"VeltraConfDir", ""},
                                                          {"StartupDebugLevel", "1"}};
    // The run with a trusted etc/ comes first and must succeed. It shows that the directory is
    // found at all, without which the refusal further down would prove nothing.
    ASSERT_EQ(0, tree_.run({}, searching).exitCode);
    EXPECT_EQ(1u, tree_.dataFiles().size());
    // The block of the first run has to go, so that an empty data directory speaks for the second
    // run.
    std::filesystem::remove_all(tree_.path("data"));

    // Only the owner of etc/ changes; the configuration file inside is the same one that has just
    // worked.
    ASSERT_TRUE(VeltraTest::giveToNobody(tree_.path("etc")));
    EXPECT_NE(0, tree_.run({}, searching).exitCode);
    EXPECT_TRUE(tree_.dataFiles().empty());
    EXPECT_NE(std::string::npos,
              tree_.debugLog().find("passed over the directory \"" + tree_.path("etc") + "\""))
        << tree_.debugLog();
}

} // namespace
