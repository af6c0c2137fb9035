/*
 * Feeds license status texts, some from fixtures and some written inline after kHead, to
 * FlexInterface::parseStatus and checks the features, users, counts and start times it leaves
 * behind. A test creates a Parsed, calls parse() and then reads the result through keys(),
 * feature() and user(), or through the queries of FlexInterface itself. Whatever changes how a
 * text is read, such as token mode, loaded license files, the logger or a fixed clock, has to be
 * in place before parse() runs. Most tests walk a table of cases and start each case with a fresh
 * Parsed, so nothing carries over from one text to the next.
 */
#include "programs/collectors/license/FlexInterface.h"

#include "LicenseTestSupport.h"
#include "shared/library/common/DateTime.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

using Veltra::FeatureInfo;
using Veltra::FlexInterface;
using Veltra::UserUsage;

namespace {

// The constant is a single character, turned into a string here so that it can be joined with +
// when the tests build the "name, separator, host" keys of FeatureInfo::users.
const std::string kSep(1, FeatureInfo::USER_HOST_SEPARATOR);

// The header of a status text with one server and one vendor daemon.
const std::string kHead = "License server status: 27000@alpha\n"
                          "    License file(s) on alpha: /opt/lic/alpha.lic:\n\n"
                          "     alpha: license server UP (MASTER) v11.16.2\n\n"
                          "Vendor daemon status (on alpha):\n\n"
                          "     acmed: UP v11.16.2\n\n"
                          "Feature usage info:\n\n";

// The flag starts as true, so an EXPECT_FALSE(invalid) passes only if parseStatus really cleared
// it. The parser sits beside it so that a test can configure flex before parsing and query it
// afterwards.
struct Parsed {
    bool invalid = true;
    FlexInterface flex;
};

// keyByName chooses the keys of the feature map: the bare name when true, name, backslash and
// version when false, as in "CADPRO\3.2". In spec the second element is a pattern for features and
// the third a pattern for the user whose licenses are counted separately; the default has neither
// and so takes all features.
void parse(Parsed& parsed, const std::string& text, bool keyByName = true,
           const std::vector<std::string>& spec = {"lic"}) {
    parsed.flex.parseStatus(text, spec, &parsed.invalid, keyByName);
}

// Returns an empty FeatureInfo when the key is missing, so a wrong key shows up as failed
// expectations and not as a crash. Because of that, an expectation of zero or empty also holds for
// a feature that is not there; compare keys() as well where that matters. The reference points
// into parsed and must not outlive it.
const FeatureInfo& feature(const Parsed& parsed, const std::string& key) {
    // Static because the function returns a reference: a plain local would be gone by the time the
    // caller reads it.
    static const FeatureInfo none;
    const auto& features = parsed.flex.getFeatures();
    const auto found = features.find(key);
    return found == features.end() ? none : found->second;
}

// The names are not sorted here, so comparing the result also checks the order in which the map is
// iterated. Expected lists therefore stand in ascending byte order, with upper case first:
// "CADPRO", "SIMX", "tokens".
std::vector<std::string> keys(const Parsed& parsed) {
    std::vector<std::string> names;
    for (const auto& entry : parsed.flex.getFeatures()) {
        names.push_back(entry.first);
    }
    return names;
}

// Null means that no entry exists for this user on this host. The same name on two hosts makes two
// entries, since the host is part of the key. An ASSERT_NE before the pointer is used ends the
// test cleanly when the entry is missing.
const UserUsage* user(const FeatureInfo& info, const std::string& name, const std::string& host) {
    const auto found = info.users.find(name + kSep + host);
    return found == info.users.end() ? nullptr : &found->second;
}

TEST(FlexStatusParser, ServerBlocksAreReadOneAfterTheOther) {
    Parsed parsed;
    parse(parsed, LicenseTest::lmstatFixture("two-servers.txt"));
    EXPECT_FALSE(parsed.invalid);
    EXPECT_EQ(keys(parsed), (std::vector<std::string>{"mesher", "plotter", "solver", "viewer"}));
    // Each row holds a feature, its server and its vendor daemon. The last two rows would show
    // "alpha" or "acmed" if the state of the first server block leaked into the second.
    const std::vector<std::vector<std::string>> expected = {
        {"solver", "alpha", "acmed"},
        {"mesher", "alpha", "acmed"},
        {"viewer", "beta", "betad"},
        {"plotter", "beta", "betad"},
    };
    for (const auto& row : expected) {
        EXPECT_EQ(feature(parsed, row[0]).server, row[1]) << row[0];
        EXPECT_EQ(feature(parsed, row[0]).vendor, row[2]) << row[0];
    }
    const FeatureInfo& solver = feature(parsed, "solver");
    EXPECT_EQ(solver.total, 10);
    EXPECT_EQ(solver.used, 2);
    EXPECT_EQ(solver.version, "2.5");
    EXPECT_EQ(solver.licenseType, "floating license");
    ASSERT_NE(user(solver, "anna", "ws01"), nullptr);
    // The display text itself holds a space here, so it cannot be read as a single word; both
    // parts have to come back. display() is given the key under which the user is stored.
    EXPECT_EQ(user(solver, "anna", "ws01")->display("anna" + kSep + "ws01"), "ws01 ws01_0");
    ASSERT_NE(user(feature(parsed, "viewer"), "carl", "ws03"), nullptr);
    EXPECT_EQ(user(feature(parsed, "viewer"), "carl", "ws03")->server, "beta");
    EXPECT_EQ(user(feature(parsed, "viewer"), "carl", "ws03")->serverPort, 27001);
}

TEST(FlexStatusParser, TokenBasedCheckoutsCountForTheirTokenFeature) {
    Parsed byName;
    // Must come before parse(): the mode decides under which feature a checkout is filed while the
    // text is being read.
    byName.flex.setTokenBased();
    parse(byName, LicenseTest::lmstatFixture("token-based.txt"));
    EXPECT_FALSE(byName.invalid);
    EXPECT_EQ(keys(byName), (std::vector<std::string>{"CADPRO", "SIMX", "tokens"}));
    const FeatureInfo& cad = feature(byName, "CADPRO");
    EXPECT_EQ(cad.version, "3.2");
    EXPECT_EQ(cad.users.size(), 2u);
    ASSERT_NE(user(cad, "anna", "ws01"), nullptr);
    EXPECT_EQ(user(cad, "anna", "ws01")->used, 5);
    EXPECT_EQ(user(cad, "anna", "ws01")->display("anna" + kSep + "ws01"), "ws01:0");
    EXPECT_EQ(feature(byName, "SIMX").users.size(), 1u);
    // The checkouts have moved to the features they were made for, two users to CADPRO and one to
    // SIMX, so the token feature is left with none of its own.
    EXPECT_TRUE(feature(byName, "tokens").users.empty());

    // Keyed by version, the checkouts of CADPRO fall apart into "CADPRO\3" and "CADPRO\3.2", which
    // the run above merged into one entry whose version reads "3.2".
    Parsed byVersion;
    byVersion.flex.setTokenBased();
    parse(byVersion, LicenseTest::lmstatFixture("token-based.txt"), false);
    EXPECT_EQ(keys(byVersion),
              (std::vector<std::string>{"CADPRO\\3", "CADPRO\\3.2", "SIMX\\1", "tokens\\1"}));

    // The same text without token mode: no CADPRO or SIMX appears, and the three users that were
    // split 2 + 1 above all stay with "tokens".
    Parsed plain;
    parse(plain, LicenseTest::lmstatFixture("token-based.txt"));
    EXPECT_EQ(keys(plain), std::vector<std::string>{"tokens"});
    EXPECT_EQ(feature(plain, "tokens").users.size(), 3u);
}

// A feature that token-based checkouts made keeps its counts when a section of its
// own follows: that section's checkouts join its users, its Users line neither
// replaces the total nor counts the uses again.
TEST(FlexStatusParser, ATokenFeatureKeepsItsCountsWhenItsOwnSectionFollows) {
    // The added section names CADPRO directly, with counts of its own (10 issued, 2 in use) and
    // two checkouts. Anna on ws01 is already known from the token-based part, while dora on ws04
    // is new.
    const std::string text =
        LicenseTest::lmstatFixture("token-based.txt") +
        "\nUsers of CADPRO:  (Total of 10 licenses issued;  Total of 2 licenses in use)\n\n"
        "  \"CADPRO\" v3.2, vendor: acmed\n  floating license\n\n"
        "    anna ws01 ws01:0 (v3.2) (alpha/27000 201), start Mon 3/16 9:00\n"
        "    dora ws04 ws04:0 (v3.2) (alpha/27000 202), start Mon 3/16 9:10\n";
    struct Case {
        bool keyByName;
        const char* key;
        std::size_t users;
        int usedByAnna;
    };
    // By name, CADPRO has two users and 5 uses by anna before its own section; her extra checkout
    // makes 6 and dora is the third user. By version, anna's 5 token uses belong to "CADPRO\3", so
    // under "CADPRO\3.2" she has just the 1 from the added section.
    const Case cases[] = {
        {true, "CADPRO", 3, 6},
        {false, "CADPRO\\3.2", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Parsed parsed;
        parsed.flex.setTokenBased();
        parse(parsed, text, c.keyByName);
        ASSERT_FALSE(parsed.invalid);
        const FeatureInfo& cad = feature(parsed, c.key);
        // The section's own line says 10 and 2. Seeing 10 here would mean it replaced the total,
        // and 17 uses would mean its 2 were added on top of the 15.
        EXPECT_EQ(cad.total, 100);
        EXPECT_EQ(cad.used, 15);
        EXPECT_EQ(cad.users.size(), c.users);
        ASSERT_NE(user(cad, "anna", "ws01"), nullptr);
        EXPECT_EQ(user(cad, "anna", "ws01")->used, c.usedByAnna);
        ASSERT_NE(user(cad, "dora", "ws04"), nullptr);
        EXPECT_EQ(user(cad, "dora", "ws04")->used, 1);
    }
}

// A section can hold several info blocks, each with its own version and license type. Keyed by
// name they share one entry, which shows the version and type of the version 1 block while the
// checkouts of the other block still join it. Keyed by version each block has its own entry, even
// one without checkouts such as "cad\1".
TEST(FlexStatusParser, EachInfoBlockOfASectionIsFinishedOnItsOwn) {
    Parsed byName;
    parse(byName, LicenseTest::lmstatFixture("two-info-blocks.txt"));
    EXPECT_FALSE(byName.invalid);
    EXPECT_EQ(keys(byName), (std::vector<std::string>{"cad", "post"}));
    const FeatureInfo& cad = feature(byName, "cad");
    EXPECT_EQ(cad.version, "1");
    EXPECT_EQ(cad.licenseType, "nodelocked license");
    ASSERT_NE(user(cad, "ben", "ws02"), nullptr);
    EXPECT_EQ(user(cad, "ben", "ws02")->used, 2);
    // The version of a checkout is kept apart from that of its info block: ben's line says 1.5,
    // although he is listed under the block of version 2.
    EXPECT_EQ(user(cad, "ben", "ws02")->version, "1.5");
    EXPECT_NE(user(cad, "anna", "ws01"), nullptr);

    Parsed byVersion;
    parse(byVersion, LicenseTest::lmstatFixture("two-info-blocks.txt"), false);
    // A feature for which no version was read still gets the backslash, so its key is "post\" and
    // not "post".
    EXPECT_EQ(keys(byVersion), (std::vector<std::string>{"cad\\1", "cad\\2", "post\\"}));
    EXPECT_TRUE(feature(byVersion, "cad\\1").users.empty());
    EXPECT_EQ(feature(byVersion, "cad\\2").users.size(), 2u);
    EXPECT_EQ(feature(byVersion, "cad\\2").licenseType, "floating license");
}

TEST(FlexStatusParser, FixturesOfDownAndRefusedFeatures) {
    Parsed down;
    parse(down, LicenseTest::lmstatFixture("daemon-down.txt"));
    EXPECT_FALSE(down.invalid);
    // A valid text may yield no features at all. An empty map is therefore no sign of a failed
    // poll; that is what the invalid flag is for.
    EXPECT_TRUE(down.flex.getFeatures().empty());

    // The refused viewer line holds ": ... v" like a vendor daemon line; it is still
    // a section line and leaves the vendor daemon of later features alone.
    Parsed refused;
    parse(refused, LicenseTest::lmstatFixture("cannot-get-users.txt"));
    EXPECT_FALSE(refused.invalid);
    // The refused viewer gets no entry of its own, and the features around it are kept.
    EXPECT_EQ(keys(refused), (std::vector<std::string>{"mesher", "plotter"}));
    EXPECT_EQ(feature(refused, "plotter").vendor, "acmed");
    EXPECT_EQ(feature(refused, "plotter").total, 2);

    Parsed errors;
    parse(errors, LicenseTest::lmstatFixture("error-count.txt"));
    EXPECT_FALSE(errors.invalid);
    EXPECT_EQ(feature(errors, "solver").total, 3);
    EXPECT_EQ(feature(errors, "solver").used, 0);
    // An uncounted feature has the marker UNCOUNTED in place of a total, so code that does
    // arithmetic on total must test for it first. The number in use is still known.
    EXPECT_EQ(feature(errors, "mesher").total, FeatureInfo::UNCOUNTED);
    EXPECT_EQ(feature(errors, "mesher").used, 2);
    EXPECT_EQ(feature(errors, "mesher").licenseType, "nodelocked license");
}

// Being cut short sets the flag but does not clear the map. Features that were finished before the
// cut stay, so a caller has to read the flag to learn that the list may be incomplete.
TEST(FlexStatusParser, ACutShortTextIsInvalidAndKeepsWhatWasFinished) {
    Parsed parsed;
    parse(parsed, LicenseTest::lmstatFixture("cut-short.txt"));
    EXPECT_TRUE(parsed.invalid);
    EXPECT_TRUE(parsed.flex.getFeatures().empty());

    Parsed partial;
    // Feature "a" has neither an info block nor checkouts. Its Users line alone is enough for it
    // to count as finished, which is why it survives the broken text after it.
    parse(partial, kHead +
                       "Users of a:  (Total of 1 license issued;  Total of 0 licenses in use)\n\n" +
                       LicenseTest::lmstatFixture("cut-short.txt"));
    EXPECT_TRUE(partial.invalid);
    EXPECT_EQ(keys(partial), std::vector<std::string>{"a"});
}

// Texts real servers print that must stay valid.
TEST(FlexStatusParser, RealLayoutsStayValid) {
    // The empty line after the license type closes the info block. The bodies below are put
    // together from these two pieces, so that each case differs only in the layout it is about.
    const std::string info = "  \"f\" v1.0, vendor: acmed\n  floating license\n\n";
    const std::string users =
        "Users of f:  (Total of 9 licenses issued;  Total of 3 licenses in use)\n\n";
    // usersOfF counts entries per user and host, not checkout lines.
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> keys;
        std::size_t usersOfF;
    };
    // Some numbers need a second look. "feature listed twice" has three checkout lines but two
    // users, as a on h1 appears in both sections. "four version blocks" gives a single key because
    // the parse is by name. In "closing marker" the line after @END has no counts and would make
    // the text invalid if it were read, so a valid result shows that reading stopped at the
    // marker.
    const Case cases[] = {
        {"empty line between checkouts",
         users + info +
             "    a h1 d (v1) (s/1 1), start Mon 3/16 8:13\n\n"
             "    b h2 d (v1) (s/1 2), start Mon 3/16 8:14\n\n"
             "\t1 RESERVATION for GROUP G (s/1)\n\n"
             "    c h3 d (v1) (s/1 3), start Mon 3/16 8:15\n",
         {"f"},
         3},
        {"next section right after a feature without checkouts",
         "Users of e:  (Total of 1 license issued;  Total of 0 licenses in use)\n" + users + info +
             "    a h1 d (v1) (s/1 1), start Mon 3/16 8:13\n",
         {"e", "f"},
         1},
        {"next section right after the info block",
         users + info + "Users of g:  (Total of 1 license issued;  Total of 0 licenses in use)\n",
         {"f", "g"},
         0},
        {"info line at column 0 after a line of blanks",
         users + "   \n\"f\" v1.0, vendor: acmed, expiry: permanent(no expiration date)\n"
                 "  floating license\n\n    a h1 d (v1) (s/1 1), start Mon 3/16 8:13\n",
         {"f"},
         1},
        {"tab indent and linger and pid",
         users + info +
             "\ta h1 d (v1) (s/1 1), start Mon 3/16 8:13  (linger: 20 / 30)\n"
             "    b h2 d (v1) (s/1 2), start Mon 3/16 8:13, PID: 4242\n",
         {"f"},
         2},
        {"queued lines",
         users + info +
             "    a h1 d 1.0 (v1) (s/1 1) queued for 2 licenses\n"
             "    b h2 d (v1) (s/1 2) queued\n",
         {"f"},
         2},
        {"feature listed twice",
         users + info + "    a h1 d (v1) (s/1 1), start Mon 3/16 8:13\n\n" + users + info +
             "    a h1 d (v1) (s/1 7), start Mon 3/16 8:13\n    b h2 d (v1) (s/1 8), start Mon "
             "3/16 8:13\n",
         {"f"},
         2},
        {"four version blocks",
         users + "  \"f\" v1, vendor: acmed\n  floating license\n\n    a h1 d (v1) (s/1 1), start "
                 "Mon 3/16 8:13\n\n"
                 "  \"f\" v2, vendor: acmed\n  floating license\n\n    b h2 d (v2) (s/1 2), start "
                 "Mon 3/16 8:13\n\n"
                 "  \"f\" v3, vendor: acmed\n  floating license\n\n    c h3 d (v3) (s/1 3), start "
                 "Mon 3/16 8:13\n\n"
                 "  \"f\" v4, vendor: acmed\n  floating license\n\n    d h4 d (v4) (s/1 4), start "
                 "Mon 3/16 8:13\n",
         {"f"},
         4},
        {"displays holding ')' '\"' and '$'",
         users + info +
             "    a h1 x)y\"z$ (v1) (s/1 1), start Mon 3/16 8:13\n"
             "    b h2 \"q),$ (v1) (s/1 2), start Mon 3/16 8:13, 2 licenses\n",
         {"f"},
         2},
        {"old header of the checkout list",
         users + "  \"f\" v1.0, vendor: acmed\n  floating license\n"
                 "    users of f (user host display (version) (server/port handle) start or "
                 "Internet address)\n"
                 "\n    a h1 d (v1) (s/1 1), start Mon 3/16 8:13\n",
         {"f"},
         1},
        {"vendor daemon line between sections",
         users + info +
             "    a h1 d (v1) (s/1 1), start Mon 3/16 8:13\n\n"
             "otherd: UP v11.2\n\nUsers of g:  (Total of 1 license issued;  Total of 0 licenses in "
             "use)\n",
         {"f", "g"},
         1},
        {"dashes end the text",
         users + info +
             "    a h1 d (v1) (s/1 1), start Mon 3/16 8:13\n\n"
             "-----------------------------------\nanything\n",
         {"f"},
         1},
        {"closing marker",
         users + info + "    a h1 d (v1) (s/1 1), start Mon 3/16 8:13\n@END\nUsers of x:\n",
         {"f"},
         1},
    };
    // The name of the case is streamed into each message, since a failure inside the loop would
    // otherwise not tell which layout broke.
    for (const Case& c : cases) {
        Parsed parsed;
        parse(parsed, kHead + c.body);
        EXPECT_FALSE(parsed.invalid) << c.name;
        EXPECT_EQ(keys(parsed), c.keys) << c.name;
        EXPECT_EQ(feature(parsed, "f").users.size(), c.usersOfF) << c.name;
    }
}

// A recorded output names a section "feature1" and its info line "feature0". The
// counts and checkouts are those of the section, so they stay under its name:
// filed under the quoted name they would be reported for another feature, or
// merged into that feature's own section.
TEST(FlexStatusParser, TheSectionNamesTheFeatureEvenWhenItsInfoLineDiffers) {
    Parsed parsed;
    parse(parsed,
          kHead + "Users of feature1:  (Total of 9 licenses issued;  Total of 1 license in use)\n\n"
                  "  \"feature0\" v1.0, vendor: acmed\n  floating license\n\n"
                  "    a h1 d (v1) (s/1 1), start Mon 3/16 8:13\n\n"
                  "Users of feature0:  (Total of 4 licenses issued;  Total of 1 license in use)\n\n"
                  "  \"feature0\" v1.0, vendor: acmed\n  floating license\n\n"
                  "    b h2 d (v1) (s/1 2), start Mon 3/16 8:13\n");
    // The later checks would say little about a text that was given up halfway, so the test stops
    // here if it was not read to its end.
    ASSERT_FALSE(parsed.invalid);
    EXPECT_EQ(keys(parsed), (std::vector<std::string>{"feature0", "feature1"}));
    EXPECT_EQ(feature(parsed, "feature1").total, 9);
    EXPECT_NE(user(feature(parsed, "feature1"), "a", "h1"), nullptr);
    EXPECT_EQ(feature(parsed, "feature0").total, 4);
    // Exactly one user, b on h2: had the checkout of the first section been filed under its quoted
    // name, a on h1 would be here too and make it two.
    EXPECT_EQ(feature(parsed, "feature0").users.size(), 1u);
}

// The version blocks of one section (or a section listed twice) land in one entry
// when keyed by name: the counts of the Users line stay, counts summed from the
// checkouts grow with every block, and so do the spec user's.
TEST(FlexStatusParser, CountsOfSeveralBlocksUnderOneKey) {
    // The first block holds one license each for anna and ben, the second two more for anna on
    // another host. That gives 1 + 1 = 2 in use for v1, 2 for v2 and 4 together; anna has 1, 2 and
    // 3.
    const std::string blocks = "  \"f\" v1, vendor: acmed\n  floating license\n\n"
                               "    anna h1 d (v1) (s/1 1), start Mon 3/16 8:13\n"
                               "    ben h2 d (v1) (s/1 2), start Mon 3/16 8:13\n\n"
                               "  \"f\" v2, vendor: acmed\n  floating license\n\n"
                               "    anna h3 d (v2) (s/1 3), start Mon 3/16 8:13, 2 licenses\n";
    // used and usedByAnna run parallel to keys: the number at an index belongs to the key at the
    // same index, so the three lists need the same length.
    struct Case {
        const char* name;
        std::string section;
        bool keyByName;
        std::vector<std::string> keys;
        std::vector<int> used;
        std::vector<int> usedByAnna;
    };
    // A count on the Users line wins over the sum of the checkouts: the counted cases show 7,
    // under each version key as well, although the checkouts add up to just 4. Uncounted sections
    // have no such number and show the sums. Anna's share comes from the checkouts in both kinds.
    const Case cases[] = {
        {"counted, by name",
         "Users of f:  (Total of 9 licenses issued;  Total of 7 licenses in use)\n\n",
         true,
         {"f"},
         {7},
         {3}},
        {"uncounted, by name", "Users of f:  (Uncounted, node-locked)\n\n", true, {"f"}, {4}, {3}},
        {"counted, by version",
         "Users of f:  (Total of 9 licenses issued;  Total of 7 licenses in use)\n\n",
         false,
         {"f\\1", "f\\2"},
         {7, 7},
         {1, 2}},
        {"uncounted, by version",
         "Users of f:  (Uncounted, node-locked)\n\n",
         false,
         {"f\\1", "f\\2"},
         {2, 2},
         {1, 2}},
    };
    for (const Case& c : cases) {
        Parsed parsed;
        // The empty second element lets all features through, and "ANNA" has to match the "anna"
        // of the text, so the user pattern ignores case.
        parse(parsed, kHead + c.section + blocks, c.keyByName, {"lic", "", "ANNA"});
        ASSERT_FALSE(parsed.invalid) << c.name;
        // Stops the test on a mismatch, because the loop below looks up each expected key and
        // feature() would hand back an empty entry for a missing one.
        ASSERT_EQ(keys(parsed), c.keys) << c.name;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(feature(parsed, c.keys[i]).used, c.used[i]) << c.name;
            EXPECT_EQ(feature(parsed, c.keys[i]).usedBySpecUser, c.usedByAnna[i]) << c.name;
            // getUserLicenses takes the key of the map, so with keys by version it must be given
            // "f\2" and not "f".
            EXPECT_EQ(parsed.flex.getUserLicenses(c.keys[i]), c.usedByAnna[i]) << c.name;
        }
    }
}

// Checks how single checkout lines add up per user. a has 4 + 1 = 5, and the linger and PID notes
// change nothing. b only waits: 2 for the first line and 1 for the line without a number make 3
// queued and none in use. The borrowed license of c is not counted as used. d collects 1 + 2 = 3
// over two sections of the same feature.
TEST(FlexStatusParser, CountsOfRealLayouts) {
    const std::string head =
        kHead + "Users of f:  (Total of 9 licenses issued;  Total of 3 licenses in use)\n\n"
                "  \"f\" v1.0, vendor: acmed\n  floating license\n\n";
    Parsed parsed;
    parse(parsed, head +
                      "    a h1 d (v1) (s/1 1), start Mon 3/16 8:13, 4 licenses (linger: 20 / 30)\n"
                      "    a h1 d (v1) (s/1 2), start Mon 3/16 8:14, PID: 77\n"
                      "    b h2 d (v1) (s/1 3) queued for 2 licenses\n"
                      "    b h2 d (v1) (s/1 4) queued\n"
                      "    c h3 d (v1) (s/1 5), start Mon 3/16 8:14, borrowed\n"
                      "    d h4 d (v1) (s/1 5), start Mon 3/16 8:14\n\n"
                      "Users of f:  (Total of 9 licenses issued;  Total of 3 licenses in use)\n\n"
                      "  \"f\" v1.0, vendor: acmed\n  floating license\n\n"
                      "    d h4 d (v1) (s/1 6), start Mon 3/16 8:14, 2 licenses\n");
    ASSERT_FALSE(parsed.invalid);
    const FeatureInfo& f = feature(parsed, "f");
    // The checkouts add up to 5 + 3 = 8, yet the feature reports the 3 of its Users line, and the
    // second, identical section does not double it.
    EXPECT_EQ(f.used, 3);
    EXPECT_EQ(user(f, "a", "h1")->used, 5);
    EXPECT_EQ(user(f, "b", "h2")->used, 0);
    EXPECT_EQ(user(f, "b", "h2")->queued, 3);
    EXPECT_EQ(user(f, "c", "h3")->used, 0);
    EXPECT_EQ(user(f, "d", "h4")->used, 3);
}

// The counterpart of RealLayoutsStayValid: each body follows the intact kHead, so the flag can be
// blamed on the body alone.
TEST(FlexStatusParser, MalformedTextsAreInvalid) {
    const std::string users =
        "Users of f:  (Total of 9 licenses issued;  Total of 3 licenses in use)\n\n";
    const std::string info = "  \"f\" v1.0, vendor: acmed\n  floating license\n\n";
    struct Case {
        const char* name;
        std::string body;
    };
    // Where a text ends matters. An info block without checkouts is accepted when another section
    // follows, as in "next section right after the info block" above, but a text that stops there
    // is taken as cut short, even with blank lines after it. In the same way a loose line between
    // sections is accepted if it reads as a vendor daemon line, while "something else" is not.
    const Case cases[] = {
        {"section line without counts at the end", "Users of f:\n"},
        {"ends after the info line", users + "  \"f\" v1.0, vendor: acmed\n"},
        {"ends after the license type",
         users + "  \"f\" v1.0, vendor: acmed\n  floating license\n"},
        {"ends after the license type and blank lines",
         users + "  \"f\" v1.0, vendor: acmed\n  floating license\n\n  \t\n"},
        {"info line without a vendor", users + "  \"f\" v1.0\n  floating license\n\n"},
        {"info line without a closing quote",
         users + "  \"f v1.0, vendor: acmed\n  floating license\n\n"},
        {"checkout without a start time", users + info + "    a h d (v1) (s/1 1), 2 licenses\n"},
        {"start time without its minute",
         users + info + "    a h d (v1) (s/1 1), start Mon 3/16 8:\n"},
        {"start time without its day",
         users + info + "    a h d (v1) (s/1 1), start Mon 3/ 8:13\n"},
        {"checkout cut short at the end", users + info +
                                              "    a h d (v1) (s/1 1), start Mon 3/16 8:13\n"
                                              "    b h d (v1) (s/1"},
        {"section line without ':'",
         users + info + "    a h d (v1) (s/1 1), start Mon 3/16 8:13\n\nUsers of g\n"},
        {"stray line after a feature",
         users + info + "    a h d (v1) (s/1 1), start Mon 3/16 8:13\n\nsomething else\n"},
    };
    for (const Case& c : cases) {
        Parsed parsed;
        parse(parsed, kHead + c.body);
        EXPECT_TRUE(parsed.invalid) << c.name;
    }
}

TEST(FlexStatusParser, TheSpecChoosesFeaturesAndUser) {
    const std::string text = LicenseTest::lmstatFixture("two-servers.txt");
    struct Case {
        std::vector<std::string> spec;
        std::vector<std::string> keys;
    };
    // In a feature pattern * stands for a run of characters and ? for exactly one: "?e*" takes
    // mesher but not solver, viewer or plotter, whose second letters differ. A pattern may name a
    // version too, as in "solver\2.5", even though the resulting key is still the bare name. A
    // pattern that matches nothing gives an empty map and a valid poll.
    const Case cases[] = {
        {{"lic", "solver"}, {"solver"}},
        {{"lic", "solver\\2.5"}, {"solver"}},
        {{"lic", "*er"}, {"mesher", "plotter", "solver", "viewer"}},
        {{"lic", "?e*"}, {"mesher"}},
        {{"lic", "v*"}, {"viewer"}},
        {{"lic", ""}, {"mesher", "plotter", "solver", "viewer"}},
        {{"lic", "nothing"}, {}},
    };
    for (const Case& c : cases) {
        Parsed parsed;
        parse(parsed, text, true, c.spec);
        EXPECT_FALSE(parsed.invalid) << c.spec[1];
        EXPECT_EQ(keys(parsed), c.keys) << c.spec[1];
    }

    Parsed byUser;
    // The user pattern takes wildcards and ignores case as well, so "AN*" finds anna. She holds 1
    // of the 2 solver licenses in use, and the viewer is used by someone else.
    parse(byUser, text, true, {"lic", "", "AN*"});
    EXPECT_EQ(feature(byUser, "solver").usedBySpecUser, 1);
    EXPECT_EQ(feature(byUser, "viewer").usedBySpecUser, 0);
    EXPECT_EQ(byUser.flex.getUserLicenses("solver"), 1);
}

// A line of dashes ends one server's block, wherever it stands; it is never a
// checkout, so it neither cuts the text short nor hides the blocks after it.
TEST(FlexStatusParser, ADashLineEndsOnlyItsServersBlock) {
    // Sixty dashes are one length among several: other cases use twenty, so the parser must not
    // depend on an exact number.
    const std::string dashes(60, '-');
    const std::string checkout =
        "    anna ws01 ws01 (v2.5) (alpha/27000 101), start Mon 3/16 8:13\n";
    // Ends right after a checkout line, so dashes added to it stand where the next checkout could
    // be, with no empty line to announce the end of the list.
    const std::string solver =
        kHead +
        "Users of solver:  (Total of 10 licenses issued;  Total of 1 license in use)\n\n"
        "  \"solver\" v2.5, vendor: acmed\n  floating license\n\n" +
        checkout;
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> keys;
        std::size_t solverUsers;
    };
    // In "twenty dashes" the solver is listed before the dashes and again in the fixture after
    // them. Anna on ws01 is in both, makes one entry, and so the expected number of users is 2 and
    // not 3.
    const Case cases[] = {
        {"after a feature",
         LicenseTest::lmstatFixture("dash-after-feature.txt"),
         {"mesher", "plotter", "solver", "viewer"},
         1},
        {"after a checkout",
         LicenseTest::lmstatFixture("dash-after-checkout.txt"),
         {"solver", "viewer"},
         2},
        {"after the last checkout of the text", solver + dashes + "\n", {"solver"}, 1},
        {"after a checkout, then an empty line", solver + dashes + "\n\n", {"solver"}, 1},
        {"twenty dashes",
         solver + "\n" + std::string(20, '-') + "\n" +
             LicenseTest::lmstatFixture("two-servers.txt"),
         {"mesher", "plotter", "solver", "viewer"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed;
        parse(parsed, c.text);
        EXPECT_FALSE(parsed.invalid);
        EXPECT_EQ(keys(parsed), c.keys);
        EXPECT_EQ(feature(parsed, "solver").users.size(), c.solverUsers);
        // Cases without a viewer get the empty entry from feature() and skip this. For the others,
        // server and vendor must be those of the block after the dashes, not the ones in force
        // before them.
        if (feature(parsed, "viewer").users.size() == 1) {
            EXPECT_EQ(feature(parsed, "viewer").server, "beta");
            EXPECT_EQ(feature(parsed, "viewer").vendor, "betad");
        }
    }
}

// Pooled servers, or vendors sharing a feature name, each issue licenses of their
// own: the feature adds them up, and each vendor's rows carry what it issues.
TEST(FlexStatusParser, EachServerOfAFeatureAddsItsCounts) {
    Parsed parsed;
    parse(parsed, LicenseTest::lmstatFixture("feature-on-two-servers.txt"));
    ASSERT_FALSE(parsed.invalid);
    const FeatureInfo& solver = feature(parsed, "solver");
    // Sums over both servers: 18 issued and 4 in use leave the 14 free licenses checked below. For
    // the viewer, 12 issued and 10 free mean that 2 are in use.
    EXPECT_EQ(solver.total, 18);
    EXPECT_EQ(solver.used, 4);
    EXPECT_EQ(solver.users.size(), 3u);
    EXPECT_EQ(parsed.flex.getTotalLicenses("solver"), 18);
    EXPECT_EQ(parsed.flex.getFreeLicenses("solver"), 14);
    EXPECT_EQ(parsed.flex.getTotalLicenses("viewer"), 12);
    EXPECT_EQ(parsed.flex.getFreeLicenses("viewer"), 10);

    // Each record is flattened to one string so that content and order are compared together. The
    // total of a row belongs to the vendor: acmed serves solver on both servers and shows the
    // pooled 18 on each row, while the viewer's 12 is split into 7 of betad and 5 of acmed. A
    // vendor without checkouts still gets a row, with an empty user, hence the trailing space in
    // the last string.
    std::vector<std::string> rows;
    for (const Veltra::UsageRecord& record : parsed.flex.getCompleteUsage()) {
        rows.push_back(record.feature + " " + record.server + " " + record.vendor + " " +
                       std::to_string(record.total) + " " + record.user);
    }
    EXPECT_EQ(rows,
              (std::vector<std::string>{"solver alpha acmed 18 anna", "solver beta acmed 18 ben",
                                        "solver beta acmed 18 carl", "viewer beta betad 7 dora",
                                        "viewer alpha acmed 5 "}));
}

// The same server and vendor daemon listing a feature twice keep its first counts;
// another daemon of that server adds its own.
TEST(FlexStatusParser, OneServerListingAFeatureTwiceKeepsItsCounts) {
    const std::string users =
        "Users of f:  (Total of 4 licenses issued;  Total of 1 license in use)\n\n"
        "  \"f\" v1.0, vendor: acmed\n  floating license\n\n";
    struct Case {
        const char* name;
        std::string between;
        int total;
        int used;
    };
    // The section is repeated word for word, including "vendor: acmed" on its info line, so what
    // tells the daemons apart is the "otherd: UP" status line before it. The same daemon keeps 4
    // and 1; another one brings 4 + 4 = 8 and 1 + 1 = 2. The checkouts of both sections are kept
    // in either case, which makes two users.
    const Case cases[] = {
        {"same daemon", "", 4, 1},
        {"another daemon", "     otherd: UP v11.16.2\n\nFeature usage info:\n\n", 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed;
        parse(parsed, kHead + users + "    a h1 d (v1) (alpha/1 1), start Mon 3/16 8:13\n\n" +
                          c.between + users + "    b h2 d (v1) (alpha/1 2), start Mon 3/16 8:13\n");
        ASSERT_FALSE(parsed.invalid);
        EXPECT_EQ(feature(parsed, "f").total, c.total);
        EXPECT_EQ(feature(parsed, "f").used, c.used);
        EXPECT_EQ(feature(parsed, "f").users.size(), 2u);
    }
}

// The license files count a feature for every server they name: pooled servers
// that both take their count from them do not count it twice.
TEST(FlexStatusParser, ALicenseFileCountCountsOnceForPooledServers) {
    VeltraTest::TempDir dir;
    // The single FEATURE line grants 12 licenses and names no server, while the file lists two.
    // Counting it once per server would give 24.
    const std::string license =
        dir.write("pool.lic", "SERVER alpha ANY 27000\nSERVER beta ANY 27001\nVENDOR acmed\n"
                              "FEATURE solver acmed 2.0 permanent 12 SIGN=1\n");
    Parsed parsed;
    // Loaded before the status text is parsed, so that the count of the file is known when the
    // solver sections are read; from the status text alone the total would be 18, as in
    // EachServerOfAFeatureAddsItsCounts.
    ASSERT_TRUE(parsed.flex.loadLicenseFiles(license));
    parse(parsed, LicenseTest::lmstatFixture("feature-on-two-servers.txt"));
    ASSERT_FALSE(parsed.invalid);
    EXPECT_EQ(parsed.flex.getTotalLicenses("solver"), 12);
    for (const Veltra::UsageRecord& record : parsed.flex.getCompleteUsage()) {
        if (record.feature == "solver") {
            EXPECT_EQ(record.total, 12) << record.user;
        }
    }
    // The license file does not mention the viewer, so this 12 is the 7 + 5 of the status text; it
    // only happens to equal the solver's number.
    EXPECT_EQ(parsed.flex.getTotalLicenses("viewer"), 12);
}

// A server's clock may run a little ahead of the poll's: a start up to a day after
// the poll is still this year's.
TEST(FlexStatusParser, StartTimesTakeThePollYear) {
    struct Case {
        const char* start;
        std::int32_t seconds;
    };
    // A status text gives no year, so it has to be derived from the poll time, here 7 January
    // 13:00. The last two rows straddle the limit of one day: 8 January 12:59 is 23 hours 59
    // minutes ahead and stays in 2026, 13:01 is two minutes later and falls back to 2025. The
    // weekday does not decide: 8 January 2025 was no Thursday, yet the row expects that year.
    const Case cases[] = {
        {"Sat 1/3 8:13", 1767427980},    // 2026-01-03T08:13Z
        {"Tue 12/30 23:59", 1767139140}, // 2025-12-30T23:59Z
        {"Thu 1/8 12:59", 1767877140},   // 2026-01-08T12:59Z
        {"Thu 1/8 13:01", 1736341260},   // 2025-01-08T13:01Z
    };
    std::string text = kHead +
                       "Users of f:  (Total of 9 licenses issued;  Total of 4 licenses in use)\n\n"
                       "  \"f\" v1.0, vendor: acmed\n  floating license\n\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The index becomes the user name, which gives each start time an entry of its own and
        // lets the loop below find the case it came from.
        text += "    u" + std::to_string(i) + " h d (v1) (s/1 1), start " + cases[i].start + "\n";
    }
    // Has to be in force before parse(), as the poll time checked below is taken from this clock.
    LicenseTest::FixedTime time(1767790800); // 2026-01-07T13:00:00Z
    Parsed parsed;
    parse(parsed, text);
    ASSERT_FALSE(parsed.invalid);
    EXPECT_EQ(parsed.flex.getPollTime(), 1767790800);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const UserUsage* usage = user(feature(parsed, "f"), "u" + std::to_string(i), "h");
        ASSERT_NE(usage, nullptr) << cases[i].start;
        EXPECT_EQ(usage->startTime, cases[i].seconds) << cases[i].start;
    }
}

// Start times are those of their date in the zone minute by minute, also in the
// hours in which the zone's offset changes at the half hour (a daylight offset of
// 30 minutes, ending at 02:00 standard time less it).
TEST(FlexStatusParser, StartTimesFollowTheZoneMinuteByMinute) {
    // 2026-12-01T00:00:00Z
    LicenseTest::FixedTime time(1796083200, "+10:30 (+00:30 10M1W6D2H-4M1W6D2H)");
    // Keeps what was written into the text, so that the expected time can be worked out later from
    // the same numbers.
    struct Start {
        int month, day, hour, minute;
    };
    std::vector<Start> starts;
    std::string text = kHead + "Users of f:  (Total of 9 licenses issued;  Total of 1 license "
                               "in use)\n\n  \"f\" v1.0, vendor: acmed\n  floating license\n\n";
    // The zone changes in the first week of April and of October, and days 1 to 7 contain each
    // weekday once, so the change is hit without computing its date. Hours 0 to 3 surround the
    // change at about 02:00, and steps of 7 minutes fall on both sides of the half hour. That
    // makes 2 * 7 * 4 * 9 = 504 checkouts, each with a user of its own. The poll in December lies
    // after them all, so their year is 2026.
    for (int month : {4, 10}) {
        for (int day = 1; day <= 7; ++day) {
            for (int hour = 0; hour < 4; ++hour) {
                for (int minute = 0; minute < 60; minute += 7) {
                    const std::string n = std::to_string(starts.size());
                    text += "    u" + n + " h d (v1) (s/1 " + n + "), start Sun " +
                            std::to_string(month) + "/" + std::to_string(day) + " " +
                            std::to_string(hour) + ":" + std::to_string(minute) + "\n";
                    starts.push_back(Start{month, day, hour, minute});
                }
            }
        }
    }
    Parsed parsed;
    parse(parsed, text);
    ASSERT_FALSE(parsed.invalid);
    std::int32_t hourStart = 0;
    bool offsetChangesWithinAnHour = false;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const Start& s = starts[i];
        // Converts each date and time separately, as the reference for what the parser made of the
        // same minute.
        const std::int32_t expected =
            Veltra::DateTime(2026, s.month, s.day, s.hour, s.minute, 0).getSeconds();
        const UserUsage* usage = user(feature(parsed, "f"), "u" + std::to_string(i), "h");
        ASSERT_NE(usage, nullptr) << i;
        EXPECT_EQ(usage->startTime, expected) << s.month << "/" << s.day << " " << s.hour << ":"
                                              << s.minute;
        // Remembers the time of minute 0, which comes first in each hour of the loops above. With
        // a steady offset, 1:35 lies 35 * 60 = 2100 seconds after 1:00; a difference of another
        // size means that the offset changed within the hour.
        hourStart = s.minute == 0 ? expected : hourStart;
        offsetChangesWithinAnHour |= expected - hourStart != s.minute * 60;
    }
    // Guards the test itself: if no tested hour contained a change of offset, the comparisons
    // above would also pass for a parser that converts the hour once and adds the minutes.
    EXPECT_TRUE(offsetChangesWithinAnHour);
}

// With this name the stored key holds the separator twice, once inside the name and once before
// the host. Splitting it at the first one would report the user "us" and push "er" into the host.
TEST(FlexStatusParser, AUserNameHoldingTheSeparatorStaysWhole) {
    const std::string name = "us" + kSep + "er";
    Parsed parsed;
    parse(parsed, kHead +
                      "Users of f:  (Total of 9 licenses issued;  Total of 1 license in use)\n\n"
                      "  \"f\" v1.0, vendor: acmed\n  floating license\n\n    " +
                      name + " h1 d (v1) (s/1 1), start Mon 3/16 8:13\n");
    ASSERT_FALSE(parsed.invalid);
    const std::list<Veltra::UsageRecord> records = parsed.flex.getCompleteUsage();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().user, name);
    EXPECT_EQ(records.front().host, "h1");
}

// Each level shows what the lower ones show and more: 0 is silent, 1 reports problems, 4 adds the
// progress messages and 5 the details of features and checkouts. The runs of blanks inside the
// expected lines are part of the output, so a changed indent fails here too.
TEST(FlexStatusParser, DebugLinesFollowTheLevel) {
    struct Case {
        int level;
        const char* fixture;
        std::vector<std::string> seen;
        std::vector<std::string> unseen;
    };
    const Case cases[] = {
        {5,
         "two-servers.txt",
         {"FlexInterface: Got feature \"solver\"", "FlexInterface:          Handle: 303",
          "FlexInterface:          Display: ws01 ws01_0"},
         {}},
        {4,
         "two-servers.txt",
         {"FlexInterface: Getting feature sections..."},
         {"FlexInterface: Got feature", "Getting feature info"}},
        {1,
         "cut-short.txt",
         {"FlexInterface: Could not find server details in entry",
          "FlexInterface:    End of output from tool - assuming invalid poll"},
         {"FlexInterface: Getting feature sections..."}},
        {0, "cut-short.txt", {}, {"FlexInterface"}},
    };
    for (const Case& c : cases) {
        // Declared before parsed and therefore destroyed after it, so the log unit handed to flex
        // stays alive as long as flex does.
        LicenseTest::CapturedLog log(c.level);
        Parsed parsed;
        // Set before parse(), because the lines looked for are written while the text is being
        // read.
        parsed.flex.setLogger(log.unit);
        parse(parsed, LicenseTest::lmstatFixture(c.fixture));
        for (const std::string& line : c.seen) {
            EXPECT_TRUE(log.saw(line)) << c.level << ": " << line;
        }
        for (const std::string& line : c.unseen) {
            EXPECT_FALSE(log.saw(line)) << c.level << ": " << line;
        }
    }
}

} // namespace
