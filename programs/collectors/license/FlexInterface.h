#pragma once

#include "programs/collectors/license/FeatureInfo.h"
#include "programs/collectors/license/LicenseInterface.h"
#include "programs/collectors/license/TextStore.h"
#include "programs/collectors/license/UsageHeader.h"
#include "shared/library/licensedata/Node.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veltra {

// The interface for FlexNet: runs "lmstat" for a license file list or a server,
// parses its text into the feature table and adds what the license files say.
class FlexInterface : public LicenseInterface {
public:
    // When the " -f <feature>" or " -a" option goes on the status command line.
    enum FeatureOption {
        // Always (the poller).
        FEATURE_OPTION_ALWAYS,
        // Only when the license files failed to load (the patcher).
        FEATURE_OPTION_ON_LOAD_FAILURE
    };

    FlexInterface();
    ~FlexInterface() override;

    bool getUsage(const std::vector<std::string>& spec, bool* invalid, bool keyByName) override;
    bool makeSpec(const std::string& line, std::vector<std::string>& spec) override;
    std::list<UsageRecord> getCompleteUsage() override;
    // Straight from the feature table.
    void visitUsage(const UsageVisitor& visit, bool announce) override;
    int getTotalLicenses(const std::string& feature) override;
    int getUserLicenses(const std::string& feature) override;
    int getFreeLicenses(const std::string& feature) override;
    bool isSimpleFlex() override;
    // The customer of the first license whose ppu is not "0", else of the first.
    std::string getLicenseServer() override;
    // Sorts the separated items of list.
    void normalizeList(std::string& list, char separator) override;
    void setVendorList(std::vector<std::string> vendors) override;

    // Parses a status text as the tool printed it (with or without the closing
    // "@END" line) into the feature table; spec as for getUsage. *invalid is set
    // when the text is malformed or cut short.
    void parseStatus(std::string_view text, const std::vector<std::string>& spec, bool* invalid,
                     bool keyByName);

    // Loads the license files of the list (see LicensePath) into the license
    // tree; an empty list is success.
    bool loadLicenseFiles(const std::string& list);
    // Fills the license feature set from the files of the license file member.
    void getFeaturesinLicenseFile();
    // Adds the feature names of one license file to the license feature set.
    void readLicenseFileFeatures(const std::string& file);
    // Version, total, ppu and customer of the feature from the license tree.
    void applyLicenseInfo(const std::string& feature, const std::string& server,
                          const std::string& vendorDaemon, FeatureInfo& info);

    // The program's WARNING for a license file refused unread (not a regular file,
    // or too large to be one); 0, the default, logs the reason at debug level 1.
    static void setRefusedFileMessage(int number);

    void setFeatureOption(FeatureOption option) { featureOption_ = option; }
    // The license file list for isSimpleFlex when getUsage has not set it.
    void setLicenseFile(const std::string& licenseFile) { licenseFile_ = licenseFile; }
    const std::string& getLicenseFile() const { return licenseFile_; }

    const FeatureTable& getFeatures() const { return features_; }
    const std::set<std::string>& getLicenseFeatures() const { return licenseFeatures_; }
    const std::list<std::pair<std::string, std::string>>& getCustomers() const {
        return customers_;
    }
    const Node& getLicenseTree() const { return licenseTree_; }
    std::int32_t getPollTime() const { return pollTime_; }
    UsageHeader& getHeader() { return header_; }

private:
    static void visitRows(const std::string& key, const FeatureInfo& feature,
                          const UsageVisitor& visit);
    // parseStatus; the pages of a mapped output are handed back as the parse
    // leaves them behind.
    void parseOutput(std::string_view text, const CommandOutput* output,
                     const std::vector<std::string>& spec, bool* invalid, bool keyByName);
    void indexLicenseTree();
    // The text of a license file; a refused file is reported once per interface.
    bool readLicenseFile(const std::string& file, std::string& text);

    UsageHeader header_;
    std::list<std::pair<std::string, std::string>> customers_;
    // The user keys, displays and user arrays of the table; declared first, as
    // the table's memory goes last.
    TextStore store_;
    FeatureTable features_;
    std::int32_t pollTime_ = 0;
    std::string licenseFile_;
    std::set<std::string> licenseFeatures_;
    Node licenseTree_;
    std::vector<std::string> vendorList_;
    FeatureOption featureOption_ = FEATURE_OPTION_ALWAYS;
    // Names under "servers" and "vendors" and the nodes under "increments" of the
    // license tree, so that each feature is looked up once, not walked for.
    std::set<std::string> serverNames_;
    std::set<std::string> vendorNames_;
    std::map<std::string, Node> increments_;
    std::set<std::string> refusedFiles_;
};

} // namespace Veltra
