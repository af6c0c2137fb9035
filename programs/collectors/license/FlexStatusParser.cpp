#include "FlexStatusParser.h"

#include "TextStore.h"

#include "shared/library/common/DateTime.h"
#include "shared/library/common/LogSink.h"
#include "shared/library/common/StringUtils.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Veltra {

namespace {

using Text = StatusTextReader;

constexpr std::string_view kUsersOf = "Users of ";
constexpr std::string_view kVendorStatus = "Vendor daemon status (on ";
constexpr std::int32_t kDaySeconds = 86400;
constexpr std::size_t kDashLineLength = 20;
const char* const kCutShort = "FlexInterface: Invalid output (cut short) - ignoring entire poll";
const char* const kEndOfOutput =
    "FlexInterface:    End of output from tool - assuming invalid poll";

// Lines that open a block of their own in the text of one or more license servers.
constexpr std::string_view kStructuralPrefixes[] = {
    "License server status:",
    "Vendor daemon status (on ",
    "Feature usage info:",
    "License file(s) on ",
    "Flexible License Manager status on ",
    "[Detecting lmgrd processes",
    "lmutil - Copyright",
    "lmstat - Copyright",
};

// Counts add up without wrapping.
void addTo(std::int32_t& total, std::int32_t amount) {
    const std::int64_t sum = static_cast<std::int64_t>(total) + amount;
    total = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

std::string versionText(std::string_view printed) {
    std::string version(printed);
    StringUtils::trimNumber(version);
    return version;
}

// Every structural prefix starts with one of these.
bool isStructuralStart(char ch) {
    return ch == 'L' || ch == 'V' || ch == 'F' || ch == '[' || ch == 'l';
}

// "?*: ?* v?*": a vendor daemon status line such as "vendor: UP v11.13".
bool isDaemonLine(std::string_view line) {
    const std::size_t colon = line.find(": ", 1);
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::size_t version = line.find(" v", colon + 3);
    return version != std::string_view::npos && version + 2 < line.size();
}

// "?*: *daemon is down*".
bool isDaemonDownLine(std::string_view line) {
    const std::size_t colon = line.find(": ", 1);
    return colon != std::string_view::npos &&
           line.find("daemon is down", colon + 2) != std::string_view::npos;
}

// The line of dashes between the blocks of two license servers.
bool isDashLine(std::string_view line) {
    // Checked for each checkout line: most are ruled out by their first byte.
    return line.size() >= kDashLineLength && line.front() == '-' &&
           line.find_first_not_of('-') >= kDashLineLength;
}

// "*(*)*".
bool hasParenthesisedPart(std::string_view line) {
    const std::size_t open = line.find('(');
    return open != std::string_view::npos && line.find(')', open + 1) != std::string_view::npos;
}

// Months, days and hours of a calendar year, for the hours met in checkouts.
constexpr int kMonths = 12;
constexpr int kMonthDays = 31;
constexpr int kDayHours = 24;

// The slot of a checkout's start hour in a table of the year's hours; -1 for a
// start outside the calendar.
int hourSlot(const CheckoutLine& line) {
    if (line.month < 1 || line.month > kMonths || line.day < 1 || line.day > kMonthDays ||
        line.hour < 0 || line.hour >= kDayHours) {
        return -1;
    }
    return ((line.month - 1) * kMonthDays + line.day - 1) * kDayHours + line.hour;
}

} // namespace

FlexStatusParser::FlexStatusParser(std::string_view text, const Options& options,
                                   FeatureTable& features, TextStore& store, LogSink* log)
    : reader_(text), options_(options), features_(features), store_(store), log_(log),
      everyUserIsSpecUser_(options.specUser == "*"),
      everyFeatureWanted_(options.wantedFeature.empty() || options.wantedFeature == "*") {
    sectionPattern_ = "*Users of " +
                      (options_.wantedFeature.empty() ? std::string("*") : options_.wantedFeature) +
                      ":*";
    for (int level = 5; log_ != nullptr && level > 0; --level) {
        if (log_->wantsDebug(level)) {
            debugLevel_ = level;
            break;
        }
    }
    DateTime poll;
    poll.setSeconds(options_.pollTime);
    pollYear_ = poll.getFields().year;
}

bool FlexStatusParser::parse() {
    const bool valid = readSections();
    for (auto& entry : features_) {
        entry.second.users.sort();
    }
    return valid;
}

bool FlexStatusParser::readSections() {
    debug(4, "FlexInterface: Getting server info...");
    debug(4, "FlexInterface: Setting up search pattern...");
    debug(4, "FlexInterface: Getting feature sections...");
    std::string_view line;
    if (!findSection(line)) {
        return true;
    }
    for (;;) {
        const Step step = parseSection(line);
        if (step == Step::END) {
            return true;
        }
        if (step == Step::INVALID) {
            return false;
        }
    }
}

// Reads on to the next wanted "Users of" line, following the server and vendor
// daemon of each block on the way.
bool FlexStatusParser::findSection(std::string_view& line) {
    std::string_view candidate;
    while (reader_.next(candidate)) {
        if (takeVendorStatus(candidate)) {
            continue;
        }
        if (isSectionLine(candidate)) {
            awaitingDaemon_ = false;
            line = candidate;
            return true;
        }
        if (awaitingDaemon_ && Text::contains(candidate, ": UP v")) {
            vendorDaemon_ = std::string(Text::trim(candidate.substr(0, candidate.find(':'))));
            awaitingDaemon_ = false;
        }
    }
    return false;
}

// "Vendor daemon status (on <server>):" names the server of the features after it.
bool FlexStatusParser::takeVendorStatus(std::string_view line) {
    if (!Text::startsWith(line, kVendorStatus) || line.size() < kVendorStatus.size() + 2 ||
        line.substr(line.size() - 2) != "):") {
        return false;
    }
    const std::string_view inner = line.substr(kVendorStatus.size());
    server_ = std::string(inner.substr(0, inner.find(')')));
    awaitingDaemon_ = true;
    return true;
}

FlexStatusParser::Step FlexStatusParser::parseSection(std::string_view& line) {
    const std::size_t at = line.find(kUsersOf) + kUsersOf.size();
    const std::size_t colon = std::min(line.find(':', at), line.size());
    const std::string name(line.substr(at, colon - at));
    const std::string_view rest = Text::trimLeft(line.substr(std::min(colon + 1, line.size())));
    if (wants(5)) {
        debug(5, "FlexInterface: Got feature \"" + name + "\"");
    }
    if (Text::startsWith(rest, "Cannot get users of")) {
        return findSection(line) ? Step::NEXT_SECTION : Step::END;
    }
    Section section;
    if (!readSectionCounts(line, section)) {
        return Step::INVALID;
    }

    std::string_view next;
    const std::size_t mark = reader_.position();
    bool haveInfo = reader_.nextNonEmpty(next) && next.front() == '"';
    if (!haveInfo) {
        reader_.rewind(mark);
        FeatureInfo feature = freshFeature(section);
        finishFeature(name, feature, section);
    }
    for (;;) {
        if (haveInfo) {
            FeatureInfo feature = freshFeature(section);
            if (!parseInfoBlock(next, feature) || !readEntries(feature, section)) {
                return Step::INVALID;
            }
            finishFeature(name, feature, section);
        }
        const Step step = afterFeature(next);
        if (step != Step::INFO) {
            line = next;
            return step;
        }
        haveInfo = true;
    }
}

bool FlexStatusParser::readSectionCounts(std::string_view line, Section& section) {
    if (!hasParenthesisedPart(line)) {
        std::string_view skipped;
        if (!reader_.nextNonEmpty(skipped)) {
            return invalid(kCutShort);
        }
    }
    constexpr std::string_view totalOf = "Total of ";
    constexpr std::string_view error = "Error: ";
    const std::size_t firstTotal = line.find(totalOf);
    std::size_t usedFrom = 0;
    if (firstTotal != std::string_view::npos) {
        section.total = Text::leadingNumber(line.substr(firstTotal + totalOf.size()));
        usedFrom = firstTotal + totalOf.size();
    } else if (const std::size_t at = line.find(error); at != std::string_view::npos) {
        section.total = Text::leadingNumber(line.substr(at + error.size()));
    } else {
        section.total = Text::contains(line, "Uncounted") ? FeatureInfo::UNCOUNTED : 0;
    }
    const std::size_t usedAt = line.find(totalOf, usedFrom);
    if (usedAt != std::string_view::npos) {
        section.used = Text::leadingNumber(line.substr(usedAt + totalOf.size()));
    } else {
        section.usedFromEntries = true;
    }
    if (wants(5)) {
        debug(5, "FlexInterface:    Available licenses: " + std::to_string(section.total));
        debug(5, "FlexInterface:    Used licenses: " + std::to_string(section.used));
    }
    return true;
}

// What follows a finished feature: the end, the next section, a further info
// block of the same section, or a line that makes the text invalid.
FlexStatusParser::Step FlexStatusParser::afterFeature(std::string_view& next) {
    const std::size_t mark = reader_.position();
    if (!reader_.nextNonEmpty(next)) {
        return Step::END;
    }
    if (next.front() == '"') {
        return Step::INFO;
    }
    if (isDashLine(next)) {
        return findSection(next) ? Step::NEXT_SECTION : Step::END;
    }
    if (isSectionLine(next)) {
        return Step::NEXT_SECTION;
    }
    if (isAnySectionLine(next)) {
        return findSection(next) ? Step::NEXT_SECTION : Step::END;
    }
    if (Text::startsWith(next, kUsersOf)) {
        invalid("FlexInterface: Invalid output (section line without ':') - ignoring entire poll");
        return Step::INVALID;
    }
    if (isStructuralLine(next)) {
        reader_.rewind(mark);
        return findSection(next) ? Step::NEXT_SECTION : Step::END;
    }
    if (isDaemonLine(next)) {
        vendorDaemon_ = std::string(Text::trim(next.substr(0, next.find(':'))));
        return findSection(next) ? Step::NEXT_SECTION : Step::END;
    }
    if (isDaemonDownLine(next)) {
        return findSection(next) ? Step::NEXT_SECTION : Step::END;
    }
    invalid("FlexInterface: Invalid output (expected a feature info line) - ignoring entire poll");
    return Step::INVALID;
}

bool FlexStatusParser::parseInfoBlock(std::string_view infoLine, FeatureInfo& feature) {
    debug(5, "FlexInterface:    Getting feature info...");
    return readInfoLine(infoLine, feature) && readLicenseType(feature);
}

// "\"<feature>\" v<version>, vendor: <vendor>[, ...]". The feature is keyed by the
// name of its "Users of" line, whose counts it carries, even where the quoted name
// differs.
bool FlexStatusParser::readInfoLine(std::string_view infoLine, FeatureInfo& feature) {
    const std::size_t quote = infoLine.find("\" ", 1);
    if (quote == std::string_view::npos) {
        return invalid("FlexInterface: Invalid output (feature info line) - ignoring entire poll");
    }
    std::string_view rest = Text::trimLeft(infoLine.substr(quote + 2));
    if (!rest.empty() && rest.front() == 'v') {
        rest.remove_prefix(1);
    }
    const std::size_t comma = rest.find(',');
    const std::size_t vendorAt =
        comma == std::string_view::npos ? comma : rest.find("vendor: ", comma + 1);
    if (rest.empty() || vendorAt == std::string_view::npos) {
        return invalid("FlexInterface: Invalid output (feature info line) - ignoring entire poll");
    }
    feature.version = versionText(Text::trim(rest.substr(0, comma)));
    const std::string_view vendor = rest.substr(vendorAt + 8);
    feature.vendor = std::string(Text::trim(vendor.substr(0, vendor.find(','))));
    if (wants(5)) {
        debug(5, "FlexInterface:       Version: " + feature.version);
        debug(5, "FlexInterface:       Vendor: " + feature.vendor);
    }
    return true;
}

// The license type line ("floating license", "uncounted nodelocked license ..."),
// after an optional "vendor_string:" line; some servers print neither.
bool FlexStatusParser::readLicenseType(FeatureInfo& feature) {
    std::size_t mark = reader_.position();
    std::string_view type;
    if (!reader_.nextNonEmpty(type)) {
        return invalid(kCutShort);
    }
    if (Text::startsWith(type, "vendor_string:")) {
        mark = reader_.position();
        if (!reader_.nextNonEmpty(type)) {
            return invalid(kCutShort);
        }
    }
    if (endsEntries(type) || isEntryLike(type)) {
        reader_.rewind(mark);
        return true;
    }
    feature.licenseType = Text::contains(type, "nodelocked license")
                              ? std::string("nodelocked license")
                              : std::string(type);
    if (Text::startsWith(type, "uncounted ")) {
        feature.total = FeatureInfo::UNCOUNTED;
    }
    if (wants(5)) {
        debug(5, "FlexInterface:       License type: " + feature.licenseType);
    }
    return true;
}

// The checkout lines of one info block. An empty line ends them unless another
// checkout or reservation line follows it; a line that starts something else is
// put back for the caller.
bool FlexStatusParser::readEntries(FeatureInfo& feature, const Section& section) {
    debug(5, "FlexInterface:       Getting usage...");
    std::size_t mark = reader_.position();
    std::string_view line;
    if (!reader_.next(line)) {
        return invalid(kCutShort);
    }
    while (Text::contains(line, "or Internet address")) {
        mark = reader_.position();
        if (!reader_.next(line)) {
            return true;
        }
    }
    for (;;) {
        if (line.empty()) {
            const std::size_t afterEmpty = reader_.position();
            std::string_view ahead;
            if (reader_.nextNonEmpty(ahead) && isEntryLike(ahead)) {
                mark = afterEmpty;
                line = ahead;
                continue;
            }
            reader_.rewind(afterEmpty);
            return true;
        }
        if (endsEntries(line)) {
            reader_.rewind(mark);
            return true;
        }
        if (wants(5)) {
            debug(5, "FlexInterface:       Entry line: " + std::string(line));
        }
        if (Text::contains(line, "RESERVATION")) {
            debug(5, "FlexInterface:          Ignoring RESERVATION line");
        } else {
            const CheckoutLine::Result result = checkout_.parse(line, options_.tokenBased);
            if (result == CheckoutLine::BAD_START_TIME) {
                return invalid("FlexInterface: Invalid output (start time of a checkout) - "
                               "ignoring entire poll");
            }
            if (result == CheckoutLine::NO_SERVER_DETAILS) {
                debug(1, "FlexInterface: Could not find server details in entry");
                mark = reader_.position();
                if (!reader_.next(line)) {
                    return invalid(kEndOfOutput);
                }
                continue;
            }
            addEntry(feature, section);
        }
        mark = reader_.position();
        if (!reader_.next(line)) {
            return true;
        }
    }
}

void FlexStatusParser::addEntry(FeatureInfo& feature, const Section& section) {
    FeatureInfo& target = entryTarget(feature, versionOf(checkout_.version).str());
    mergeEntry(target, section);
    if (wants(5)) {
        logEntry();
    }
}

// The version of a checkout as the table keeps it. Checkouts repeat a few
// versions: the last ones met are remembered as printed.
const SharedText& FlexStatusParser::versionOf(std::string_view printed) {
    for (RecentVersion& recent : recentVersions_) {
        if (recent.printed == printed && !recent.version.empty()) {
            version_ = recent.version;
            return version_;
        }
    }
    RecentVersion& replaced = recentVersions_[nextRecentVersion_];
    nextRecentVersion_ = (nextRecentVersion_ + 1) % recentVersions_.size();
    replaced.printed = printed;
    replaced.version = pool_.get(versionText(printed));
    version_ = replaced.version;
    return version_;
}

// A token-based checkout counts for the feature its token names, which is added to
// the table as a copy of the current feature when it is not there yet.
FeatureInfo& FlexStatusParser::entryTarget(FeatureInfo& feature, const std::string& version) {
    if (checkout_.token.empty()) {
        return feature;
    }
    debug(5, "      Got token based license");
    feature.version = version;
    std::string key(checkout_.token);
    if (!options_.keyByName) {
        key += '\\';
        key += version;
    }
    const auto found = features_.find(key);
    if (found == features_.end()) {
        // The copy starts without users: they are moved aside while copying.
        UserTable users;
        std::swap(users, feature.users);
        FeatureInfo copy = feature;
        std::swap(users, feature.users);
        return features_.emplace(key, std::move(copy)).first->second;
    }
    if (options_.keyByName && found->second.version < version) {
        found->second.version = version;
    }
    return found->second;
}

void FlexStatusParser::mergeEntry(FeatureInfo& target, const Section& section) {
    const std::int32_t used = checkout_.state == CheckoutLine::STATE_USED ? checkout_.count : 0;
    const std::int32_t queued = checkout_.state == CheckoutLine::STATE_QUEUED ? checkout_.count : 0;
    bool added = false;
    UserUsage& usage = target.users.obtain(
        checkoutKey(), [this](std::string_view key) { return store_.keep(key); }, added);
    addTo(usage.used, used);
    addTo(usage.queued, queued);
    if (vendor_ != target.vendor) {
        vendor_ = pool_.get(target.vendor);
    }
    usage.vendor = vendor_;
    if (added || usage.displayWords != checkout_.displayWords) {
        usage.displayWords = store_.keep(checkout_.displayWords);
    }
    usage.displayFromHost = checkout_.displayFromHost;
    usage.version = version_;
    if (serverHost_ != checkout_.serverHost) {
        serverHost_ = pool_.get(checkout_.serverHost);
    }
    usage.server = serverHost_;
    usage.serverPort = checkout_.serverPort;
    usage.handle = checkout_.handle;
    if (checkout_.hasStart) {
        usage.startTime = startSeconds();
    }
    usage.userLength = static_cast<std::uint32_t>(checkout_.user.size());
    if (section.usedFromEntries) {
        addTo(target.used, used);
        addTo(target.queued, queued);
    }
    if (isSpecUser(checkout_.user)) {
        addTo(target.usedBySpecUser, used);
        addTo(target.queuedBySpecUser, queued);
    }
}

// The users-map key of the checkout, in a buffer that keeps its room: a checkout
// line costs no string growth.
std::string_view FlexStatusParser::checkoutKey() {
    const std::string_view user = checkout_.user;
    const std::string_view host = checkout_.host;
    const std::size_t size = user.size() + 1 + host.size();
    if (key_.size() < size) {
        key_.resize(2 * size);
    }
    char* const key = &key_[0];
    std::memcpy(key, user.data(), user.size());
    key[user.size()] = FeatureInfo::USER_HOST_SEPARATOR;
    std::memcpy(key + user.size() + 1, host.data(), host.size());
    return std::string_view(key, size);
}

bool FlexStatusParser::isSpecUser(std::string_view user) const {
    if (options_.specUser.empty()) {
        return false;
    }
    return everyUserIsSpecUser_ ||
           StringUtils::matchWildcardNoCase(options_.specUser, std::string(user));
}

// Stores a finished feature; a key seen before takes the new users in. The section
// of another server or vendor daemon (pooled servers, or vendors sharing the
// name) adds its counts; the same server's (the feature listed again, or another
// version under its name) leaves the counts of its Users line as they are. Counts
// summed from checkouts, the spec user's always, grow with the new users so that
// they never fall short of the users listed.
void FlexStatusParser::finishFeature(const std::string& name, FeatureInfo& feature,
                                     const Section& section) {
    // The users were gathered in the parser's own table, which keeps its room for
    // the next feature; the feature keeps them in a table of their size.
    UserTable users = feature.users.takeSorted(&store_);
    std::swap(feature.users, gatheredUsers_);
    feature.users = std::move(users);
    if (licenseInfo_) {
        licenseInfo_(name, server_, vendorDaemon_, feature);
    }
    const FeatureInfo::Source source{server_, vendorDaemon_, feature.vendor, feature.total,
                                     feature.totalFromLicense};
    const std::string key = options_.keyByName ? name : name + "\\" + feature.version;
    // One search of the table both finds the key and places a new one.
    const auto found = features_.lower_bound(key);
    if (found == features_.end() || features_.key_comp()(key, found->first)) {
        feature.sources.push_back(source);
        features_.emplace_hint(found, key, std::move(feature));
        return;
    }
    FeatureInfo& stored = found->second;
    for (const auto& [userKey, usage] : feature.users) {
        bool added = false;
        UserUsage& merged =
            stored.users.obtain(userKey, [](std::string_view kept) { return kept; }, added);
        if (added) {
            merged = usage;
        } else {
            addTo(merged.used, usage.used);
            addTo(merged.queued, usage.queued);
        }
    }
    // A feature that token-based checkouts made keeps its counts, as before.
    const bool newSource = !stored.sources.empty() && !stored.hasSource(server_, vendorDaemon_);
    if (newSource) {
        stored.sources.push_back(source);
        stored.total = stored.totalOfSources();
    }
    if (section.usedFromEntries || newSource) {
        addTo(stored.used, feature.used);
    }
    if (section.usedFromEntries) {
        addTo(stored.queued, feature.queued);
    }
    addTo(stored.usedBySpecUser, feature.usedBySpecUser);
    addTo(stored.queuedBySpecUser, feature.queuedBySpecUser);
}

FeatureInfo FlexStatusParser::freshFeature(const Section& section) {
    FeatureInfo feature;
    std::swap(feature.users, gatheredUsers_);
    feature.server = server_;
    feature.vendor = vendorDaemon_;
    feature.total = section.total;
    feature.used = section.used;
    return feature;
}

// The start time of the checkout in the poll's year; a date that would lie more
// than a day after the poll belongs to the year before (a checkout of December
// seen in January).
std::int32_t FlexStatusParser::startSeconds() {
    const CheckoutLine& c = checkout_;
    const std::int32_t hourStart = hourStartSeconds();
    std::int32_t seconds =
        hourStart != NOT_LINEAR
            ? hourStart + 60 * std::clamp(c.minute, 0, 59)
            : DateTime(pollYear_, c.month, c.day, c.hour, c.minute, 0).getSeconds();
    if (static_cast<std::int64_t>(seconds) >
        static_cast<std::int64_t>(options_.pollTime) + kDaySeconds) {
        seconds = DateTime(pollYear_ - 1, c.month, c.day, c.hour, c.minute, 0).getSeconds();
    }
    return seconds;
}

// The start of the checkout's hour in the poll's year, when its minutes follow
// each other 60 seconds apart (no change of the zone's offset, no end of the
// clock within it); NOT_LINEAR otherwise. Checkouts share a few hundred hours:
// each is worked out once, in a table indexed by the hour.
std::int32_t FlexStatusParser::hourStartSeconds() {
    const int slot = hourSlot(checkout_);
    if (slot < 0) {
        return computeHourStart();
    }
    if (hourStarts_.empty()) {
        hourStarts_.assign(kMonths * kMonthDays * kDayHours, UNKNOWN_HOUR);
    }
    std::int32_t& start = hourStarts_[static_cast<std::size_t>(slot)];
    if (start == UNKNOWN_HOUR) {
        start = computeHourStart();
    }
    return start;
}

std::int32_t FlexStatusParser::computeHourStart() const {
    const CheckoutLine& c = checkout_;
    const std::int32_t first = DateTime(pollYear_, c.month, c.day, c.hour, 0, 0).getSeconds();
    const std::int32_t last = DateTime(pollYear_, c.month, c.day, c.hour, 59, 0).getSeconds();
    return last - first == 59 * 60 ? first : NOT_LINEAR;
}

bool FlexStatusParser::isSectionLine(std::string_view line) const {
    const std::size_t at = line.find(kUsersOf);
    if (at == std::string_view::npos) {
        return false;
    }
    // "*Users of *:*" is met by the first "Users of " when by any.
    if (everyFeatureWanted_) {
        return line.find(':', at + kUsersOf.size()) != std::string_view::npos;
    }
    return StringUtils::matchWildcard(sectionPattern_, std::string(line));
}

// "Users of *:*".
bool FlexStatusParser::isAnySectionLine(std::string_view line) {
    return Text::startsWith(line, kUsersOf) &&
           line.find(':', kUsersOf.size()) != std::string_view::npos;
}

bool FlexStatusParser::isStructuralLine(std::string_view line) {
    // Most lines are ruled out by their first byte.
    if (line.empty() || !isStructuralStart(line.front())) {
        return false;
    }
    for (const std::string_view prefix : kStructuralPrefixes) {
        if (Text::startsWith(line, prefix)) {
            return true;
        }
    }
    return false;
}

// A checkout or reservation line, which keeps a list of checkouts going across an
// empty line.
bool FlexStatusParser::isEntryLike(std::string_view line) {
    if (endsEntries(line)) {
        return false;
    }
    return Text::contains(line, "RESERVATION") || CheckoutLine::hasServerDetails(line);
}

// A line that starts a section, an info block or a server block, or the dash line
// that ends a server block.
bool FlexStatusParser::endsEntries(std::string_view line) {
    return line.front() == '"' || Text::startsWith(line, kUsersOf) || isStructuralLine(line) ||
           isDashLine(line);
}

bool FlexStatusParser::invalid(const std::string& reason) {
    invalidReason_ = reason;
    debug(1, reason);
    return false;
}

void FlexStatusParser::debug(int level, std::string_view text) const {
    if (wants(level)) {
        log_->debug(level, std::string(text));
    }
}

void FlexStatusParser::logEntry() const {
    const CheckoutLine& c = checkout_;
    const std::int32_t used = c.state == CheckoutLine::STATE_USED ? c.count : 0;
    const std::int32_t queued = c.state == CheckoutLine::STATE_QUEUED ? c.count : 0;
    debug(5, "FlexInterface:          Daemon: " + vendorDaemon_);
    debug(5, "FlexInterface:          Host: " + std::string(c.host));
    debug(5, "FlexInterface:          Display: " + c.display());
    debug(5, "FlexInterface:          Version: " + std::string(c.version));
    debug(5, "FlexInterface:          Server: " + std::string(c.serverHost));
    debug(5, "FlexInterface:          Server port: " + std::to_string(c.serverPort));
    debug(5, "FlexInterface:          Handle: " + std::to_string(c.handle));
    debug(5, "FlexInterface:          Used: " + std::to_string(used));
    debug(5, "FlexInterface:          Queued: " + std::to_string(queued));
}

} // namespace Veltra
