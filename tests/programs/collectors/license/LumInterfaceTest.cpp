/*
 * Pins down how LumInterface reads the product listing of its status tool into products, users and
 * license counts. Tests of the format give a text straight to parseStatus and look at the
 * resulting table, while the getUsage tests let a stubbed tool supply the text and also check its
 * arguments, error messages and result codes. Users are keyed by name alone, with group and node
 * as plain fields. A product without users stays in the table but gives no usage row.
 */
#include "programs/collectors/license/LumInterface.h"

#include "tests/programs/collectors/license/CountQueries.h"
#include "tests/programs/collectors/license/LicenseTestSupport.h"
#include "tests/programs/collectors/license/StatusToolStub.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltra::LicenseInterface;
using Veltra::LumFeatureInfo;
using Veltra::LumInterface;
using Veltra::UsageRecord;

namespace {

std::string lumFixture(const std::string& name) {
    return VeltraTest::readFile(VeltraTest::fixturePath("lum/" + name));
}

// Each test starts with its own stub, clock and interface, built in this order, so the interface
// is created after the two it is tested with and destroyed before them.
class LumInterfaceTest : public ::testing::Test {
protected:
    LicenseTest::StatusToolStub tool;
    LicenseTest::FixedTime clock{1709630000};
    LumInterface lum;
};

TEST_F(LumInterfaceTest, TypeIsLum) {
    EXPECT_EQ(LicenseInterface::TYPE_LUM, lum.getType());
    EXPECT_FALSE(lum.isSimpleFlex());
    EXPECT_EQ("", lum.getLicenseServer());
}

TEST_F(LumInterfaceTest, ProductsOfTheStatusText) {
    // The third part of the spec is the user pattern. "CAROL" matches carol regardless of case, so
    // the licenses of that user are counted for Solver and stay 0 for Modeler.
    lum.parseStatus(lumFixture("status.txt"), {"", "", "CAROL"}, nullptr, false);
    EXPECT_EQ(1709630000, lum.getPollTime());
    const auto& features = lum.getFeatures();
    ASSERT_EQ(4u, features.size());

    const LumFeatureInfo& modeler = features.at("Modeler\\5.1");
    EXPECT_EQ("Acme Design Systems", modeler.vendor);
    EXPECT_EQ("Modeler", modeler.product);
    EXPECT_EQ("5.1", modeler.version);
    EXPECT_EQ("Concurrent Access", modeler.licenseType);
    EXPECT_EQ(10, modeler.total);
    // The 3 in use match the users below, 2 for alice and 1 for bob.
    EXPECT_EQ(3, modeler.used);
    EXPECT_EQ(0, modeler.usedBySpecUser);
    ASSERT_EQ(2u, modeler.users.size());
    EXPECT_EQ(2, modeler.users.at("alice").count);
    EXPECT_EQ("design team", modeler.users.at("alice").group);
    EXPECT_EQ("ws01", modeler.users.at("alice").node);
    EXPECT_EQ(1, modeler.users.at("bob").count);
    EXPECT_EQ("staff", modeler.users.at("bob").group);
    EXPECT_EQ("ws02", modeler.users.at("bob").node);

    const LumFeatureInfo& viewer = features.at("Viewer\\2.0");
    EXPECT_EQ("Acme Design Systems", viewer.vendor);
    EXPECT_EQ(5, viewer.total);
    EXPECT_EQ(0, viewer.used);
    EXPECT_TRUE(viewer.users.empty());

    // The same user twice: the count grows, group and node stay the first ones.
    const LumFeatureInfo& solver = features.at("Solver\\3.2");
    EXPECT_EQ("Beta Soft", solver.vendor);
    EXPECT_EQ("Nodelocked", solver.licenseType);
    ASSERT_EQ(1u, solver.users.size());
    EXPECT_EQ(2, solver.users.at("carol").count);
    EXPECT_EQ("analysts", solver.users.at("carol").group);
    EXPECT_EQ("ws03", solver.users.at("carol").node);
    EXPECT_EQ(2, solver.usedBySpecUser);

    // The same product name appears under two vendors. The key holds only name and version, so it
    // is the version that keeps the two entries apart.
    EXPECT_EQ("Beta Soft", features.at("Modeler\\6.0").vendor);
}

TEST_F(LumInterfaceTest, CountQueries) {
    // The pattern "a*" matches alice, whose 2 licenses are the only ones counted for the spec's
    // user.
    lum.parseStatus(lumFixture("status.txt"), {"", "", "a*"}, nullptr, false);
    // The numbers are the total, the licenses of the spec's user and the free ones, for example
    // 10, 2 and 10 - 3 = 7. Queries need the exact key: the name alone, a version pattern and an
    // empty key all give -1, for the free count too.
    const std::vector<LicenseTest::CountCase> cases = {
        {"Modeler\\5.1", 10, 2, 7}, {"Viewer\\2.0", 5, 0, 5},    {"Solver\\3.2", 4, 0, 2},
        {"Modeler", -1, -1, -1},    {"Solver\\3.*", -1, -1, -1}, {"", -1, -1, -1},
    };
    LicenseTest::expectCounts(lum, cases);
}

TEST_F(LumInterfaceTest, KeyedByNameTheVersionsOfAProductAddUp) {
    // With true the key is the product name alone, so Modeler 5.1 and 6.0 fall together although
    // their vendors differ. The total becomes 10 + 2 = 12 and use 3 + 1 = 4, with alice, bob and
    // dave as users.
    lum.parseStatus(lumFixture("status.txt"), {"", ""}, nullptr, true);
    const auto& features = lum.getFeatures();
    ASSERT_EQ(3u, features.size());
    const LumFeatureInfo& modeler = features.at("Modeler");
    EXPECT_EQ(12, modeler.total);
    EXPECT_EQ(4, modeler.used);
    EXPECT_EQ(3u, modeler.users.size());
    EXPECT_EQ(1, modeler.users.at("dave").count);
    // The bare name is now the exact key, so the query finds Solver and gives 4 - 2 = 2.
    EXPECT_EQ(2, lum.getFreeLicenses("Solver"));
}

TEST_F(LumInterfaceTest, CompleteUsageHasOneRowPerUser) {
    lum.parseStatus(lumFixture("status.txt"), {"", ""}, nullptr, false);
    const std::list<UsageRecord> records = lum.getCompleteUsage();
    // One row each for alice, bob, dave and carol, in the order of the product keys.
    ASSERT_EQ(4u, records.size());
    auto row = records.begin();
    EXPECT_EQ("Modeler\\5.1", row->feature);
    EXPECT_EQ("5.1", row->version);
    EXPECT_EQ("alice", row->user);
    EXPECT_EQ("ws01", row->host);
    EXPECT_EQ(10, row->total);
    EXPECT_EQ(2, row->used);
    // The rows leave the vendor empty although the table has it, and server and start time stay
    // empty and 0 as well.
    EXPECT_EQ("", row->vendor);
    EXPECT_EQ("", row->server);
    EXPECT_EQ(0, row->startTime);
    ++row;
    EXPECT_EQ("bob", row->user);
    ++row;
    EXPECT_EQ("Modeler\\6.0", row->feature);
    EXPECT_EQ("dave", row->user);
    ++row;
    // The product without users (Viewer) gives no row.
    EXPECT_EQ("Solver\\3.2", row->feature);
    EXPECT_EQ("carol", row->user);
    EXPECT_EQ("ws03", row->host);
    EXPECT_EQ(2, row->used);
}

TEST_F(LumInterfaceTest, ExcludedProductsAreDropped) {
    VeltraTest::TempDir dir;
    // The rules must be read before the parse that they act on. This one pairs a vendor pattern
    // with a product, both matched regardless of case, so it drops Acme's Viewer and leaves Acme's
    // Modeler, and 3 of the 4 products remain.
    ASSERT_TRUE(lum.readIncludeExclude(dir.write("rules.txt", "acme*:viewer exclude\n")));
    lum.parseStatus(lumFixture("status.txt"), {"", ""}, nullptr, false);
    EXPECT_EQ(0u, lum.getFeatures().count("Viewer\\2.0"));
    EXPECT_EQ(1u, lum.getFeatures().count("Modeler\\5.1"));
    EXPECT_EQ(3u, lum.getFeatures().size());
}

// Each product is read only within its own section: lines missing from one product
// never come from the next one, and short lines are read safely.
TEST_F(LumInterfaceTest, DamagedSectionsStayWithinTheirProduct) {
    const std::string header =
        "--------    ------      ----------------  ----------  ---------------";
    // The first product has users but no table of counts, the second has counts but no users, and
    // the third has a header without counts, with several values set right after the colon. The
    // product at the end has no name, so the user after it belongs to nobody.
    const std::string text = "Vendor Name: V1\n"
                             "Product Name: NoCounts\n"
                             "Product Version: 1\n"
                             "User:\n"
                             "User: solo\n"
                             "Node:\n"
                             "Group:\n"
                             "====================================\n"
                             "Product Name: NoUsers\n"
                             "Product Version: 2\n" +
                             header + "\n" +
                             "\n"
                             "7\n"
                             "Product Name: Tight\n"
                             "Product Version:3\n"
                             "License Type:\n" +
                             header + "\n" +
                             "User: pat 9\n"
                             "Node:ws09\n"
                             "Group:team a  x\n"
                             "Vendor Name:\n"
                             "Product Name:\n"
                             "User: nobody 1\n";
    lum.parseStatus(text, {"", ""}, nullptr, false);
    const auto& features = lum.getFeatures();
    ASSERT_EQ(3u, features.size());

    const LumFeatureInfo& noCounts = features.at("NoCounts\\1");
    EXPECT_EQ(0, noCounts.total);
    // The bare "User:" line adds no user. "User: solo" has no number behind the name, so solo is
    // kept with a count of 0.
    ASSERT_EQ(1u, noCounts.users.size());
    EXPECT_EQ(0, noCounts.users.at("solo").count);
    EXPECT_EQ("", noCounts.users.at("solo").node);

    const LumFeatureInfo& noUsers = features.at("NoUsers\\2");
    // The blank line between the header and the numbers is passed over, and since "7" stands alone
    // it is the total, with used left at 0.
    EXPECT_EQ(7, noUsers.total);
    EXPECT_EQ(0, noUsers.used);
    EXPECT_TRUE(noUsers.users.empty());

    // The counts line is missing: the user line after the header is still a user.
    const LumFeatureInfo& tight = features.at("Tight\\3");
    EXPECT_EQ("", tight.licenseType);
    EXPECT_EQ(0, tight.total);
    ASSERT_EQ(1u, tight.users.size());
    EXPECT_EQ(9, tight.users.at("pat").count);
    EXPECT_EQ("ws09", tight.users.at("pat").node);
    // The group may contain single blanks but ends at a double one, so "team a  x" gives "team a".
    EXPECT_EQ("team a", tight.users.at("pat").group);
    // A vendor stays in force for the products after it until another vendor line comes. V1 was
    // named once at the top, and the empty vendor line stands only after this product.
    EXPECT_EQ("V1", tight.vendor);
    // A product line without a name starts no product.
    EXPECT_EQ(0u, features.count("\\"));
}

TEST_F(LumInterfaceTest, TextsWithoutProductsGiveAnEmptyTable) {
    for (const char* text : {"", "\n\n", "Vendor Name: V\n", "no status here"}) {
        SCOPED_TRACE(text);
        // Fills the table first, so an empty result shows that the second parse cleared it.
        lum.parseStatus(lumFixture("status.txt"), {"", ""}, nullptr, false);
        lum.parseStatus(text, {"", ""}, nullptr, false);
        EXPECT_TRUE(lum.getFeatures().empty());
        EXPECT_TRUE(lum.getCompleteUsage().empty());
    }
}

TEST_F(LumInterfaceTest, GetUsageRunsTheToolAndParses) {
    tool.output = lumFixture("status.txt");
    bool invalid = true;
    // The server in the spec has no effect on the call: the arguments checked below are the same
    // fixed ones whatever it says.
    ASSERT_TRUE(lum.getUsage({"ignored", ""}, &invalid, false));
    EXPECT_FALSE(invalid);
    ASSERT_EQ(1u, tool.calls.size());
    EXPECT_EQ("-s -lc", tool.calls[0]);
    EXPECT_EQ("", lum.getLastError());
    EXPECT_EQ(4u, lum.getFeatures().size());
    // An empty spec is accepted here and the flag may be null. Keyed by name, the two Modeler
    // versions share one entry, so the 4 products become 3.
    EXPECT_TRUE(lum.getUsage({}, nullptr, true));
    EXPECT_EQ(3u, lum.getFeatures().size());
}

// A tool that reached no server prints a message in place of its listing: an
// invalid poll whose last error quotes the tool, not a server without products.
TEST_F(LumInterfaceTest, ToolMessagesWithoutProductsAreInvalidPolls) {
    struct Case {
        std::string output;
        bool invalid;
        std::string error;
    };
    // A message counts only if "ADM-" is followed by digits and then a colon, so neither line of
    // the last case is one and the poll stays valid. The first message is the one quoted, without
    // leading blanks, and a message followed by products is no error.
    const Case cases[] = {
        {"\n  ADM-10079: Cannot contact the license server.\nADM-1: second\n", true,
         "Status tool reported \"ADM-10079: Cannot contact the license server.\""},
        {"ADM-12011: No licenses found on this server\n" + lumFixture("status.txt"), false, ""},
        {"ADM-: no number\nADM-12x: nor here\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        tool.output = c.output;
        // Set to the opposite of the expected value, so that an untouched flag fails the check.
        bool invalid = !c.invalid;
        ASSERT_TRUE(lum.getUsage({"", ""}, &invalid, false));
        EXPECT_EQ(c.invalid, invalid);
        EXPECT_EQ(c.error, lum.getLastError());
    }
}

TEST_F(LumInterfaceTest, GetUsageFailsWhenTheToolCannotRun) {
    lum.parseStatus(lumFixture("status.txt"), {"", ""}, nullptr, false);
    // A result code other than success makes getUsage return false, and the code picks the wording
    // of the last error, here the one for a timeout.
    tool.result = Veltra::RUN_TIMEOUT;
    bool invalid = true;
    EXPECT_FALSE(lum.getUsage({"", ""}, &invalid, false));
    EXPECT_EQ("Timeout failure for \"\" -s -lc", lum.getLastError());
}

TEST_F(LumInterfaceTest, MakeSpecSplitsAtTabs) {
    struct Case {
        const char* line;
        bool ok;
        size_t parts;
    };
    // Two or three parts are accepted. An empty part between two tabs is kept and counted, so the
    // parts after it hold their places, and the vector is filled even when the line is refused.
    const Case cases[] = {
        {"a\tb", true, 2}, {"a\tb\tc", true, 3},     {"a\t\tc", true, 3},
        {"a", false, 1},   {"a\tb\tc\td", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> spec;
        EXPECT_EQ(c.ok, lum.makeSpec(c.line, spec));
        EXPECT_EQ(c.parts, spec.size());
    }
}

} // namespace
