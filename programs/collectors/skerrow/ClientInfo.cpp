/*
 * Describes the client machine for usage data. getClientInfo() takes most facts from HostFacts but
 * prefers the registry for the system name, and both sources pass through normaliseSystemName() so
 * that they share one form. Each fact that cannot be found has a fallback instead of an error.
 */
#include "ClientInfo.h"

#include "libraries/corelib/source/StringTools.h"
#include "libraries/corelib/source/WinRegistry.h"
#include "libraries/platform/source/HostFacts.h"

#include <algorithm>

namespace Veltra {

using VeltraPlatform::CpuFamily;
using VeltraPlatform::HostFacts;

namespace {

const char* const PRODUCT_NAME_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char* const PRODUCT_NAME_VALUE = "ProductName";
const char* const ROOT_NAME = "HKEY_LOCAL_MACHINE";
// The work-group name is taken into a buffer of this size.
const std::size_t WORKGROUP_LIMIT = 260;

} // namespace

const char* const ClientInfo::NO_DOMAIN = "N/A";

void ClientInfo::getClientInfo(std::string& domain, std::string& host, std::string& architecture,
                               std::string& operatingSystem) {
    const HostFacts& facts = HostFacts::current();
    architecture = architectureName(facts.machine());
    operatingSystem = getWindowsProductName();
    if (operatingSystem.empty()) {
        // In the same form as the registry's name: it becomes part of product and
        // file names through "%os%".
        operatingSystem = normaliseSystemName(facts.osName());
    }
    host = facts.hostName();
    domain = facts.dnsDomain();
    // A domain equal to the host name counts as none, and the work group is tried instead.
    if (!domain.empty() && domain != host) {
        return;
    }
    // Set first, so it remains when there is no work group.
    domain = NO_DOMAIN;
    std::optional<std::string> workgroup = facts.workstationDomain();
    if (workgroup) {
        domain = workgroup->substr(0, WORKGROUP_LIMIT);
    }
}

std::string ClientInfo::getWindowsProductName() {
    std::string name;
    try {
        name =
            VeltraCorelib::WinRegistry::getString(ROOT_NAME, PRODUCT_NAME_KEY, PRODUCT_NAME_VALUE);
    } catch (...) {
        // Empty tells getClientInfo() to use the name from HostFacts.
        return std::string();
    }
    return normaliseSystemName(name);
}

// The prefix must go first, while its blank and capital still match: "Microsoft Windows 10 Pro"
// becomes "windows_10_pro".
std::string ClientInfo::normaliseSystemName(std::string name) {
    VeltraCorelib::StringTools::replaceAll(name, "Microsoft ", "");
    std::replace(name.begin(), name.end(), ' ', '_');
    VeltraCorelib::StringTools::toLower(name);
    return name;
}

void ClientInfo::getIpAddresses(std::vector<std::string>& addresses) {
    std::vector<std::string> found = HostFacts::current().ipv4Addresses();
    // Appends, so addresses already in the list stay and a second call repeats them.
    addresses.insert(addresses.end(), found.begin(), found.end());
}

std::string ClientInfo::architectureName(const std::string& machine) {
    switch (HostFacts::cpuFamilyOf(machine)) {
    case CpuFamily::X86:
        return "i386";
    case CpuFamily::Amd64:
        return "amd64";
    case CpuFamily::Arm64:
        return "arm64";
    default:
        return "unknown";
    }
}

} // namespace Veltra
