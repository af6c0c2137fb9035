#pragma once

#include "programs/collectors/license/LicenseInterface.h"
#include "programs/collectors/license/LmxFeatureInfo.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Veltra {

// The interface for LM-X: runs the status tool with "-licstat" against a server
// given as port@host and parses its feature blocks and checkouts.
class LmxInterface : public LicenseInterface {
public:
    LmxInterface();
    ~LmxInterface() override;

    // spec[0] is the server (port@host); spec[2] the user pattern for
    // getUserLicenses. False without a spec or when the tool cannot be run.
    bool getUsage(const std::vector<std::string>& spec, bool* invalid, bool keyByName) override;
    bool makeSpec(const std::string& line, std::vector<std::string>& spec) override;
    // One row per user of each feature; a feature without users gives one row.
    std::list<UsageRecord> getCompleteUsage() override;
    int getTotalLicenses(const std::string& feature) override;
    int getUserLicenses(const std::string& feature) override;
    int getFreeLicenses(const std::string& feature) override;

    // Parses a status text as the tool printed it (with or without the closing
    // "@END" line) into the feature table; spec as for getUsage. Features are keyed
    // by name, or name + "\" + version.
    void parseStatus(const std::string& text, const std::vector<std::string>& spec, bool* invalid,
                     bool keyByName);

    // The status tool's arguments for a server spec "port@host".
    static std::string makeArguments(const std::string& server);

    const std::map<std::string, LmxFeatureInfo>& getFeatures() const { return features_; }
    std::int32_t getPollTime() const { return pollTime_; }

private:
    // What the lines before the first feature say.
    struct Header {
        std::string server;
        std::string vendor;
        // The first line saying that no server could be reached.
        std::string error;
    };

    // True with the first "Feature: " line in line.
    static bool readHeader(const std::string& text, std::size_t& position, std::string& line,
                           Header& header);
    // The counts and checkouts of one feature block, up to the next "Feature: " line
    // (true, then in line) or the end of the text.
    bool readFeatureBlock(const std::string& text, std::size_t& position, std::string& line,
                          const std::string& specUser, LmxFeatureInfo& feature);
    void readCheckout(const std::string& text, std::size_t& position, const std::string& line,
                      const std::string& specUser, LmxFeatureInfo& feature);

    std::int32_t pollTime_ = 0;
    std::map<std::string, LmxFeatureInfo> features_;
};

} // namespace Veltra
