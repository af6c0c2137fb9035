/*
 * Stands in for the real host by returning plain public fields from the HostFacts overrides.
 * Nothing is looked up or checked, so a test sees exactly the values it set.
 * make_shared<FakeHostFacts>(fake) copies the object, so fields changed in the original afterwards
 * do not reach the installed one.
 */
#pragma once

#include "libraries/platform/source/HostFacts.h"

namespace VeltraPlatform {

// Host facts given by the caller, for tests: fill the fields and install it with
// HostFacts::install(std::make_shared<FakeHostFacts>(fake)).
class FakeHostFacts : public HostFacts {
public:
    // The optional fields start as nullopt, so a fact the test leaves unset is reported as absent.
    std::optional<std::string> computer;
    // A plain string has no absent state: left unset, it is reported as an empty string.
    std::string dns;
    std::optional<std::string> workstation;
    std::optional<std::string> user;
    std::optional<std::uint32_t> session;
    std::string os;
    std::string family;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> version;
    std::string machineName;
    // Group name -> members; a group without members is present with an empty list.
    std::map<std::string, std::vector<std::string>> groups;
    // Returned in the order given here, duplicates included.
    std::vector<std::string> addresses;
    std::string program;

    std::optional<std::string> computerName() const override { return computer; }
    std::string dnsDomain() const override { return dns; }
    std::optional<std::string> workstationDomain() const override { return workstation; }
    std::optional<std::string> userName() const override { return user; }
    std::optional<std::uint32_t> sessionId() const override { return session; }
    std::string osName() const override { return os; }
    std::string osFamily() const override { return family; }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> osVersion() const override {
        return version;
    }
    std::string machine() const override { return machineName; }
    std::vector<std::string> localGroups() const override;
    std::optional<std::vector<std::string>>
    localGroupMembers(const std::string& group) const override;
    std::vector<std::string> ipv4Addresses() const override { return addresses; }
    std::string programPath() const override { return program; }
};

} // namespace VeltraPlatform
