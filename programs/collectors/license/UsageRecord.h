#pragma once

#include <cstdint>
#include <string>

namespace Veltra {

// One usage row handed out by LicenseInterface::getCompleteUsage: a checkout of one
// user on one host, or a feature without users (user and host empty, counts 0).
struct UsageRecord {
    std::string customer;
    std::string server;
    std::string vendor;
    // No interface fills it.
    std::string spare;
    std::string feature;
    std::string version;
    std::string user;
    std::string host;
    // Seconds since 1970; 0 for a row without a checkout.
    std::int32_t startTime = 0;
    std::int32_t total = 0;
    std::int32_t ppu = 0;
    std::int32_t used = 0;
    std::int32_t queued = 0;
    std::int32_t handle = 0;
};

} // namespace Veltra
