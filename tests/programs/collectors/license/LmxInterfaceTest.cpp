/*
 * Pins down how LmxInterface turns the text of the LM-X status tool into features, users, license
 * counts and usage rows. Most tests hand a text to parseStatus and then query the table it leaves
 * behind. The getUsage tests set the output or the result of a stubbed tool instead, and check the
 * arguments it was called with as well as the outcome. The spec passed along starts with the
 * server, and its optional third part is a user pattern that decides whose licenses are summed
 * separately.
 */
#include "programs/collectors/license/LmxInterface.h"

#include "tests/programs/collectors/license/CountQueries.h"
#include "tests/programs/collectors/license/LicenseTestSupport.h"
#include "tests/programs/collectors/license/StatusToolStub.h"

#include "shared/library/common/DateTime.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using Veltra::LicenseInterface;
using Veltra::LmxFeatureInfo;
using Veltra::LmxInterface;
using Veltra::LmxUserUsage;
using Veltra::UsageRecord;

namespace {

std::string lmxFixture(const std::string& name) {
    return VeltraTest::readFile(VeltraTest::fixturePath("lmx/" + name));
}

// Lets expected start times be written as dates; DateTime turns them into the seconds that the
// parsed fields hold.
int utcSeconds(int year, int month, int day, int hour, int minute, int second) {
    return Veltra::DateTime(year, month, day, hour, minute, second).getSeconds();
}

// Builds the key of a feature's users table. The separator is there even when the host is empty,
// as for a checkout whose user has no '@'.
std::string userKey(const std::string& user, const std::string& host) {
    return user + LmxFeatureInfo::USER_HOST_SEPARATOR + host;
}

// GoogleTest builds a new object for each test, so no table, log or stub setting passes from one
// test to the next. The stub and the clock are declared before the interface, so they are in place
// when it is built and are destroyed after it.
class LmxInterfaceTest : public ::testing::Test {
protected:
    LicenseTest::StatusToolStub tool;
    // The poll time of a parse is taken from this clock, which lets a test compare it with a
    // constant.
    LicenseTest::FixedTime clock{1709630000};
    LmxInterface lmx;
};

TEST_F(LmxInterfaceTest, TypeIsLmx) {
    EXPECT_EQ(LicenseInterface::TYPE_LMX, lmx.getType());
    EXPECT_FALSE(lmx.isSimpleFlex());
}

// An empty or quoted value stays one argument: it never takes the next one's place.
TEST_F(LmxInterfaceTest, ArgumentsFromTheServerSpec) {
    EXPECT_EQ(" -licstat -host lmxhost -port 6200", LmxInterface::makeArguments("6200@lmxhost"));
    // A spec without '@' is read as the port alone, and the missing host becomes a quoted empty
    // argument.
    EXPECT_EQ(" -licstat -host \"\" -port 6200", LmxInterface::makeArguments("6200"));
    EXPECT_EQ(" -licstat -host h -port \"\"", LmxInterface::makeArguments("@h"));
    // The host here holds a quote and a blank. It is put in quotes with the inner quote escaped,
    // so that "-x" remains part of the host and does not become an option.
    EXPECT_EQ(" -licstat -host \"h\\\" -x\" -port 1", LmxInterface::makeArguments("1@h\" -x"));
}

TEST_F(LmxInterfaceTest, FeaturesOfTheStatusText) {
    bool invalid = true;
    // The pattern "ALICE" finds the user alice, so case does not matter. With false as the last
    // argument the table is keyed by name and version joined with a backslash, as in
    // "CFD_Solver\12".
    lmx.parseStatus(lmxFixture("status.txt"), {"6200@lmxhost", "", "ALICE"}, &invalid, false);
    EXPECT_FALSE(invalid);
    EXPECT_EQ(1709630000, lmx.getPollTime());
    const auto& features = lmx.getFeatures();
    ASSERT_EQ(3u, features.size());

    const LmxFeatureInfo& solver = features.at("CFD_Solver\\12");
    EXPECT_EQ("CFD_Solver", solver.name);
    EXPECT_EQ("12", solver.version);
    EXPECT_EQ("ACMESOFT", solver.vendor);
    EXPECT_EQ("6200@lmxhost", solver.server);
    EXPECT_EQ(10, solver.total);
    // The 3 in use are the 2 of alice and the 1 of bob listed below, and only alice's 2 count for
    // the user of the spec.
    EXPECT_EQ(3, solver.used);
    EXPECT_EQ(2, solver.usedBySpecUser);
    ASSERT_EQ(2u, solver.users.size());
    const LmxUserUsage& alice = solver.users.at(userKey("alice", "ws01"));
    EXPECT_EQ(2, alice.count);
    EXPECT_EQ("alice", alice.user);
    EXPECT_EQ("ws01", alice.host);
    EXPECT_EQ(utcSeconds(2024, 3, 5, 9, 16, 0), alice.startTime);
    const LmxUserUsage& bob = solver.users.at(userKey("bob", "ws02"));
    EXPECT_EQ(1, bob.count);
    EXPECT_EQ(utcSeconds(2024, 3, 5, 10, 1, 30), bob.startTime);

    const LmxFeatureInfo& mesher = features.at("Mesher\\2.5");
    EXPECT_EQ("MESHCO", mesher.vendor);
    EXPECT_EQ(4, mesher.total);
    EXPECT_EQ(0, mesher.used);
    EXPECT_TRUE(mesher.users.empty());

    // The short feature line: version after its 'v', vendor from the server's list.
    const LmxFeatureInfo& post = features.at("Post\\3.1");
    EXPECT_EQ("3.1", post.version);
    EXPECT_EQ("ACMESOFT", post.vendor);
    EXPECT_EQ(2, post.total);
    EXPECT_EQ(1, post.used);
    EXPECT_EQ(utcSeconds(2024, 3, 5, 0, 0, 0), post.users.at(userKey("carol", "ws03")).startTime);
}

// The rows follow the order of the feature keys and, within a feature, of its users, which the
// walk with one iterator relies on. The four rows are alice and bob for CFD_Solver, one for Mesher
// and carol for Post. The total in a row is that of the feature, while used is the user's own
// count.
TEST_F(LmxInterfaceTest, CompleteUsage) {
    lmx.parseStatus(lmxFixture("status.txt"), {"6200@lmxhost", ""}, nullptr, false);
    const std::list<UsageRecord> records = lmx.getCompleteUsage();
    ASSERT_EQ(4u, records.size());
    auto row = records.begin();
    EXPECT_EQ("CFD_Solver\\12", row->feature);
    EXPECT_EQ("12", row->version);
    EXPECT_EQ("6200@lmxhost", row->server);
    EXPECT_EQ("ACMESOFT", row->vendor);
    EXPECT_EQ("alice", row->user);
    EXPECT_EQ("ws01", row->host);
    EXPECT_EQ(utcSeconds(2024, 3, 5, 9, 16, 0), row->startTime);
    EXPECT_EQ(10, row->total);
    EXPECT_EQ(2, row->used);
    EXPECT_EQ(0, row->queued);
    EXPECT_EQ("", row->customer);
    ++row;
    EXPECT_EQ("bob", row->user);
    EXPECT_EQ(1, row->used);
    ++row;
    // A feature without checkouts gives one row of its own.
    EXPECT_EQ("Mesher\\2.5", row->feature);
    EXPECT_EQ("2.5", row->version);
    EXPECT_EQ("MESHCO", row->vendor);
    EXPECT_EQ("6200@lmxhost", row->server);
    EXPECT_EQ("", row->user);
    EXPECT_EQ("", row->host);
    EXPECT_EQ(4, row->total);
    EXPECT_EQ(0, row->used);
    EXPECT_EQ(0, row->startTime);
    ++row;
    EXPECT_EQ("Post\\3.1", row->feature);
    EXPECT_EQ("carol", row->user);
}

TEST_F(LmxInterfaceTest, CountQueries) {
    // The pattern "b*" leaves only bob, so CFD_Solver has 1 license for the user of the spec.
    lmx.parseStatus(lmxFixture("status.txt"), {"6200@lmxhost", "", "b*"}, nullptr, false);
    // The numbers are the total, the licenses of the spec's user and the free ones, with -1 where
    // nothing is found. Only the free count falls back to the name: version 13 is not in the
    // table, yet it gives the 7 of version 12, which is 10 minus 3.
    const std::vector<LicenseTest::CountCase> cases = {
        {"CFD_Solver\\12", 10, 1, 7},
        {"Mesher\\2.5", 4, 0, 4},
        // By name alone the first version is found, free as total minus used.
        {"CFD_Solver", -1, -1, 7},
        {"CFD_Solver\\13", -1, -1, 7},
        {"Post", -1, -1, 1},
        {"Other", -1, -1, -1},
        {"", -1, -1, -1},
    };
    LicenseTest::expectCounts(lmx, cases);
    // The log names the key that was found and shows the subtraction, not its result.
    EXPECT_NE(std::string::npos,
              lmx.getLogText().find("LmxInterface::getFreeLicenses: Feature CFD_Solver\\12 have "
                                    "(licenses - used) 10-3"));
}

// With true as the last argument the version is left out of the key, so both blocks land on
// "Solver". Totals add to 3 + 5 = 8 and use to 1 + 2 = 3, which leaves 5 free, and the two
// checkouts of ann@h1 become one user with 3 licenses.
TEST_F(LmxInterfaceTest, KeyedByNameTheBlocksOfAFeatureAddUp) {
    const std::string text = "Feature: Solver Version: 1.0 Vendor: V\n"
                             "1 of 3 license(s) used:\n"
                             "1 license(s) used by ann@h1 [1.2.3.4]\n"
                             "Login time: 2024-01-01 10:00 Checkout time: 2024-01-01 10:00\n"
                             "Feature: Solver Version: 2.0 Vendor: V\n"
                             "2 of 5 license(s) used:\n"
                             "2 license(s) used by ann@h1 [1.2.3.4]\n"
                             "Login time: 2024-01-01 11:00 Checkout time: 2024-01-01 11:00\n";
    lmx.parseStatus(text, {"s"}, nullptr, true);
    ASSERT_EQ(1u, lmx.getFeatures().size());
    const LmxFeatureInfo& solver = lmx.getFeatures().at("Solver");
    EXPECT_EQ(8, solver.total);
    EXPECT_EQ(3, solver.used);
    ASSERT_EQ(1u, solver.users.size());
    EXPECT_EQ(3, solver.users.at(userKey("ann", "h1")).count);
    EXPECT_EQ(5, lmx.getFreeLicenses("Solver"));
}

// A block is read only up to the next feature, and a short or odd line never
// reads past its end.
TEST_F(LmxInterfaceTest, DamagedBlocksStayWithinTheirFeature) {
    const std::string text = "LM-X License Server on\n"
                             "Feature: NoCounts Version: 1 Vendor: V\n"
                             "1 license(s) used by early@h [x]\n"
                             "Feature: NoDenials Version: 2 Vendor: V\n"
                             "2 of 4 license(s) used:\n"
                             "1 license(s) used by ann@h1 [1.2.3.4]\n"
                             "Shared on username: ann\n"
                             "1 license(s) used   by\n"
                             "1 license(s) used by noat [1.2.3.4]\n"
                             "Login time: x y Checkout time: 2024-13 10:00\n"
                             "1 license(s) used by mail@corp.com@h2 [1.2.3.4]\n"
                             "Feature: Third Version: 3 Vendor: V\n"
                             "1 of 1 license(s) used:\n"
                             "1 license(s) used by zed@h3 [1.2.3.4]\n"
                             "1 denial(s) in last 24 hours\n"
                             "1 license(s) used by late@h4 [1.2.3.4]\n"
                             "Feature:\n"
                             "1 of 9 license(s) used:\n"
                             "@END\n"
                             "Feature: AfterEnd Version: 9 Vendor: V\n";
    lmx.parseStatus(text, {"s"}, nullptr, false);
    const auto& features = lmx.getFeatures();
    // Three features remain: a "Feature:" line without a name makes no entry, and nothing after
    // "@END" is read.
    ASSERT_EQ(3u, features.size());
    EXPECT_EQ("", features.at("NoCounts\\1").server);
    // The checkout of "early" comes with no "of ... used" line before it in its block, so it is
    // not taken as a user.
    EXPECT_TRUE(features.at("NoCounts\\1").users.empty());
    EXPECT_EQ(0, features.at("NoCounts\\1").total);

    const LmxFeatureInfo& noDenials = features.at("NoDenials\\2");
    ASSERT_EQ(3u, noDenials.users.size());
    // Where the time line should follow ann's checkout there is a "Shared on" line, and noat's
    // time line has a broken date. Both give a start time of 0, and the checkouts are kept.
    EXPECT_EQ(0, noDenials.users.at(userKey("ann", "h1")).startTime);
    EXPECT_EQ(0, noDenials.users.at(userKey("noat", "")).startTime);
    const LmxUserUsage& mail = noDenials.users.at(userKey("mail@corp.com", "h2"));
    EXPECT_EQ("mail@corp.com", mail.user);
    EXPECT_EQ("h2", mail.host);

    const LmxFeatureInfo& third = features.at("Third\\3");
    // The denial line closes the list of checkouts, so late@h4 after it is not counted.
    ASSERT_EQ(1u, third.users.size());
    EXPECT_EQ(1u, third.users.count(userKey("zed", "h3")));
}

// The key of this user holds the separator twice. Cutting it at the first one would give the user
// "j" and a wrong host, so the rows must carry the name as it was read.
TEST_F(LmxInterfaceTest, AUserNameHoldingTheSeparatorIsKeptWhole) {
    const std::string odd = std::string("j") + LmxFeatureInfo::USER_HOST_SEPARATOR + "rn";
    const std::string text = "Feature: F Version: 1 Vendor: V\n"
                             "1 of 2 license(s) used:\n"
                             "1 license(s) used by " +
                             odd + "@h1 [1.2.3.4]\n";
    lmx.parseStatus(text, {"s"}, nullptr, false);
    const std::list<UsageRecord> records = lmx.getCompleteUsage();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(odd, records.front().user);
    EXPECT_EQ("h1", records.front().host);
}

TEST_F(LmxInterfaceTest, ServerLineForms) {
    struct Case {
        const char* line;
        const char* server;
    };
    // The server is the text after "on" up to the first colon, so "lmxhost:6200" gives only
    // "lmxhost". The last case has no server, and since one object parses all cases, a server kept
    // from the case before would show there.
    const Case cases[] = {
        {"LM-X License Server on 6200@lmxhost:", "6200@lmxhost"},
        {"LM-X License Server on 6200@lmxhost: (up)", "6200@lmxhost"},
        {"LM-X License Server on lmxhost:6200", "lmxhost"},
        {"LM-X License Server on", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        lmx.parseStatus(std::string(c.line) + "\nFeature: F v1\n", {"s"}, nullptr, false);
        ASSERT_EQ(1u, lmx.getFeatures().size());
        EXPECT_EQ(c.server, lmx.getFeatures().at("F\\1").server);
    }
}

TEST_F(LmxInterfaceTest, TextsWithoutFeaturesGiveAnEmptyTable) {
    for (const char* text : {"", "@END", "LM-X License Server on 1@h:\nVendor V: up\n@END",
                             "Error: cannot connect to license server\n"}) {
        SCOPED_TRACE(text);
        // Fills the table first, so that the checks below prove that each parse starts from an
        // empty one.
        lmx.parseStatus(lmxFixture("status.txt"), {"s"}, nullptr, false);
        bool invalid = true;
        lmx.parseStatus(text, {"s"}, &invalid, false);
        // parseStatus accepts these texts as valid, even the one that reads like an error; an
        // empty table alone does not make a poll invalid.
        EXPECT_FALSE(invalid);
        EXPECT_TRUE(lmx.getFeatures().empty());
        EXPECT_TRUE(lmx.getCompleteUsage().empty());
    }
}

TEST_F(LmxInterfaceTest, GetUsageRunsTheToolAndParses) {
    // The blank lines added at the end must change neither the features nor the validity.
    tool.output = lmxFixture("status.txt") + "\n\n  \n";
    bool invalid = true;
    // The return value tells whether the tool ran, and the flag whether its output was a usable
    // status. The two are checked separately here and in the error cases.
    ASSERT_TRUE(lmx.getUsage({"6200@lmxhost", "", "bob"}, &invalid, false));
    EXPECT_FALSE(invalid);
    ASSERT_EQ(1u, tool.calls.size());
    EXPECT_EQ(" -licstat -host lmxhost -port 6200", tool.calls[0]);
    EXPECT_EQ("", lmx.getLastError());
    EXPECT_EQ(3u, lmx.getFeatures().size());
    EXPECT_EQ(1, lmx.getUserLicenses("CFD_Solver\\12"));
    const std::string& log = lmx.getLogText();
    EXPECT_NE(std::string::npos, log.find("LmxInterface::getUsage: Getting usage."));
    EXPECT_NE(std::string::npos,
              log.find("LmxInterface::getUsage: Running:  -licstat -host lmxhost -port 6200"));
    EXPECT_NE(std::string::npos,
              log.find("LmxInterface::getUsage: Adding usage data for user alice for feature "
                       "CFD_Solver"));
    EXPECT_NE(std::string::npos, log.find("LmxInterface::getUsage: Adding Feature info "
                                          "CFD_Solver with used\\total available 3\\10"));
}

// A tool that reached no server prints an error in place of a status: an invalid
// poll whose last error quotes the tool, not a server without features.
TEST_F(LmxInterfaceTest, ErrorOutputsAreInvalidPollsThatQuoteTheTool) {
    struct Case {
        std::string output;
        bool invalid;
        std::string error;
    };
    // The first error line is quoted without its leading blanks, and a second one is ignored. When
    // features follow the error, as in the last case, the poll is valid and the last error is
    // empty again, although the case before had set it.
    const Case cases[] = {
        {"LM-X End-user Utility v4.9.3\n\n++++++++++\nLM-X license server(s):\n----------\n"
         "There are no license server(s) available.\n",
         true, "Status tool reported \"There are no license server(s) available.\""},
        {"LM-X End-user Utility v4.9.3\n\n  XF Error: Unable to connect to license server!\n"
         "XF Error: second\n",
         true, "Status tool reported \"XF Error: Unable to connect to license server!\""},
        {"XF Error: Unable to connect to license server!\n" + lmxFixture("status.txt"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        tool.output = c.output;
        // Starts as the opposite of what is expected, so the comparison fails if getUsage leaves
        // the flag alone.
        bool invalid = !c.invalid;
        ASSERT_TRUE(lmx.getUsage({"6200@lmxhost", ""}, &invalid, false));
        EXPECT_EQ(c.invalid, invalid);
        EXPECT_EQ(c.error, lmx.getLastError());
        EXPECT_EQ(c.invalid, lmx.getFeatures().empty());
    }
}

TEST_F(LmxInterfaceTest, GetUsageFailures) {
    bool invalid = true;
    // An empty spec is turned down before the tool is started, which is why the stub has recorded
    // no call.
    EXPECT_FALSE(lmx.getUsage({}, &invalid, false));
    EXPECT_EQ("No license server", lmx.getLastError());
    EXPECT_TRUE(tool.calls.empty());

    tool.result = Veltra::RUN_CANNOT_START;
    EXPECT_FALSE(lmx.getUsage({"6200@lmxhost", ""}, &invalid, false));
    // The arguments begin with a blank of their own, so two blanks follow the quotes in this
    // message.
    EXPECT_EQ("Failed to execute \"\"  -licstat -host lmxhost -port 6200", lmx.getLastError());
}

TEST_F(LmxInterfaceTest, MakeSpecLogsAndChecksTheSize) {
    struct Case {
        const char* line;
        bool ok;
        const char* logged;
    };
    // The line is split at tabs, and two or three parts are accepted; the user pattern is the
    // optional third.
    const Case cases[] = {
        {"6200@h\tF", true, "LmxInterface: Making spec from 6200@h\tF"},
        {"6200@h\tF\tbob", true, "LmxInterface: Making spec from 6200@h\tF\tbob"},
        {"6200@h", false, "LmxInterface: Invalid spec size - require 2-3."},
        {"a\tb\tc\td", false, "LmxInterface: Invalid spec size - require 2-3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new object for each case keeps log text of earlier cases from satisfying the search.
        LmxInterface fresh;
        std::vector<std::string> spec;
        EXPECT_EQ(c.ok, fresh.makeSpec(c.line, spec));
        EXPECT_NE(std::string::npos, fresh.getLogText().find(c.logged));
    }
}

} // namespace
