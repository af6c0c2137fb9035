#pragma once

#include "programs/collectors/license/LmxUserUsage.h"

#include <cstdint>
#include <map>
#include <string>

namespace Veltra {

// One feature of an LM-X status text, with the users holding it.
struct LmxFeatureInfo {
    // Separates user and host in the keys of the users map.
    static constexpr char USER_HOST_SEPARATOR = '\xA3';

    std::string name;
    // Trailing zeros after the decimal point removed.
    std::string version;
    std::string vendor;
    std::string server;
    std::int32_t total = 0;
    std::int32_t used = 0;
    std::int32_t usedBySpecUser = 0;
    // Key: user + USER_HOST_SEPARATOR + host.
    std::map<std::string, LmxUserUsage> users;
};

} // namespace Veltra
