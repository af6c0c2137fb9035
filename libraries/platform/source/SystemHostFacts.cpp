/*
 * Answers questions about the host, its system, the user and the local groups from the C library
 * and the os-release files. Lookups run on first use under a once-flag in cache_, and later calls
 * return the stored result, so a change on the host or a failed lookup is not looked at again.
 * Some lookups call others from inside their own once-block, as dnsDomain() does with
 * computerName(). That works because the flags differ; a cycle between them would deadlock.
 */
#include "libraries/platform/source/SystemHostFacts.h"

#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/ProcessInfo.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <grp.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

const char* const OS_RELEASE_FILES[] = {"/etc/os-release", "/usr/lib/os-release"};

std::optional<std::string> readHostName() {
    char buffer[HOST_NAME_MAX + 2] = {};
    // gethostname need not terminate a name it cuts short. Passing one byte less than the zeroed
    // buffer holds keeps the last byte a NUL.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        return std::nullopt;
    }
    return std::string(buffer);
}

// Asks the resolver for the full name, which may wait on the network. Any failure gives back the
// host name unchanged.
std::string canonicalName(const std::string& host) {
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    struct addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
        return host;
    }
    // ai_canonname belongs to the result list, so it is copied before the list is freed.
    std::string name = result->ai_canonname != nullptr ? result->ai_canonname : host;
    ::freeaddrinfo(result);
    return name;
}

// Removes one pair of enclosing quotes and the shell escapes os-release allows.
std::string unquote(const std::string& value) {
    // The length test keeps a lone quote mark from counting as both the opening and the closing
    // one.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
        value.back() != value.front()) {
        return value;
    }
    std::string inner = value.substr(1, value.size() - 2);
    // Within single quotes the shell takes a backslash literally, so nothing is unescaped.
    if (value.front() == '\'') {
        return inner;
    }
    std::string plain;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) {
            ++i;
        }
        plain += inner[i];
    }
    return plain;
}

// Keeps the order of first appearance, which loadGroups() relies on to put listed members first.
void addUnique(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

} // namespace

std::string SystemHostFacts::prettyNameFromOsRelease(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    const std::string key = "PRETTY_NAME=";
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The key counts only at the start of a line, and the first match ends the search even
        // when its value is empty.
        if (line.compare(0, key.size(), key) == 0) {
            return unquote(line.substr(key.size()));
        }
    }
    return std::string();
}

// Takes the first two numbers and ignores what follows: "5.15.0-91-generic" gives 5 and 15. "6"
// and "6.x" give no value, since both numbers must be present.
std::optional<std::pair<std::uint32_t, std::uint32_t>>
SystemHostFacts::parseRelease(const std::string& release) {
    std::uint32_t numbers[2] = {0, 0};
    size_t position = 0;
    for (int index = 0; index < 2; ++index) {
        if (index == 1) {
            if (position >= release.size() || release[position] != '.') {
                return std::nullopt;
            }
            ++position;
        }
        size_t start = position;
        std::uint64_t value = 0;
        // Nine digits at most, so the value cannot exceed 999999999 and fits 32 bits. A longer
        // first number fails, because the next character is then a digit and not the dot.
        while (position < release.size() && release[position] >= '0' && release[position] <= '9' &&
               position - start < 9) {
            value = value * 10 + static_cast<unsigned>(release[position] - '0');
            ++position;
        }
        if (position == start) {
            return std::nullopt;
        }
        numbers[index] = static_cast<std::uint32_t>(value);
    }
    return std::make_pair(numbers[0], numbers[1]);
}

std::optional<std::string> SystemHostFacts::computerName() const {
    std::call_once(cache_.computerOnce, [this] { cache_.computer = readHostName(); });
    return cache_.computer;
}

std::string SystemHostFacts::dnsDomain() const {
    std::call_once(cache_.dnsOnce, [this] {
        std::optional<std::string> host = computerName();
        if (!host || host->empty()) {
            return;
        }
        std::string canonical = canonicalName(*host);
        // The domain is all that follows the first dot: "web1.corp.example" gives "corp.example".
        // A name without a dot leaves the domain empty.
        size_t dot = canonical.find('.');
        if (dot != std::string::npos) {
            cache_.dns = canonical.substr(dot + 1);
        }
    });
    return cache_.dns;
}

std::optional<std::string> SystemHostFacts::workstationDomain() const {
    std::call_once(cache_.workstationOnce, [this] {
        char buffer[HOST_NAME_MAX + 2] = {};
        if (::getdomainname(buffer, sizeof buffer - 1) != 0) {
            return;
        }
        std::string name(buffer);
        // Linux reports "(none)" when no NIS domain was set, so that text counts as no domain.
        // This name is separate from the DNS domain above.
        if (!name.empty() && name != "(none)") {
            cache_.workstation = name;
        }
    });
    return cache_.workstation;
}

std::optional<std::string> SystemHostFacts::userName() const {
    std::call_once(cache_.userOnce, [this] {
        struct passwd entry;
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        // ERANGE means the entry did not fit. The buffer doubles from 16384 bytes and the last
        // attempt is made with 1 MiB.
        while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
               buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
        }
        // found stays null both on an error and when the user has no entry. pw_name points into
        // buffer, so it is copied while buffer still exists.
        if (found != nullptr) {
            cache_.user = std::string(found->pw_name);
        }
    });
    return cache_.user;
}

std::optional<std::uint32_t> SystemHostFacts::sessionId() const {
    std::call_once(cache_.sessionOnce, [this] {
        pid_t session = ::getsid(0);
        if (session >= 0) {
            cache_.session = static_cast<std::uint32_t>(session);
        }
    });
    return cache_.session;
}

// Shared by osName(), osFamily(), osVersion() and machine(), which must call it before they read
// these fields. If uname fails the fields stay empty, and osVersion() then has no value.
void SystemHostFacts::loadUname() const {
    std::call_once(cache_.unameOnce, [this] {
        struct utsname names;
        if (::uname(&names) != 0) {
            return;
        }
        cache_.sysname = names.sysname;
        cache_.release = names.release;
        cache_.machine = names.machine;
    });
}

std::string SystemHostFacts::osName() const {
    std::call_once(cache_.osOnce, [this] {
        for (const char* path : OS_RELEASE_FILES) {
            std::string text;
            // The result of the read needs no test: a missing file leaves text empty, no name is
            // found in it, and the next path is tried.
            FileSystem::readFile(path, text);
            cache_.os = prettyNameFromOsRelease(text);
            if (!cache_.os.empty()) {
                return;
            }
        }
        // With no name in either file, the kernel's name and release stand in, for example "Linux
        // 5.15.0".
        loadUname();
        cache_.os = cache_.sysname;
        if (!cache_.release.empty()) {
            cache_.os += (cache_.os.empty() ? "" : " ") + cache_.release;
        }
    });
    return cache_.os;
}

std::string SystemHostFacts::osFamily() const {
    loadUname();
    std::string family = cache_.sysname;
    for (char& c : family) {
        // Only ASCII letters change, whatever the locale, so "Linux" always becomes "linux".
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return family;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> SystemHostFacts::osVersion() const {
    loadUname();
    return parseRelease(cache_.release);
}

std::string SystemHostFacts::machine() const {
    loadUname();
    return cache_.machine;
}

std::vector<std::string> SystemHostFacts::localGroups() const {
    std::call_once(cache_.groupsOnce, [this] { loadGroups(); });
    std::vector<std::string> names;
    for (const auto& group : cache_.groups) {
        names.push_back(group.first);
    }
    return names;
}

std::optional<std::vector<std::string>>
SystemHostFacts::localGroupMembers(const std::string& group) const {
    // Uses the same flag as localGroups(), so whichever is called first loads the groups for both.
    // An unknown group gives no value, while a known group without members gives an empty list.
    std::call_once(cache_.groupsOnce, [this] { loadGroups(); });
    auto found = cache_.groups.find(group);
    if (found == cache_.groups.end()) {
        return std::nullopt;
    }
    return found->second;
}

// One pass over the group and user databases: listed members first, then the users
// whose primary group it is (the database does not list those).
void SystemHostFacts::loadGroups() const {
    std::map<gid_t, std::string> names;
    ::setgrent();
    while (struct group* entry = ::getgrent()) {
        // Indexing creates the entry even when the group lists nobody, so localGroups() still
        // names it. Names are copied because the next getgrent call may overwrite the entry.
        std::vector<std::string>& members = cache_.groups[entry->gr_name];
        for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
            addUnique(members, *member);
        }
        // When two groups share an id, emplace keeps the first name, and users with that primary
        // group are added there.
        names.emplace(entry->gr_gid, entry->gr_name);
    }
    ::endgrent();
    ::setpwent();
    while (struct passwd* user = ::getpwent()) {
        auto group = names.find(user->pw_gid);
        // A user whose primary group id has no group entry is left out. One who is also a listed
        // member appears once.
        if (group != names.end()) {
            addUnique(cache_.groups[group->second], user->pw_name);
        }
    }
    ::endpwent();
}

std::vector<std::string> SystemHostFacts::ipv4Addresses() const {
    std::call_once(cache_.addressesOnce, [this] {
        std::optional<std::string> host = computerName();
        if (!host) {
            return;
        }
        struct addrinfo hints = {};
        hints.ai_family = AF_INET;
        // Without a socket type, getaddrinfo would return each address once per type. The
        // addresses are those the host name resolves to, not a list of the network interfaces.
        hints.ai_socktype = SOCK_STREAM;
        struct addrinfo* result = nullptr;
        if (::getaddrinfo(host->c_str(), nullptr, &hints, &result) != 0) {
            return;
        }
        for (struct addrinfo* item = result; item != nullptr; item = item->ai_next) {
            // The cast holds because the hints ask for AF_INET results only.
            const auto* address = reinterpret_cast<const struct sockaddr_in*>(item->ai_addr);
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
                addUnique(cache_.addresses, text);
            }
        }
        ::freeaddrinfo(result);
    });
    return cache_.addresses;
}

std::string SystemHostFacts::programPath() const {
    std::call_once(cache_.programOnce, [this] { cache_.program = ProcessInfo::programPath(); });
    return cache_.program;
}

} // namespace VeltraPlatform
