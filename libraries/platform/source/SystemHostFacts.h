#pragma once

#include "libraries/platform/source/HostFacts.h"

#include <mutex>

namespace VeltraPlatform {

// Host facts read from the running Linux system. Each fact is computed on first use
// and kept for the life of the object.
class SystemHostFacts : public HostFacts {
public:
    std::optional<std::string> computerName() const override;
    std::string dnsDomain() const override;
    std::optional<std::string> workstationDomain() const override;
    std::optional<std::string> userName() const override;
    std::optional<std::uint32_t> sessionId() const override;
    std::string osName() const override;
    std::string osFamily() const override;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> osVersion() const override;
    std::string machine() const override;
    std::vector<std::string> localGroups() const override;
    std::optional<std::vector<std::string>>
    localGroupMembers(const std::string& group) const override;
    std::vector<std::string> ipv4Addresses() const override;
    std::string programPath() const override;

    // Exposed for tests: the name from os-release text, else empty.
    static std::string prettyNameFromOsRelease(const std::string& text);
    // Major and minor number at the start of a kernel release text ("6.1.0-18-amd64").
    static std::optional<std::pair<std::uint32_t, std::uint32_t>>
    parseRelease(const std::string& release);

private:
    using GroupTable = std::map<std::string, std::vector<std::string>>;

    struct Cache {
        std::once_flag computerOnce, dnsOnce, workstationOnce, userOnce, sessionOnce, osOnce,
            unameOnce, groupsOnce, addressesOnce, programOnce;
        std::optional<std::string> computer;
        std::string dns;
        std::optional<std::string> workstation;
        std::optional<std::string> user;
        std::optional<std::uint32_t> session;
        std::string os;
        std::string sysname, release, machine;
        GroupTable groups;
        std::vector<std::string> addresses;
        std::string program;
    };

    void loadUname() const;
    void loadGroups() const;

    mutable Cache cache_;
};

} // namespace VeltraPlatform
