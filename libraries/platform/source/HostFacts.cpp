/*
 * Keeps one process-wide provider of host facts behind a mutex, and derives the host name and
 * processor family from what a provider answers. current() creates the system provider on first
 * use, while install() and reset() both swap providers through replaceProvider. A swapped-out
 * provider goes to a retired list instead of being dropped, because current() hands out a bare
 * reference that outlives the lock.
 */
#include "libraries/platform/source/HostFacts.h"

#include "libraries/platform/source/SystemHostFacts.h"

#include <cstdlib>
#include <mutex>

namespace VeltraPlatform {

namespace {

struct ProviderSlot {
    std::mutex mutex;
    std::shared_ptr<const HostFacts> provider;
    // Providers replaced while references to them may still be held stay alive.
    std::vector<std::shared_ptr<const HostFacts>> retired;
};

ProviderSlot& slot() {
    static ProviderSlot instance;
    return instance;
}

void replaceProvider(std::shared_ptr<const HostFacts> provider) {
    ProviderSlot& s = slot();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.provider) {
        s.retired.push_back(s.provider);
    }
    s.provider = std::move(provider);
}

} // namespace

std::string HostFacts::hostName() const {
    const char* value = std::getenv("veltra_hostname");
    if (value != nullptr) {
        return value;
    }
    return computerName().value_or("");
}

CpuFamily HostFacts::cpuFamily() const {
    return cpuFamilyOf(machine());
}

CpuFamily HostFacts::cpuFamilyOf(const std::string& machine) {
    if (machine == "x86_64" || machine == "amd64") {
        return CpuFamily::Amd64;
    }
    if (machine == "aarch64" || machine == "arm64") {
        return CpuFamily::Arm64;
    }
    // Accepts i386 to i686: "i686" has four characters, '6' is in range and "86" follows, while
    // "i786" falls through to Unknown.
    if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
        machine.compare(2, 2, "86") == 0) {
        return CpuFamily::X86;
    }
    return CpuFamily::Unknown;
}

const HostFacts& HostFacts::current() {
    ProviderSlot& s = slot();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The slot is also empty after install() with a null pointer, so the next call falls back to
    // the system provider.
    if (!s.provider) {
        s.provider = std::make_shared<SystemHostFacts>();
    }
    return *s.provider;
}

void HostFacts::install(std::shared_ptr<const HostFacts> provider) {
    replaceProvider(std::move(provider));
}

void HostFacts::reset() {
    replaceProvider(std::make_shared<SystemHostFacts>());
}

} // namespace VeltraPlatform
