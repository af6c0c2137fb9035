#pragma once

#include "programs/collectors/license/CheckoutLine.h"
#include "programs/collectors/license/FeatureInfo.h"
#include "programs/collectors/license/StatusTextReader.h"
#include "programs/collectors/license/TextPool.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Veltra {

class LogSink;
class TextStore;

// Reads the text of "lmstat" into a feature table: the "Users of <feature>:"
// sections with their counts, the quoted info blocks (one per version) and the
// checkout lines under each. Blocks of several license servers and vendor daemons
// (also when a line of dashes separates them) are read one after the other; the
// server of a feature is the one named by the last "Vendor daemon status (on ...):"
// line before it, and a feature that several of them serve adds up their counts.
class FlexStatusParser {
public:
    using FeatureTable = Veltra::FeatureTable;
    // Completes a finished feature from the license files: (feature, server,
    // vendor daemon, info).
    using LicenseInfo = std::function<void(const std::string&, const std::string&,
                                           const std::string&, FeatureInfo&)>;

    struct Options {
        // Only sections of this feature (a wildcard pattern) are read; empty: all.
        std::string wantedFeature;
        // Users matching this pattern (any case) count as the spec's user; empty: none.
        std::string specUser;
        // Table keyed by feature name, else by name + "\\" + version.
        bool keyByName = true;
        bool tokenBased = false;
        // Seconds since 1970; its year completes the start times of checkouts.
        std::int32_t pollTime = 0;
    };

    // The text must outlive the parser, the store the table; log may be null. The
    // table's texts are kept in the store: the text may go once parsed.
    FlexStatusParser(std::string_view text, const Options& options, FeatureTable& features,
                     TextStore& store, LogSink* log);

    void setLicenseInfo(LicenseInfo licenseInfo) { licenseInfo_ = std::move(licenseInfo); }
    // Tells of the text left behind as the parse goes on (StatusTextReader).
    void setTextPassed(std::size_t step, StatusTextReader::Passed passed) {
        reader_.setPassed(step, std::move(passed));
    }

    // Adds what the text holds to the table, each feature's users in key order;
    // false when the text is malformed or cut short (what was read until then
    // stays in the table).
    bool parse();
    const std::string& getInvalidReason() const { return invalidReason_; }

private:
    enum class Step { END, NEXT_SECTION, INFO, INVALID };

    // Counts of a "Users of" line.
    struct Section {
        std::int32_t total = 0;
        std::int32_t used = 0;
        // No used count on the line: the checkouts are summed instead.
        bool usedFromEntries = false;
    };

    bool findSection(std::string_view& line);
    Step parseSection(std::string_view& line);
    bool readSectionCounts(std::string_view line, Section& section);
    Step afterFeature(std::string_view& next);
    bool parseInfoBlock(std::string_view infoLine, FeatureInfo& feature);
    bool readInfoLine(std::string_view infoLine, FeatureInfo& feature);
    bool readLicenseType(FeatureInfo& feature);
    bool readEntries(FeatureInfo& feature, const Section& section);
    void addEntry(FeatureInfo& feature, const Section& section);
    bool readSections();
    FeatureInfo& entryTarget(FeatureInfo& feature, const std::string& version);
    void mergeEntry(FeatureInfo& target, const Section& section);
    std::string_view checkoutKey();
    const SharedText& versionOf(std::string_view printed);
    bool isSpecUser(std::string_view user) const;
    void finishFeature(const std::string& name, FeatureInfo& feature, const Section& section);
    FeatureInfo freshFeature(const Section& section);
    std::int32_t startSeconds();
    std::int32_t hourStartSeconds();
    std::int32_t computeHourStart() const;

    bool isSectionLine(std::string_view line) const;
    static bool isAnySectionLine(std::string_view line);
    static bool isStructuralLine(std::string_view line);
    static bool isEntryLike(std::string_view line);
    static bool endsEntries(std::string_view line);
    bool takeVendorStatus(std::string_view line);

    bool invalid(const std::string& reason);
    bool wants(int level) const { return level <= debugLevel_; }
    // Callers building a text test wants() first; a fixed text costs nothing when
    // the level is off.
    void debug(int level, std::string_view text) const;
    void logEntry() const;

    StatusTextReader reader_;
    Options options_;
    std::string sectionPattern_;
    FeatureTable& features_;
    TextStore& store_;
    LogSink* log_;
    int debugLevel_ = 0;
    LicenseInfo licenseInfo_;
    std::string server_;
    std::string vendorDaemon_;
    bool awaitingDaemon_ = false;
    std::string invalidReason_;
    CheckoutLine checkout_;
    // Where the users of the feature being read are gathered; it keeps its room.
    UserTable gatheredUsers_;
    // Room for the key of the last checkout (checkoutKey()).
    std::string key_;
    // The texts of the last checkout, shared with the next ones that repeat them.
    TextPool pool_;
    SharedText vendor_;
    SharedText version_;
    struct RecentVersion {
        std::string_view printed;
        SharedText version;
    };
    std::array<RecentVersion, 4> recentVersions_;
    std::size_t nextRecentVersion_ = 0;
    SharedText serverHost_;
    // Every user is the spec's user (the pattern "*").
    bool everyUserIsSpecUser_ = false;
    // Every feature is wanted (no pattern, or "*").
    bool everyFeatureWanted_ = true;
    int pollYear_ = 1970;
    static constexpr std::int32_t NOT_LINEAR = -1;
    static constexpr std::int32_t UNKNOWN_HOUR = INT32_MIN;
    // The start of each hour of the year met so far, by hourSlot().
    std::vector<std::int32_t> hourStarts_;
};

} // namespace Veltra
