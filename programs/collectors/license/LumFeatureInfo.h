#pragma once

#include "programs/collectors/license/LumUserEntry.h"

#include <cstdint>
#include <map>
#include <string>

namespace Veltra {

// One product of a LUM status text, with the users holding it.
struct LumFeatureInfo {
    std::string vendor;
    std::string product;
    std::string version;
    std::string licenseType;
    std::int32_t total = 0;
    std::int32_t used = 0;
    std::int32_t usedBySpecUser = 0;
    // Key: user name.
    std::map<std::string, LumUserEntry> users;
};

} // namespace Veltra
