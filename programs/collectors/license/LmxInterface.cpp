/*
 * Asks the LM-X status tool about one server and turns its text into a table of features with
 * their users, from which rows and counts are served. getUsage runs the tool and adds an end mark;
 * parseStatus then reads the header up to the first feature line and goes on block by block. The
 * reading methods share one position and one line by reference: each stops with the next feature
 * line already in the line, ready for the caller. Rows and counts come from the table of the last
 * parsed text, so getUsage has to come first.
 */
#include "LmxInterface.h"

#include "StatusFields.h"

#include "libraries/platform/source/CommandLine.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/StringUtils.h"

namespace Veltra {

namespace {

using VeltraPlatform::CommandLine;

// getUsage appends this line itself, and the reading loops compare with it exactly, not as a
// pattern.
const char* const kEnd = "@END";
const char* const kFeatureLine = "Feature: *";
// Fits a line such as "3 of 10 license(s) used": the first word is the used count, the third the
// total.
const char* const kCountsLine = "* * * license(s) *";
const char* const kCheckoutLine = "* license(s) * * * *";
const char* const kLoginLine = "Login time: * * Checkout time: * *";
const char* const kDenialsLine = "* denial(s) in last 24 hours";
const char* const kCheckoutTime = "Checkout time: ";

bool matches(const std::string& pattern, const std::string& line) {
    return StringUtils::matchWildcard(pattern, line);
}

// "LM-X License Server on 6200@host:": the fifth word without what follows ':' in
// its host part.
std::string serverOf(const std::string& line) {
    const std::string word = StatusFields::wordAt(StatusFields::words(line), 4);
    const std::size_t at = word.find('@');
    if (at == std::string::npos) {
        return StatusFields::cutAt(word, ":");
    }
    return word.substr(0, at + 1) + StatusFields::cutAt(word.substr(at + 1), ":");
}

// "XF Error: Unable to connect to license server!" or "There are no license
// server(s) available.": the tool reached no server.
bool isErrorLine(const std::string& line) {
    return matches("XF Error:*", line) ||
           matches("There are no license server(s) available*", line);
}

// "Vendor NAME: ...": the text after the first blank up to ':'.
std::string vendorOf(const std::string& line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        return std::string();
    }
    return StatusFields::cutAt(line.substr(blank + 1), ":");
}

// "Feature: NAME Version: 1.0 Vendor: VENDOR" or "Feature: NAME v1.0".
void readFeatureLine(const std::string& line, LmxFeatureInfo& feature) {
    const std::vector<std::string> words = StatusFields::words(line);
    feature.name = StatusFields::wordAt(words, 1);
    // The number of words tells the two forms apart. The three-word form names no vendor, so the
    // one from the header, which parseStatus has set before, stays in place. With any other number
    // of words just the name is taken.
    if (words.size() == 6) {
        feature.version = words[3];
        StringUtils::trimNumber(feature.version);
        feature.vendor = words[5];
    } else if (words.size() == 3) {
        const std::size_t v = words[2].find('v');
        // Drops everything up to the first 'v': "v2.5" becomes "2.5", and a word without a 'v' is
        // kept whole.
        feature.version = v == std::string::npos ? words[2] : words[2].substr(v + 1);
    }
}

// "2024-03-05 09:16" (seconds optional) in the process zone; 0 when the date is not
// year-month-day.
std::int32_t checkoutTimeOf(const std::string& line) {
    // Only the text behind the checkout label counts; the login time earlier in the same line is
    // ignored.
    const std::vector<std::string> words =
        StatusFields::words(StatusFields::valueAfter(line, kCheckoutTime));
    std::vector<std::string> date;
    StringUtils::split(StatusFields::wordAt(words, 0), '-', date);
    if (date.size() != 3) {
        return 0;
    }
    std::vector<std::string> time;
    StringUtils::split(StatusFields::wordAt(words, 1), ':', time);
    // Brings the list to exactly three fields so that the indexes below exist: "09:16" becomes
    // "09", "16" and an empty text for the seconds.
    time.resize(3);
    const DateTime start(StatusFields::number(date[0]), StatusFields::number(date[1]),
                         StatusFields::number(date[2]), StatusFields::number(time[0]),
                         StatusFields::number(time[1]), StatusFields::number(time[2]));
    return start.getSeconds();
}

} // namespace

LmxInterface::LmxInterface() : LicenseInterface(TYPE_LMX) {}

LmxInterface::~LmxInterface() = default;

// Takes port@host apart: "6200@host" gives port 6200 and host "host". Without an '@' the whole
// text is the port and the host is empty. The leading blank lets getUsage join the result directly
// to the command in its log text.
std::string LmxInterface::makeArguments(const std::string& server) {
    const std::size_t at = server.find('@');
    const std::string port = server.substr(0, at);
    const std::string host = at == std::string::npos ? std::string() : server.substr(at + 1);
    return " -licstat -host " + CommandLine::quoteIfNeeded(host) + " -port " +
           CommandLine::quoteIfNeeded(port);
}

// A false return happens before parsing, so the feature table still holds the previous poll. True
// means only that the tool ran; whether its text was a status is told by the invalid flag.
bool LmxInterface::getUsage(const std::vector<std::string>& spec, bool* invalid, bool keyByName) {
    appendLog("LmxInterface::getUsage: Getting usage.");
    debug(3, "LmxInterface: Getting usage.");
    // runStatusCommand sets the error only on failure, so an old one would otherwise outlive a
    // successful poll.
    lastError_.clear();
    if (spec.empty()) {
        lastError_ = "No license server";
        debug(1, "LmxInterface: ERROR: ", lastError_);
        return false;
    }
    dumpOutput("License server", spec[0]);
    const std::string arguments = makeArguments(spec[0]);
    appendLog("LmxInterface::getUsage: Running: " + statusCommand_ + arguments);
    debug(4, "LmxInterface: Running \"", statusCommand_, "\" with argument(2) \"", arguments,
          "...");
    std::string output;
    if (!runStatusCommand(arguments, output)) {
        debug(1, "LmxInterface: Failed to run poll program");
        return false;
    }
    StringUtils::trimRight(output);
    dumpOutput("Status Output ", output);
    appendLog("LmxInterface::getUsage: Status output.... ", output);
    debug(5, "LmxInterface: Got data:\n", output);
    // Added after the trailing blanks are trimmed, so the mark stands on a line of its own even
    // for an empty output, and after the dump and the log entry, so neither of them shows it.
    output += "\n@END";
    appendLog("LmxInterface::getUsage: Parsing license status..");
    debug(4, "LmxInterface: Preparing to parse data...");
    debug(4, "LmxInterface: Parsing license status..");
    parseStatus(output, spec, invalid, keyByName);
    return true;
}

void LmxInterface::parseStatus(const std::string& text, const std::vector<std::string>& spec,
                               bool* invalid, bool keyByName) {
    // The table describes a single poll; features that the server no longer reports must not
    // linger.
    features_.clear();
    pollTime_ = DateTime().getSeconds();
    if (invalid != nullptr) {
        *invalid = false;
    }
    // The user pattern is the optional third field. When it is empty, usedBySpecUser stays 0 for
    // all features.
    const std::string specUser = spec.size() > 2 ? spec[2] : std::string();
    std::size_t position = 0;
    std::string line;
    Header header;
    bool haveFeature = readHeader(text, position, line, header);
    // An error line counts only when no feature follows it; a text that has both is read as a
    // normal status.
    if (!haveFeature && !header.error.empty()) {
        statusToolError("LmxInterface", header.error, invalid);
        return;
    }
    // On entry to each round the line is a feature line. readFeatureBlock overwrites it with the
    // next one, so readFeatureLine has to run first.
    while (haveFeature) {
        LmxFeatureInfo feature;
        feature.server = header.server;
        feature.vendor = header.vendor;
        readFeatureLine(line, feature);
        haveFeature = readFeatureBlock(text, position, line, specUser, feature);
        // The check comes after the block has been read, so a feature without a name is skipped
        // together with its lines and the loop still moves forward.
        if (feature.name.empty()) {
            continue;
        }
        appendLog("LmxInterface::getUsage: Adding Feature info " + feature.name +
                  " with used\\total available " + std::to_string(feature.used) + "\\" +
                  std::to_string(feature.total));
        // The key is "solver" by name alone, or "solver\2.5" with the version. getFreeLicenses
        // relies on this backslash, so both places must change together.
        StatusFields::store(
            features_, keyByName ? feature.name : feature.name + "\\" + feature.version, feature);
    }
}

// Looking only before the first feature keeps a stray line further down from
// skipping feature blocks.
bool LmxInterface::readHeader(const std::string& text, std::size_t& position, std::string& line,
                              Header& header) {
    // The flags keep the first server line and the first vendor line; later ones do not replace
    // them.
    bool haveServer = false;
    bool haveVendor = false;
    while (getNextLine(text, position, line, false) && line != kEnd) {
        if (matches(kFeatureLine, line)) {
            // The line is left holding the feature line, which parseStatus reads next.
            return true;
        }
        if (!haveServer && matches("LM-X License Server*", line)) {
            header.server = serverOf(line);
            haveServer = true;
        } else if (!haveVendor && matches("Vendor *", line)) {
            header.vendor = vendorOf(line);
            haveVendor = true;
        } else if (header.error.empty() && isErrorLine(line)) {
            header.error = line;
        }
    }
    return false;
}

// A block ends at the next feature, so that a block without its counts or its
// denials line never takes the lines of the next one.
bool LmxInterface::readFeatureBlock(const std::string& text, std::size_t& position,
                                    std::string& line, const std::string& specUser,
                                    LmxFeatureInfo& feature) {
    // The block is read in three stages: up to the counts line, then the checkouts, then, after
    // the denials line, nothing more until the next feature. A checkout line that comes before the
    // counts is therefore ignored.
    bool haveCounts = false;
    bool checkoutsEnded = false;
    while (getNextLine(text, position, line, false) && line != kEnd) {
        if (matches(kFeatureLine, line)) {
            return true;
        }
        if (checkoutsEnded) {
            // The loop goes on after the denials line because it still has to find the next
            // feature line or the end.
            continue;
        }
        if (!haveCounts) {
            if (matches(kCountsLine, line)) {
                const std::vector<std::string> words = StatusFields::words(line);
                feature.total = StatusFields::number(StatusFields::wordAt(words, 2));
                feature.used = StatusFields::number(StatusFields::wordAt(words, 0));
                haveCounts = true;
            }
        } else if (matches(kDenialsLine, line)) {
            checkoutsEnded = true;
        } else if (matches(kCheckoutLine, line)) {
            // May move position past one more line, the login line that belongs to this checkout.
            readCheckout(text, position, line, specUser, feature);
        }
    }
    return false;
}

// "1 license(s) used by user@host [address]", then its login line.
void LmxInterface::readCheckout(const std::string& text, std::size_t& position,
                                const std::string& line, const std::string& specUser,
                                LmxFeatureInfo& feature) {
    const std::vector<std::string> words = StatusFields::words(line);
    // Guards the access to the fifth word below, which holds the user and host.
    if (words.size() < 5) {
        return;
    }
    const std::int32_t count = StatusFields::number(words[0]);
    // A user name may be a mail address: the host follows the last '@'.
    const std::string& userHost = words[4];
    const std::size_t at = userHost.rfind('@');
    // "u@dom@pc7" gives user "u@dom" and host "pc7". Without an '@' the whole word is the user and
    // the host stays empty.
    const std::string user = userHost.substr(0, at);
    const std::string host = at == std::string::npos ? std::string() : userHost.substr(at + 1);

    std::int32_t startTime = 0;
    // The login line is optional. If the next non-empty line is something else, position goes
    // back, so that readFeatureBlock still sees it: it may be another checkout, the denials line
    // or the next feature. The start time is then 0.
    const std::size_t before = position;
    std::string login;
    if (getNextLine(text, position, login, true) && matches(kLoginLine, login)) {
        startTime = checkoutTimeOf(login);
    } else {
        position = before;
    }

    const std::string key = user + LmxFeatureInfo::USER_HOST_SEPARATOR + host;
    auto found = feature.users.find(key);
    // The first checkout of a user on a host creates the entry and fixes its start time; later
    // ones only add to the count, so lines with 1 and 2 licenses end as one entry with 3.
    if (found == feature.users.end()) {
        LmxUserUsage usage;
        usage.user = user;
        usage.host = host;
        usage.version = feature.version;
        usage.server = feature.server;
        usage.vendor = feature.vendor;
        usage.startTime = startTime;
        found = feature.users.emplace(key, usage).first;
    }
    found->second.count = StatusFields::add(found->second.count, count);
    appendLog("LmxInterface::getUsage: Adding usage data for user " + user + " for feature " +
              feature.name);
    // The pattern ignores case and may fit several users; the counts of all their checkouts are
    // added up.
    if (!specUser.empty() && StringUtils::matchWildcardNoCase(specUser, user)) {
        feature.usedBySpecUser = StatusFields::add(feature.usedBySpecUser, count);
    }
}

// splitSpec writes debug lines only, so the outcome is added to the log text here. An empty spec
// and one of the wrong size get different messages.
bool LmxInterface::makeSpec(const std::string& line, std::vector<std::string>& spec) {
    appendLog("LmxInterface: Making spec from " + line);
    if (splitSpec("LmxInterface", line, spec)) {
        return true;
    }
    appendLog(spec.empty() ? "LmxInterface: Have no spec!"
                           : "LmxInterface: Invalid spec size - require 2-3.");
    return false;
}

// Gives one row per user and host of a feature, or a single row without a user when nobody holds
// it, so that an idle feature still appears with its total. The total is repeated in each row of a
// feature: two users of a feature with 10 licenses give two rows that both say 10, so totals must
// not be summed over rows.
std::list<UsageRecord> LmxInterface::getCompleteUsage() {
    debug(3, "LmxInterface: Getting complete usage");
    std::list<UsageRecord> records;
    for (const auto& [key, feature] : features_) {
        UsageRecord base;
        // This is the table key, so it includes the version when the poll was not keyed by name.
        base.feature = key;
        base.version = feature.version;
        base.total = feature.total;
        if (feature.users.empty()) {
            base.server = feature.server;
            base.vendor = feature.vendor;
            records.push_back(base);
            continue;
        }
        for (const auto& [userKey, usage] : feature.users) {
            // Each user starts from a fresh copy of the feature's values, so nothing of one user
            // carries over into the next row.
            UsageRecord record = base;
            record.version = usage.version;
            record.server = usage.server;
            record.vendor = usage.vendor;
            record.user = usage.user;
            record.host = usage.host;
            record.startTime = usage.startTime;
            record.used = usage.count;
            records.push_back(std::move(record));
        }
    }
    return records;
}

int LmxInterface::getTotalLicenses(const std::string& feature) {
    return StatusFields::countOf(features_, feature, &LmxFeatureInfo::total);
}

// Counts only the licenses held by users who fit the third spec field of the last poll.
int LmxInterface::getUserLicenses(const std::string& feature) {
    return StatusFields::countOf(features_, feature, &LmxFeatureInfo::usedBySpecUser);
}

// A feature keyed by name and version is also found by its name alone; its free
// count is total minus used as for an exact hit.
int LmxInterface::getFreeLicenses(const std::string& feature) {
    appendLog("LmxInterface::getFreeLicenses: Checking usage for feature " + feature);
    const auto exact = features_.find(feature);
    if (exact != features_.end()) {
        const LmxFeatureInfo& info = exact->second;
        appendLog("LmxInterface::getFreeLicenses: Found free license for feature \"" + feature +
                  "\"");
        appendLog("LmxInterface::getFreeLicenses: Feature " + feature + " have (licenses - used) " +
                  std::to_string(info.total) + "-" + std::to_string(info.used));
        return StatusFields::subtract(info.total, info.used);
    }
    // Any version in the request is cut off: "solver" and an unknown "solver\3.0" both search for
    // "solver\*".
    const std::string pattern = feature.substr(0, feature.find('\\')) + "\\*";
    for (const auto& [key, info] : features_) {
        if (StringUtils::matchWildcard(pattern, key)) {
            // The first hit in key order decides, and versions are not added up: if "solver\1.5"
            // comes first with 10 licenses and 4 used, the answer is 6, whatever "solver\2.5" has
            // left.
            return StatusFields::subtract(info.total, info.used);
        }
    }
    return -1;
}

} // namespace Veltra
