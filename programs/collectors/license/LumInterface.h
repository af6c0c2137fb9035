#pragma once

#include "programs/collectors/license/LicenseInterface.h"
#include "programs/collectors/license/LumFeatureInfo.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Veltra {

// The interface for LUM: runs the status tool with "-s -lc" and parses its
// product listing (vendor, product, version, license type, counts and users).
class LumInterface : public LicenseInterface {
public:
    LumInterface();
    ~LumInterface() override;

    // spec[0] is not used (the tool lists every product it knows); spec[2] is the
    // user pattern for getUserLicenses.
    bool getUsage(const std::vector<std::string>& spec, bool* invalid, bool keyByName) override;
    bool makeSpec(const std::string& line, std::vector<std::string>& spec) override;
    // One row per user of each product; a product without users gives none.
    std::list<UsageRecord> getCompleteUsage() override;
    int getTotalLicenses(const std::string& feature) override;
    int getUserLicenses(const std::string& feature) override;
    int getFreeLicenses(const std::string& feature) override;

    // Parses a status text as the tool printed it into the feature table; spec as
    // for getUsage. Products are keyed by product, or product + "\" + version.
    // *invalid is set when the tool printed a message in place of a listing.
    void parseStatus(const std::string& text, const std::vector<std::string>& spec, bool* invalid,
                     bool keyByName);

    const std::map<std::string, LumFeatureInfo>& getFeatures() const { return features_; }
    std::int32_t getPollTime() const { return pollTime_; }

private:
    std::int32_t pollTime_ = 0;
    std::map<std::string, LumFeatureInfo> features_;
};

} // namespace Veltra
