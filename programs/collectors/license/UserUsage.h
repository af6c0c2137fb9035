#pragma once

#include <cstdint>
#include <string>

namespace Veltra {

// What one user on one host holds of a feature.
struct UserUsage {
    std::int32_t used = 0;
    std::int32_t queued = 0;
    std::string display;
    std::string host;
    std::string version;
    // Host part of the server named in the checkout.
    std::string server;
    std::string vendor;
    // Seconds since 1970.
    std::int32_t startTime = 0;
    std::uint16_t serverPort = 0;
    std::int32_t handle = 0;
    // Length of the user name at the start of the users-map key: the key joins
    // user and host with the byte 0xA3, which a user name may hold itself.
    std::uint32_t userLength = 0;
};

} // namespace Veltra
