#pragma once

#include <string>
#include <vector>

namespace Veltra {

// Facts about the client host the poller runs on, for product names and the
// "Client." header lines. They come from the process-wide host-facts provider,
// which computes each fact once per process (tests install their own provider).
class ClientInfo {
public:
    static const char* const NO_DOMAIN; // "N/A"

    // DNS domain, host name, architecture and operating-system name (normalised).
    static void getClientInfo(std::string& domain, std::string& host, std::string& architecture,
                              std::string& operatingSystem);
    // The registry's product name, without "Microsoft ", blanks as '_', lower case;
    // empty when it cannot be read.
    static std::string getWindowsProductName();
    // A system name without "Microsoft ", blanks as '_', in lower case.
    static std::string normaliseSystemName(std::string name);
    // The host's IPv4 addresses in resolver order, appended to the list.
    static void getIpAddresses(std::vector<std::string>& addresses);

    // "i386", "amd64", "arm64" or "unknown" for a uname machine text.
    static std::string architectureName(const std::string& machine);
};

} // namespace Veltra
