/*
 * Reads each recorded status output twice, once through FlexInterface and once through a small
 * line reader built on regular expressions, and requires both to agree. The reader gathers
 * features, counts, users and reservations into one Expected value. The first test compares that
 * value with the parsed table and then with the usage rows built from the table. The second test
 * uses the reader alone, to show that the recordings hold reservations and queued requests at all.
 * Both tests skip when no recordings are found.
 */
#include "programs/collectors/license/FlexInterface.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Veltra::FeatureInfo;
using Veltra::FlexInterface;
using Veltra::UserUsage;

namespace {

// What the checkout lines of one user on one host add up to, read with plain
// regular expressions, independently of the parser.
struct ExpectedUser {
    // The two counts add up over the lines of this user and host, while the fields below them are
    // overwritten by each line and so keep the values of the last one.
    int used = 0;
    int queued = 0;
    std::string version;
    std::string server;
    // Stays 0 when the text in the port's place is not made of digits alone.
    int port = 0;
    int handle = 0;
};

// The counts of a feature's first "Users of" line; a line without a count of
// licenses in use leaves the checkouts to be summed.
struct ExpectedCounts {
    // Holds FeatureInfo::UNCOUNTED instead of a number once the "Users of" line or a later
    // "uncounted" line says so.
    int total = 0;
    int used = 0;
    bool usedFromCheckouts = false;
    // The server of the last "Vendor daemon status (on ...):" line before it.
    std::string server;
};

struct Expected {
    std::set<std::string> features;
    // May hold keys that are not in features, since extract indexes it with [] and that creates
    // missing entries. The set above is therefore the one to compare with the parser's keys.
    std::map<std::string, ExpectedCounts> counts;
    // feature -> user + separator + host -> sums
    std::map<std::string, std::map<std::string, ExpectedUser>> users;
    // Counted over the whole text, not per feature.
    int reservations = 0;
};

// Tries the forms in order. "Total of 5 licenses issued;  Total of 2 licenses in use" gives total
// 5 and used 2 and returns at once. Without that pair the total comes from the "(Error: 5
// licenses" form, becomes UNCOUNTED, or stays 0, and used is left to the checkout lines.
ExpectedCounts countsOf(const std::string& rest, const std::string& server) {
    static const std::regex issued(
        R"(Total of (\d+) licenses? issued;\s+Total of (\d+) licenses? in use)");
    static const std::regex error(R"(\(Error: (\d+) licenses?)");
    ExpectedCounts counts;
    counts.server = server;
    std::smatch match;
    if (std::regex_search(rest, match, issued)) {
        counts.total = std::stoi(match[1]);
        counts.used = std::stoi(match[2]);
        return counts;
    }
    counts.usedFromCheckouts = true;
    if (std::regex_search(rest, match, error)) {
        counts.total = std::stoi(match[1]);
    } else if (rest.find("Uncounted") != std::string::npos) {
        counts.total = FeatureInfo::UNCOUNTED;
    }
    return counts;
}

// Drops the zeros at the end of a dotted version and then a dot left bare: "2023.10" becomes
// "2023.1" and "11.0" becomes "11". A version without a dot, such as "10", keeps its zero because
// there it is part of the number.
std::string trimVersion(std::string version) {
    if (version.find('.') == std::string::npos) {
        return version;
    }
    // The dot found above stops this loop at the latest, so the string cannot run empty here.
    while (version.back() == '0') {
        version.pop_back();
    }
    if (version.back() == '.') {
        version.pop_back();
    }
    return version;
}

// Goes through the text once, carrying the current feature and server from line to line. The first
// kind of line that fits takes the line, so the order of the checks is part of the result.
Expected extract(const std::string& text) {
    static const std::regex section(R"(^\s*Users of ([^:]+):\s*(.*)$)");
    // The groups are user, host, version, server, port, handle and the tail. "ann ws1 /dev/tty
    // (v11.0) (srv/27000 101), start Mon" gives ann, ws1, 11.0, srv, 27000 and 101, with ", start
    // Mon" as the tail.
    static const std::regex checkout(
        R"(^\s*(\S+)\s+(\S+)\s.*\(v([^)]*)\)\s+\(([^/\s]+)/(\S+)\s+(\d+)\)(,\s*start .*| queued.*)$)");
    static const std::regex licenses(R"((\d+) licenses?)");
    static const std::regex uncountedType(R"(^\s*uncounted )");
    static const std::regex vendorStatus(R"(^\s*Vendor daemon status \(on ([^)]*)\):\s*$)");
    Expected expected;
    std::string current;
    std::string server;
    std::istringstream lines(text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        // getline cuts only at the line feed, and '.' in these patterns does not match a carriage
        // return, so the section and checkout patterns would miss lines that end in both.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (std::regex_match(line, match, vendorStatus)) {
            server = match[1];
            continue;
        }
        if (std::regex_match(line, match, section)) {
            // Set even when the users could not be got, so that lines after it are not booked on
            // the feature before.
            current = match[1];
            // Only the first "Users of" line of a feature sets its counts: insert reports false
            // for a repeated name, and the later line changes nothing but the current feature.
            if (match[2].str().rfind("Cannot get users of", 0) != 0 &&
                expected.features.insert(current).second) {
                expected.counts[current] = countsOf(match[2], server);
            }
            continue;
        }
        if (std::regex_search(line, uncountedType)) {
            // Replaces the total taken from the "Users of" line, which stands earlier in the text.
            expected.counts[current].total = FeatureInfo::UNCOUNTED;
            continue;
        }
        // Checked before the checkout pattern, so that a reservation is counted here and cannot
        // turn into a user.
        if (line.find("RESERVATION") != std::string::npos) {
            ++expected.reservations;
            continue;
        }
        if (!std::regex_match(line, match, checkout)) {
            continue;
        }
        // The key is joined with the parser's own separator, so it can be compared directly with
        // the keys of its users table. A new entry starts with both counts at 0.
        ExpectedUser& user =
            expected
                .users[current][match[1].str() + FeatureInfo::USER_HOST_SEPARATOR + match[2].str()];
        const std::string rest = match[7];
        std::smatch count;
        // A tail such as ", start Mon 1/1 10:00, 3 licenses" counts 3, and one that names no
        // number of licenses counts 1.
        const int n = std::regex_search(rest, count, licenses) ? std::stoi(count[1]) : 1;
        const bool queued = rest.find("queued") != std::string::npos;
        (queued ? user.queued : user.used) += n;
        // Summed only where the feature line gave no number in use; otherwise the same licenses
        // would count twice. Queued requests hold no license and are left out.
        if (!queued && expected.counts[current].usedFromCheckouts) {
            expected.counts[current].used += n;
        }
        user.version = trimVersion(match[3]);
        user.server = match[4];
        const std::string port = match[5];
        user.port = std::all_of(port.begin(), port.end(), ::isdigit) ? std::stoi(port) : 0;
        user.handle = std::stoi(match[6]);
    }
    return expected;
}

// Gives an empty list when the samples directory is not set or lacks its lmstat folder, which the
// tests turn into a skip. The list is sorted because a directory iterator promises no order.
std::vector<std::string> sampleFiles() {
    std::vector<std::string> files;
    const std::string dir = VeltraTest::samplesDir();
    if (dir.empty() || !std::filesystem::is_directory(dir + "/lmstat")) {
        return files;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/lmstat")) {
        if (entry.path().extension() == ".txt") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The recorded output of a set with one server down ends right after the license
// type of a feature that has 39 licenses in use and no checkout line: a text cut
// short, which the parser rejects as a whole.
bool cutShort(const std::string& file) {
    return std::filesystem::path(file).filename() == "server_down.txt";
}

TEST(LmstatSamples, EachRecordedOutputIsReadAsItsLinesSay) {
    const std::vector<std::string> files = sampleFiles();
    if (files.empty()) {
        GTEST_SKIP() << "no recorded status outputs";
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string text = VeltraTest::readFile(file);
        FlexInterface flex;
        // Starts as true, so the ASSERT_FALSE below holds only if the parser itself cleared it.
        bool invalid = true;
        flex.parseStatus(text, {file}, &invalid, true);
        if (cutShort(file)) {
            EXPECT_TRUE(invalid);
            continue;
        }
        ASSERT_FALSE(invalid);

        const Expected expected = extract(text);
        std::set<std::string> features;
        for (const auto& [key, info] : flex.getFeatures()) {
            features.insert(key);
        }
        EXPECT_EQ(features, expected.features);

        for (const auto& [key, info] : flex.getFeatures()) {
            SCOPED_TRACE(key);
            // at() throws for a feature that the reader did not see, which ends the test, so a
            // difference in the key sets is reported above first.
            const ExpectedCounts& counts = expected.counts.at(key);
            EXPECT_EQ(info.total, counts.total);
            EXPECT_EQ(info.used, counts.used);
            EXPECT_EQ(info.server, counts.server);
            // The reader makes a users entry only when it meets a checkout line, so a missing
            // entry means no users. The size check below then also keeps the loop from using the
            // end iterator.
            const auto found = expected.users.find(key);
            const std::size_t users = found == expected.users.end() ? 0 : found->second.size();
            ASSERT_EQ(info.users.size(), users);
            for (const auto& [keyView, usage] : info.users) {
                const std::string userKey(keyView);
                SCOPED_TRACE(userKey);
                ASSERT_EQ(found->second.count(userKey), 1u);
                const ExpectedUser& want = found->second.at(userKey);
                EXPECT_EQ(usage.used, want.used);
                EXPECT_EQ(usage.queued, want.queued);
                EXPECT_EQ(usage.version, want.version);
                EXPECT_EQ(usage.server, want.server);
                EXPECT_EQ(usage.serverPort, want.port);
                EXPECT_EQ(usage.handle, want.handle);
            }
        }
        // One row per user, or one for a feature without users; a row's user and
        // host are those of a checkout line, never of a RESERVATION line.
        std::size_t rows = 0;
        for (const auto& [key, info] : flex.getFeatures()) {
            rows += std::max<std::size_t>(info.users.size(), 1);
        }
        const std::list<Veltra::UsageRecord> records = flex.getCompleteUsage();
        EXPECT_EQ(records.size(), rows);
        for (const Veltra::UsageRecord& record : records) {
            // The row of a feature without users has no checkout line to be compared with.
            if (record.user.empty()) {
                continue;
            }
            const auto& users = expected.users.at(record.feature);
            const auto want =
                users.find(record.user + FeatureInfo::USER_HOST_SEPARATOR + record.host);
            ASSERT_NE(want, users.end()) << record.feature << " " << record.user;
            EXPECT_EQ(record.used, want->second.used);
            EXPECT_EQ(record.queued, want->second.queued);
            EXPECT_EQ(record.handle, want->second.handle);
        }
    }
}

// Adds up what the reader finds in all recordings together, so it is enough that one file has a
// reservation and one has a queued request.
TEST(LmstatSamples, TheRecordedOutputsHoldTheCasesTheParserMustMeet) {
    const std::vector<std::string> files = sampleFiles();
    if (files.empty()) {
        GTEST_SKIP() << "no recorded status outputs";
    }
    int reservations = 0;
    int queued = 0;
    for (const std::string& file : files) {
        const Expected expected = extract(VeltraTest::readFile(file));
        reservations += expected.reservations;
        for (const auto& [feature, users] : expected.users) {
            for (const auto& [key, user] : users) {
                queued += user.queued;
            }
        }
    }
    // Without these the conformance test above would prove less than it claims.
    EXPECT_GT(reservations, 0);
    EXPECT_GT(queued, 0);
}

} // namespace
