#pragma once

#include <cstdint>
#include <string>

namespace Veltra {

// What one user on one host holds of an LM-X feature.
struct LmxUserUsage {
    std::int32_t count = 0;
    // The user name as the checkout line gives it (the users-map key joins it with
    // the host, and a user name may hold the joining byte itself).
    std::string user;
    std::string host;
    std::string version;
    std::string server;
    std::string vendor;
    // Checkout time, seconds since 1970; 0 when the status text gives none.
    std::int32_t startTime = 0;
};

} // namespace Veltra
