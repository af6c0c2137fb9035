/*
 * Exercises a FlexInterface in two ways. The fixture replaces the runner behind getUsage, so the
 * arguments built from a spec and the handling of results can be checked without a license server.
 * Other tests hand status text straight to parseStatus and then query the object, whose answers
 * come from the last text parsed. License files loaded beforehand complete the parsed features
 * with totals, customers and ppu.
 */
#include "programs/collectors/license/FlexInterface.h"

#include "LicenseTestSupport.h"

#include "programs/collectors/license/UsageHeader.h"
#include "shared/library/common/ProcessRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltra::FeatureInfo;
using Veltra::FlexInterface;
using Veltra::LicenseInterface;
using Veltra::UsageRecord;

namespace {

// getUsage with the status tool replaced: it answers with a given text and
// records the arguments it was called with.
class FlexUsageTest : public ::testing::Test {
protected:
    // The runner is set through a static method, not on one object, and the lambda holds this
    // fixture. TearDown therefore has to replace it, or a later call could reach a fixture that is
    // gone.
    void SetUp() override {
        LicenseInterface::setStatusRunner(
            [this](const std::string&, const std::string& command, const std::string& arguments,
                   unsigned*, std::string& output, const Veltra::TimeSpan&, Veltra::LogSink*) {
                calls.push_back(command + " " + arguments);
                // answer and result are read at the time of the call, so a test may change them
                // between two calls of getUsage.
                output = answer;
                return result;
            });
    }
    void TearDown() override {
        LicenseInterface::setStatusRunner(LicenseInterface::StatusRunner());
    }

    // back() on an empty vector is undefined, so no call at all reads as an empty text and simply
    // fails the comparison.
    std::string lastCall() const { return calls.empty() ? std::string() : calls.back(); }

    int result = Veltra::RUN_OK;
    std::string answer;
    std::vector<std::string> calls;
    Veltra::SmartPointer<LicenseInterface> created =
        LicenseInterface::create(LicenseInterface::TYPE_FLEX, "lmutil");
    // Refers into the object that created owns, so it has to be declared after it: members are
    // initialized in this order. If the factory returned another type, the cast would throw.
    FlexInterface& flex = dynamic_cast<FlexInterface&>(*created);
    VeltraTest::TempDir dir;
};

TEST_F(FlexUsageTest, TheFeatureOptionFollowsTheSpec) {
    struct Case {
        std::vector<std::string> spec;
        // Backslashes are doubled once more by the C++ literal. The last case really ends its file
        // argument in two backslashes and a quote: a single backslash would escape the quote and
        // run the argument on into the next one.
        const char* arguments;
    };
    // Only a plain feature name is passed with -f, and its version is cut off: solver\2.5 asks for
    // solver. An empty name or one with * or ? asks for everything with -a. A ';' between files
    // becomes ':', and the user in the third field does not reach the command line.
    const Case cases[] = {
        {{"lic.dat"}, "lmstat -c \"lic.dat\" -a"},
        {{"lic.dat", "solver"}, "lmstat -c \"lic.dat\" -f solver"},
        {{"C:\\lic\\a.dat", "solver\\2.5"}, "lmstat -c \"C:\\lic\\a.dat\" -f solver"},
        {{"27000@alpha", "so*"}, "lmstat -c \"27000@alpha\" -a"},
        {{"27000@alpha", "s?lver"}, "lmstat -c \"27000@alpha\" -a"},
        {{"a.lic;b.lic", "", "bob"}, "lmstat -c \"a.lic:b.lic\" -a"},
        // A quote or a trailing backslash in a value never ends its argument early.
        {{"27000@localhost\" -x \"injected"}, "lmstat -c \"27000@localhost\\\" -x \\\"injected\" -a"},
        {{"C:\\lic dir\\", "so lver"}, "lmstat -c \"C:\\lic dir\\\\\" -f \"so lver\""},
    };
    for (const Case& c : cases) {
        // Starts as true, so the check below proves that getUsage wrote false. The tool answers
        // with an empty text here, which counts as a valid poll.
        bool invalid = true;
        ASSERT_TRUE(flex.getUsage(c.spec, &invalid, true)) << c.arguments;
        EXPECT_FALSE(invalid);
        EXPECT_EQ(lastCall(), std::string("lmutil ") + c.arguments);
    }
}

TEST_F(FlexUsageTest, ThePatcherAddsTheFeatureOptionOnlyWithoutLicenseFiles) {
    // In this mode the option depends on whether the license file of the spec can be loaded.
    // acme.lic can, so neither -a nor -f is added.
    flex.setFeatureOption(FlexInterface::FEATURE_OPTION_ON_LOAD_FAILURE);
    bool invalid = false;
    const std::string license = VeltraTest::fixturePath("lmstat/acme.lic");
    ASSERT_TRUE(flex.getUsage({license, "solver"}, &invalid, true));
    EXPECT_EQ(lastCall(), "lmutil lmstat -c \"" + license + "\"");
    // A license file that cannot be loaded does not fail the call; it only brings back -f with the
    // feature.
    ASSERT_TRUE(flex.getUsage({dir.file("missing.lic"), "solver"}, &invalid, true));
    EXPECT_EQ(lastCall(), "lmutil lmstat -c \"" + dir.file("missing.lic") + "\" -f solver");
}

TEST_F(FlexUsageTest, FailuresReturnFalseWithTheirReason) {
    bool invalid = false;
    // An empty spec is refused before the tool is run, which the empty list of calls confirms.
    EXPECT_FALSE(flex.getUsage({}, &invalid, true));
    EXPECT_EQ(flex.getLastError(), "No license file");
    EXPECT_TRUE(calls.empty());

    result = Veltra::RUN_TIMEOUT;
    EXPECT_FALSE(flex.getUsage({"lic"}, &invalid, true));
    EXPECT_EQ(flex.getLastError(), "Timeout failure for \"lmutil\" lmstat -c \"lic\" -a");

    // A good run must also clear the reason left by the timeout before it.
    result = Veltra::RUN_OK;
    answer = LicenseTest::lmstatFixture("two-servers.txt");
    ASSERT_TRUE(flex.getUsage({"lic"}, &invalid, true));
    EXPECT_EQ(flex.getLastError(), "");
}

TEST_F(FlexUsageTest, AMalformedTextIsAnInvalidPollNotAFailure) {
    const std::string users =
        "Users of f:  (Total of 1 license issued;  Total of 1 license in use)\n\n";
    struct Case {
        const char* name;
        std::string answer;
        bool invalid;
        std::size_t features;
    };
    // An invalid poll leaves no features behind, not even those read before the fault. A text that
    // stops after a license type counts as cut off, while one that stops after a "Users of" line
    // is complete and keeps its feature.
    const Case cases[] = {
        {"checkout line cut short", LicenseTest::lmstatFixture("cut-short.txt"), true, 0},
        {"ends after a license type",
         users + "  \"f\" v1.0, vendor: acmed\n  floating license\n\n\t\n", true, 0},
        {"ends after a section line", users + "\n  \t\n", false, 1},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        // Starts as the opposite of the expected value, so a call that never sets it fails the
        // check.
        bool invalid = !c.invalid;
        EXPECT_TRUE(flex.getUsage({"lic"}, &invalid, true)) << c.name;
        EXPECT_EQ(invalid, c.invalid) << c.name;
        EXPECT_EQ(flex.getFeatures().size(), c.features) << c.name;
    }
    EXPECT_NE(flex.getLogText().find("FlexInterface: Running lmutil with argument(s) lmstat -c "
                                     "\"lic\" -a"),
              std::string::npos);
    // The last text logged is the trimmed output of the last run.
    const std::string last =
        ": FlexInterface: Status Output \n\n" + users.substr(0, users.size() - 2);
    const std::string& log = flex.getLogText();
    // Guards the subtraction below: with a shorter log the unsigned difference would wrap round
    // and substr would throw.
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST(FlexInterface, MakeSpecWantsTwoOrThreeFields) {
    FlexInterface flex;
    struct Case {
        std::string line;
        bool valid;
        std::vector<std::string> spec;
    };
    const Case cases[] = {
        {"lic\tsolver", true, {"lic", "solver"}},
        {"lic\tsolver\tbob", true, {"lic", "solver", "bob"}},
        {"lic\t\tbob", true, {"lic", "", "bob"}},
        {"lic", false, {"lic"}},
        {"", false, {}},
        {"a\tb\tc\td", false, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        // The old content has to go even when the line is refused, as spec then holds the fields
        // that were found. An empty line gives no field at all, not one empty field.
        std::vector<std::string> spec = {"stale"};
        EXPECT_EQ(flex.makeSpec(c.line, spec), c.valid) << c.line;
        EXPECT_EQ(spec, c.spec) << c.line;
    }
}

TEST(FlexInterface, NormalizeListSortsSeparatedItems) {
    FlexInterface flex;
    // Empty items are kept and sort first: "z,,a" holds z, an empty item and a, and becomes
    // ",a,z". The separators therefore keep their number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"b,a,c", "a,b,c"}, {"single", "single"}, {"", ""}, {"z,,a", ",a,z"}, {",", ","},
    };
    for (const auto& [list, sorted] : cases) {
        std::string text = list;
        flex.normalizeList(text, ',');
        EXPECT_EQ(text, sorted) << list;
    }
}

// The numbers expected below come from this text: solver has 10 licenses with 3 used by anna and 1
// by ben, mesher has 5 with none used and no version.
const std::string kCounts =
    "Vendor daemon status (on alpha):\n  acmed: UP v11\n\n"
    "Users of solver:  (Total of 10 licenses issued;  Total of 4 licenses in use)\n\n"
    "  \"solver\" v2.5, vendor: acmed\n  floating license\n\n"
    "    anna ws01 d (v2.5) (alpha/27000 1), start Mon 3/16 8:13, 3 licenses\n"
    "    ben ws02 d (v2.5) (alpha/27000 2), start Mon 3/16 8:13\n\n"
    "Users of mesher:  (Total of 5 licenses issued;  Total of 0 licenses in use)\n";

TEST(FlexInterface, CountQueriesLookFeaturesUp) {
    FlexInterface byVersion;
    bool invalid = true;
    // The last argument false keeps the versions of a feature apart, so solver is stored as
    // solver\2.5. The pattern ann* narrows the user count to anna's 3, but the free count still
    // takes off all use: 10 - 4 = 6.
    byVersion.parseStatus(kCounts, {"lic", "", "ann*"}, &invalid, false);
    ASSERT_FALSE(invalid);
    struct Case {
        const char* feature;
        int total;
        int user;
        int free;
    };
    // Total and user count need the exact key and otherwise give -1. The free count falls back to
    // the name alone and then gives the whole total, 10 instead of 6. A feature without a version
    // has the key "mesher\", with nothing after the backslash.
    const Case cases[] = {
        {"solver\\2.5", 10, 3, 6},
        {"solver", -1, -1, 10},    // first version of the name gives its total
        {"SOLVER\\9", -1, -1, 10}, // matched without regard to case
        {"mesher\\", 5, 0, 5},
        {"missing", -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byVersion.getTotalLicenses(c.feature), c.total) << c.feature;
        EXPECT_EQ(byVersion.getUserLicenses(c.feature), c.user) << c.feature;
        EXPECT_EQ(byVersion.getFreeLicenses(c.feature), c.free) << c.feature;
    }

    FlexInterface byName;
    // With true the features are stored by name alone, so a version in the query makes no
    // difference.
    byName.parseStatus(kCounts, {"lic"}, &invalid, true);
    EXPECT_EQ(byName.getFreeLicenses("solver"), 6);
    EXPECT_EQ(byName.getFreeLicenses("solver\\2.5"), 6);
    EXPECT_EQ(byName.getTotalLicenses("mesher"), 5);
}

TEST(FlexInterface, CompleteUsageGivesOneRowPerUserOrFeature) {
    FlexInterface flex;
    bool invalid = true;
    flex.parseStatus(kCounts, {"lic"}, &invalid, true);
    ASSERT_FALSE(invalid);
    const std::list<UsageRecord> records = flex.getCompleteUsage();
    // One row for mesher, which nobody uses, and one each for anna and ben. Both solver rows
    // repeat the total of 10, so adding up totals over the rows would count it twice.
    ASSERT_EQ(records.size(), 3u);
    auto row = records.begin();
    EXPECT_EQ(row->feature, "mesher");
    // The section of mesher names neither server nor vendor; both come from the text above it.
    EXPECT_EQ(row->server, "alpha");
    EXPECT_EQ(row->vendor, "acmed");
    EXPECT_EQ(row->user, "");
    EXPECT_EQ(row->total, 5);
    EXPECT_EQ(row->used, 0);
    ++row;
    EXPECT_EQ(row->feature, "solver");
    EXPECT_EQ(row->version, "2.5");
    EXPECT_EQ(row->user, "anna");
    EXPECT_EQ(row->host, "ws01");
    EXPECT_EQ(row->server, "alpha");
    EXPECT_EQ(row->vendor, "acmed");
    EXPECT_EQ(row->total, 10);
    EXPECT_EQ(row->used, 3);
    EXPECT_EQ(row->handle, 1);
    // The status text gives no year, so the test asks only that a time was set.
    EXPECT_NE(row->startTime, 0);
    ++row;
    EXPECT_EQ(row->user, "ben");
    EXPECT_EQ(row->used, 1);
}

// The rows are visited straight from the table, as getCompleteUsage lists them;
// only an announced visit logs as getCompleteUsage does, so a poller that visits
// them several times logs it once.
TEST(FlexInterface, VisitedRowsAreTheCompleteUsage) {
    LicenseTest::CapturedLog log(3);
    FlexInterface flex;
    flex.setLogger(log.unit);
    bool invalid = true;
    flex.parseStatus(kCounts, {"lic"}, &invalid, true);
    ASSERT_FALSE(invalid);
    std::vector<std::string> visited;
    flex.visitUsage(
        [&visited](const Veltra::UsageRow& row) {
            // Copies the fields out during the visit, so nothing of the row is needed after the
            // call returns.
            visited.push_back(std::string(row.feature) + ":" + std::string(row.user) + ":" +
                              std::string(row.host) + ":" + std::to_string(row.used));
        },
        false);
    // Has to be checked before getCompleteUsage is called, because that logs this very line.
    EXPECT_FALSE(log.saw("FlexInterface: Getting complete usage"));
    std::vector<std::string> listed;
    for (const UsageRecord& record : flex.getCompleteUsage()) {
        listed.push_back(record.feature + ":" + record.user + ":" + record.host + ":" +
                         std::to_string(record.used));
    }
    EXPECT_TRUE(log.saw("FlexInterface: Getting complete usage"));
    // The first check ties the two ways of listing together, the second pins the rows themselves,
    // so a mistake common to both would still show.
    EXPECT_EQ(visited, listed);
    EXPECT_EQ(visited, (std::vector<std::string>{"mesher:::0", "solver:anna:ws01:3",
                                                 "solver:ben:ws02:1"}));
}

TEST(FlexInterface, LicenseFilesCompleteTheFeatures) {
    FlexInterface flex;
    // Comes before parseStatus, which completes its features from the files already loaded.
    ASSERT_TRUE(flex.loadLicenseFiles(VeltraTest::fixturePath("lmstat/acme.lic")));
    bool invalid = true;
    flex.parseStatus(LicenseTest::lmstatFixture("license-info.txt"), {"lic"}, &invalid, true);
    ASSERT_FALSE(invalid);
    const auto& features = flex.getFeatures();
    const FeatureInfo& solver = features.at("solver");
    EXPECT_EQ(solver.version, "2.6");
    // The count that acme.lic gives for solver, read back from the tree in the LoadingLicenseFiles
    // test.
    EXPECT_EQ(solver.total, 12);
    EXPECT_EQ(solver.ppu, 4);
    EXPECT_EQ(solver.customer, "ACME");
    // A license-file count of 0 keeps the uncounted total of the server.
    EXPECT_EQ(features.at("mesher").total, FeatureInfo::UNCOUNTED);
    EXPECT_EQ(features.at("viewer").customer, "Beta");
    EXPECT_EQ(flex.getLicenseServer(), "ACME");
    const std::list<UsageRecord> records = flex.getCompleteUsage();
    // The completed fields have to reach the usage rows as well, not just the features.
    EXPECT_EQ(records.back().customer, "Beta");
    EXPECT_EQ(records.front().ppu, 0);
}

TEST(FlexInterface, LicenseServerPrefersACustomerWithPpu) {
    const std::string status =
        "Vendor daemon status (on alpha):\n  acmed: UP v11\n\n"
        "Users of viewer:  (Total of 3 licenses issued;  Total of 0 licenses in use)\n\n"
        "  \"viewer\" v1.0, vendor: acmed\n  floating license\n\n"
        "Users of solver:  (Total of 10 licenses issued;  Total of 0 licenses in use)\n";
    FlexInterface flex;
    // Before any status text is parsed there is no customer to name.
    EXPECT_EQ(flex.getLicenseServer(), "");
    ASSERT_TRUE(flex.loadLicenseFiles(VeltraTest::fixturePath("lmstat/acme.lic")));
    bool invalid = true;
    // The spec names viewer, so its customer Beta is the one to choose.
    flex.parseStatus(status, {"lic", "viewer"}, &invalid, true);
    EXPECT_EQ(flex.getLicenseServer(), "Beta");
    // Without a feature in the spec solver takes part too. Its customer ACME has a ppu in acme.lic
    // and wins, although viewer comes first in the text.
    flex.parseStatus(status, {"lic"}, &invalid, true);
    EXPECT_EQ(flex.getLicenseServer(), "ACME");
}

TEST(FlexInterface, LoadingLicenseFiles) {
    VeltraTest::TempDir dir;
    const std::string second =
        dir.write("second.lic", "SERVER alpha ANY 27000\nVENDOR acmed\n"
                                "FEATURE plotter acmed 3.0 permanent 7 SIGN=BB01\n");
    const std::string acme = VeltraTest::fixturePath("lmstat/acme.lic");
    FlexInterface flex;
    // A blank list names no file: that is a success, and the tree stays void.
    EXPECT_TRUE(flex.loadLicenseFiles("   "));
    EXPECT_TRUE(flex.getLicenseTree().isVoid());
    // One file that cannot be read makes the whole load fail, even with a good one beside it.
    EXPECT_FALSE(flex.loadLicenseFiles(acme + ";" + dir.file("missing.lic")));
    ASSERT_TRUE(flex.loadLicenseFiles(" " + acme + ";" + second + " "));
    // Both files feed one tree, so the pattern finds their increments together.
    EXPECT_EQ(flex.getLicenseTree().find("increments=>*").size(), 4u);
    // A second load starts afresh instead of adding the same increments again.
    ASSERT_TRUE(flex.loadLicenseFiles(acme));
    const std::list<Veltra::Node> solver = flex.getLicenseTree().find("increments=>solver");
    ASSERT_EQ(solver.size(), 1u);
    EXPECT_EQ(solver.front().getAttribute("licenses"), "12");
}

TEST(FlexInterface, SimpleFlexWhenAFeatureIsMissingFromTheLicenseFiles) {
    VeltraTest::TempDir dir;
    dir.write("licenses/a.lic", "FEATURE solver acmed 1.0 permanent 1 SIGN=1\n");
    dir.write("licenses/b.lic", "INCREMENT mesher acmed 1.0 permanent 1 \\\n  SIGN=2\n");
    // viewer stands only in this file, which does not end in .lic and so adds nothing to the
    // license features.
    dir.write("licenses/notes.txt", "FEATURE viewer acmed 1.0 permanent 1\n");
    const std::string status =
        "Users of solver:  (Total of 1 license issued;  Total of 0 licenses in use)\n"
        "Users of mesher:  (Total of 1 license issued;  Total of 0 licenses in use)\n";
    bool invalid = true;

    FlexInterface inFolder;
    // A folder may stand in place of a file. It is set before parseStatus, which compares the
    // features of the status text with it.
    inFolder.setLicenseFile(dir.file("licenses"));
    inFolder.parseStatus(status, {"lic"}, &invalid, true);
    // Both features of the status text are found in the folder, one on a FEATURE line and one on a
    // continued INCREMENT line. A single feature not found, like viewer below, is enough to turn
    // this true.
    EXPECT_FALSE(inFolder.isSimpleFlex());
    EXPECT_EQ(inFolder.getLicenseFeatures(), (std::set<std::string>{"mesher", "solver"}));

    FlexInterface viewer;
    viewer.setLicenseFile(dir.file("licenses") + ";" + dir.file("missing.lic"));
    viewer.parseStatus(status + "Users of viewer:  (Total of 1 license issued;  Total of 0 "
                                "licenses in use)\n",
                       {"lic"}, &invalid, true);
    EXPECT_TRUE(viewer.isSimpleFlex());

    FlexInterface acme;
    acme.setLicenseFile(VeltraTest::fixturePath("lmstat/acme.lic"));
    // Reads the names directly, with no status text parsed before. The result is a set, so the
    // names compare in sorted order.
    acme.getFeaturesinLicenseFile();
    EXPECT_EQ(acme.getLicenseFeatures(),
              (std::set<std::string>{"cadpro", "mesher", "plotter", "solver", "suite", "viewer"}));
}

TEST(UsageHeader, IpAddressesAreJoinedWithCommas) {
    Veltra::UsageHeader header;
    EXPECT_EQ(header.joinIpAddresses(), "");
    // An empty address keeps its place and shows as two commas in a row, so three entries always
    // give two commas.
    header.clientIp = {"10.0.0.1", "", "192.168.1.7"};
    EXPECT_EQ(header.joinIpAddresses(), "10.0.0.1,,192.168.1.7");
}

} // namespace
