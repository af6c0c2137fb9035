#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VeltraPlatform {

enum class CpuFamily { X86, Amd64, Arm64, Unknown };

// Facts about the machine the process runs on. An unset optional means the system
// could not tell. The provider in use is process-wide (`current`); the system provider
// computes each fact once per process, and tests install a FakeHostFacts instead.
class HostFacts {
public:
    virtual ~HostFacts() = default;

    // The machine's own name (gethostname).
    virtual std::optional<std::string> computerName() const = 0;
    // The canonical host name's suffix after its first '.'; empty when it has none.
    virtual std::string dnsDomain() const = 0;
    // The workstation's domain or work group (NIS domain); unset when there is none.
    virtual std::optional<std::string> workstationDomain() const = 0;
    // The effective user's login name.
    virtual std::optional<std::string> userName() const = 0;
    virtual std::optional<std::uint32_t> sessionId() const = 0;
    // A readable system name: os-release PRETTY_NAME, else uname sysname and release.
    virtual std::string osName() const = 0;
    // The system's family word, lower case (uname sysname, e.g. "linux").
    virtual std::string osFamily() const = 0;
    // Major and minor number of the kernel release.
    virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> osVersion() const = 0;
    // uname machine, e.g. "x86_64", "i686", "aarch64".
    virtual std::string machine() const = 0;
    // Every group of the group database, sorted by name.
    virtual std::vector<std::string> localGroups() const = 0;
    // Members of one group (listed members and users whose primary group it is);
    // unset when there is no such group.
    virtual std::optional<std::vector<std::string>>
    localGroupMembers(const std::string& group) const = 0;
    // IPv4 addresses of the machine's name, in resolver order, without duplicates.
    virtual std::vector<std::string> ipv4Addresses() const = 0;
    // Absolute path of the running program; empty when it cannot be told.
    virtual std::string programPath() const = 0;

    // `veltra_hostname` when set (even empty), else computerName(), else empty.
    std::string hostName() const;
    CpuFamily cpuFamily() const;

    static CpuFamily cpuFamilyOf(const std::string& machine);

    // The provider in use: the system provider unless a test installed another.
    static const HostFacts& current();
    static void install(std::shared_ptr<const HostFacts> provider);
    // Back to a fresh system provider (its facts are computed again on first use).
    static void reset();
};

} // namespace VeltraPlatform
