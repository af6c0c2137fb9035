#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltra {

// The header of one block of a usage data file, filled and written by the poller.
class UsageHeader {
public:
    // The client IP addresses joined with ','.
    std::string joinIpAddresses() const;

    std::int32_t logVersion = 0;
    std::string type;
    // Seconds since 1970.
    std::int32_t time = 0;
    std::string tz;
    std::string product;
    std::string server;
    std::string vendor;
    std::string customerId;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::string clientDomain;
    std::string clientOs;
    std::string clientArch;
    std::string clientHostname;
    std::vector<std::string> clientIp;
};

} // namespace Veltra
