#pragma once

#include "programs/collectors/license/UserUsage.h"

#include <cstdint>
#include <map>
#include <string>

namespace Veltra {

// One feature of a parsed status text, with the users holding it.
struct FeatureInfo {
    // Separates user and host in the keys of the users map.
    static constexpr char USER_HOST_SEPARATOR = '\xA3';
    // The total of an uncounted license.
    static constexpr std::int32_t UNCOUNTED = 0x7FFFFFFF;

    // Key: user name + USER_HOST_SEPARATOR + host.
    std::map<std::string, UserUsage> users;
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
};

} // namespace Veltra
