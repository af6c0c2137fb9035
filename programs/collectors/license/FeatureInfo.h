#pragma once

#include "programs/collectors/license/StoreAllocator.h"
#include "programs/collectors/license/UserTable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Veltra {

// One feature of a parsed status text, with the users holding it.
struct FeatureInfo {
    // Separates user and host in the keys of the users map.
    static constexpr char USER_HOST_SEPARATOR = '\xA3';
    // The total of an uncounted license.
    static constexpr std::int32_t UNCOUNTED = 0x7FFFFFFF;

    // The "Users of" section of one license server and vendor daemon that gave the
    // feature its counts: pooled servers, or vendors sharing a feature name, each
    // issue licenses of their own.
    struct Source {
        std::string server;
        std::string daemon;
        // The vendor of the section's checkouts.
        std::string vendor;
        std::int32_t total = 0;
        // The count came from the license files, which count for every server.
        bool totalFromLicense = false;
    };

    // Key: user name + USER_HOST_SEPARATOR + host.
    UserTable users;
    // Trailing zeros after the decimal point removed.
    std::string version;
    std::int32_t ppu = 0;
    std::int32_t total = 0;
    std::int32_t used = 0;
    std::int32_t usedBySpecUser = 0;
    std::int32_t queued = 0;
    std::int32_t queuedBySpecUser = 0;
    std::string licenseType;
    std::string customer;
    // The server named by the last "Vendor daemon status (on ...):" line before it.
    std::string server;
    std::string spare1;
    std::string vendor;
    std::string spare2;
    // The total is the count of the license files.
    bool totalFromLicense = false;
    // The sections whose counts the feature holds, in the order read; empty for a
    // feature that only token-based checkouts made.
    std::vector<Source> sources;

    bool hasSource(const std::string& sourceServer, const std::string& daemon) const;
    // The licenses the sections of the vendor issue, the license files' count once
    // however many servers it stands for; the total when no section is the vendor's.
    std::int32_t totalOf(std::string_view sourceVendor) const;
    // The same over all sections.
    std::int32_t totalOfSources() const;
};

// The features of a parsed status text by key, their nodes placed in the store
// that keeps the table's texts.
using FeatureTable = std::map<std::string, FeatureInfo, std::less<std::string>,
                              StoreAllocator<std::pair<const std::string, FeatureInfo>>>;

} // namespace Veltra
