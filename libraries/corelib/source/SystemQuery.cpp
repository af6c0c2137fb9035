/*
 * Answers questions about the host machine and its local groups from a cache kept for the process.
 * The first get() runs collect(), which stores the facts as text under numeric ids; later calls
 * only look them up. Groups have a separate table, filled by the first group question, so a caller
 * who never asks does not pay for listing them. Both parts sit in one Facts object, and reset()
 * empties it so that the next question reads the machine again.
 */
#include "libraries/corelib/source/SystemQuery.h"

#include "libraries/corelib/source/FileTools.h"
#include "libraries/corelib/source/StringTools.h"
#include "libraries/corelib/source/WinRegistry.h"
#include "libraries/platform/source/HostFacts.h"

namespace VeltraCorelib {

using VeltraPlatform::CpuFamily;
using VeltraPlatform::HostFacts;

namespace {

const char* const UNKNOWN = "[unknown]";
// No keyboard type can be asked for here; this is what the query gives when it
// cannot tell (type 0, sub-type 0, no function keys).
const char* const UNKNOWN_KEYBOARD_TYPE = "0(0,0)";

// The two flags are independent: collecting the facts does not load the groups, nor the reverse.
// Flags are needed because an empty table can also be a valid result.
struct Facts {
    std::map<std::int32_t, std::string> table;
    bool collected = false;
    // Group name -> members without domain prefix; filled on first group question.
    std::map<std::string, std::set<std::string>> groups;
    bool groupsLoaded = false;
};

// The object is created on first use, so a query made during static initialisation finds it ready.
Facts& facts() {
    static Facts instance;
    return instance;
}

void set(std::int32_t id, const std::string& value) {
    facts().table[id] = value;
}

// Leaves value unchanged when the id is missing; get() relies on this to return an empty string.
bool lookup(std::int32_t id, std::string& value) {
    auto found = facts().table.find(id);
    if (found == facts().table.end()) {
        return false;
    }
    value = found->second;
    return true;
}

void collectNames(const HostFacts& host) {
    std::optional<std::string> computer = host.computerName();
    if (computer) {
        set(SystemQuery::ID_COMPUTER_NAME, *computer);
    }
    std::optional<std::string> domain = host.workstationDomain();
    if (domain) {
        set(SystemQuery::ID_DOMAIN, *domain);
    }
    // The short name is derived from the computer name, so without one it stays unset even if the
    // domain is known.
    if (!computer) {
        return;
    }
    // "PC1.corp" with work group "corp" is known as "PC1".
    std::string name = *computer;
    std::string group = domain.value_or("");
    // The size test ensures at least one character before the suffix, so the index in the erase
    // below cannot drop under zero.
    if (!group.empty() && name.size() > group.size() &&
        name.compare(name.size() - group.size(), group.size(), group) == 0) {
        // For "PC1.corp" this is 8 - 4 - 1 = 3: the cut falls on the dot and leaves "PC1".
        name.erase(name.size() - group.size() - 1);
    }
    set(SystemQuery::ID_SHORT_COMPUTER_NAME, name);
}

std::string architectureName(const HostFacts& host) {
    switch (host.cpuFamily()) {
    case CpuFamily::Amd64:
        return "amd64";
    case CpuFamily::Arm64:
        return "arm64";
    case CpuFamily::X86:
        return host.machine();
    case CpuFamily::Unknown:
        break;
    }
    return "unknown";
}

// For an unknown processor family the pointer width of the running process decides, such as 8
// bytes * 8 = 64. The result is always a number, which getBitness() needs for its conversion.
std::string bitnessOf(const HostFacts& host) {
    switch (host.cpuFamily()) {
    case CpuFamily::Amd64:
    case CpuFamily::Arm64:
        return "64";
    case CpuFamily::X86:
        return "32";
    case CpuFamily::Unknown:
        break;
    }
    return StringTools::toString(static_cast<std::int32_t>(sizeof(void*) * 8));
}

void collectVersion(const HostFacts& host) {
    std::string family = host.osFamily();
    auto version = host.osVersion();
    // Without a version only the name is set, for example "linux_unknown" for the family "linux";
    // the three number ids then read as empty text.
    if (!version) {
        set(SystemQuery::ID_OS_VERSION_NAME, family + "_unknown");
        return;
    }
    // Version 22.4 is stored as number "2204", major "22", minor "4" and a name ending in "_22.4".
    // The product is computed in 64 bits, so a large major number cannot overflow it.
    std::uint32_t major = version->first;
    std::uint32_t minor = version->second;
    set(SystemQuery::ID_VERSION_NUMBER,
        StringTools::toString(static_cast<std::uint64_t>(major) * 100 + minor));
    set(SystemQuery::ID_MAJOR_VERSION, StringTools::toString(major));
    set(SystemQuery::ID_MINOR_VERSION, StringTools::toString(minor));
    set(SystemQuery::ID_OS_VERSION_NAME,
        family + "_" + StringTools::toString(major) + "." + StringTools::toString(minor));
}

std::string byteOrder() {
    const std::uint16_t probe = 1;
    // The lowest-addressed byte of the 16-bit value 1 is 1 only if the low byte is stored first.
    // An unsigned char pointer may inspect any object, so the cast breaks no aliasing rule.
    return *reinterpret_cast<const unsigned char*>(&probe) == 1 ? "little" : "big";
}

void collectDisplay() {
    std::string display;
    if (FileTools::getEnv("DISPLAY", display)) {
        set(SystemQuery::ID_DISPLAY, display);
        return;
    }
    std::string computer;
    // Falls back on the computer name, so collectNames() must have run before. If that is missing
    // too, the id stays unset.
    if (lookup(SystemQuery::ID_COMPUTER_NAME, computer)) {
        set(SystemQuery::ID_DISPLAY, computer);
    }
}

// Every fact, once per process; a fact the machine does not give stays unset.
void collect() {
    Facts& all = facts();
    // Set before the work starts, so a get() made while collecting would read the table instead of
    // starting over.
    all.collected = true;
    const HostFacts& host = HostFacts::current();
    collectNames(host);
    set(SystemQuery::ID_ARCHITECTURE, architectureName(host));
    collectVersion(host);
    // Kept in a variable because it is stored on its own and also ends the OS name, as in
    // "linux-64".
    std::string bitness = bitnessOf(host);
    set(SystemQuery::ID_BITNESS, bitness);
    set(SystemQuery::ID_OS_NAME, host.osFamily() + "-" + bitness);
    set(SystemQuery::ID_SYSTEM_KEYBOARD,
        SystemQuery::keyboardText("HKEY_LOCAL_MACHINE",
                                  "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", "Default"));
    set(SystemQuery::ID_USER_KEYBOARD,
        SystemQuery::keyboardText("HKEY_CURRENT_USER", "Keyboard Layout\\Preload", "1"));
    set(SystemQuery::ID_KEYBOARD_TYPE, UNKNOWN_KEYBOARD_TYPE);
    set(SystemQuery::ID_USER_NAME, host.userName().value_or(UNKNOWN));
    collectDisplay();
    auto session = host.sessionId();
    set(SystemQuery::ID_SESSION_ID, session ? StringTools::toString(*session) : std::string());
    set(SystemQuery::ID_BYTE_ORDER, byteOrder());
}

std::string withoutDomain(const std::string& member) {
    size_t separator = member.find('\\');
    return separator == std::string::npos ? member : member.substr(separator + 1);
}

// One pass over the groups and their members, kept for the process.
const std::map<std::string, std::set<std::string>>& groupTable() {
    Facts& all = facts();
    if (all.groupsLoaded) {
        return all.groups;
    }
    all.groupsLoaded = true;
    const HostFacts& host = HostFacts::current();
    for (const std::string& group : host.localGroups()) {
        // The entry is created before the members are requested, so a group whose members cannot
        // be listed still appears, with an empty set.
        std::set<std::string>& members = all.groups[group];
        auto listed = host.localGroupMembers(group);
        if (!listed) {
            continue;
        }
        for (const std::string& member : *listed) {
            // With the prefix removed, accounts of the same name from different domains merge into
            // one entry.
            members.insert(withoutDomain(member));
        }
    }
    return all.groups;
}

} // namespace

// An id that is unknown and a fact that could not be found both give an empty string; callers
// cannot tell them apart.
std::string SystemQuery::get(std::int32_t id) {
    if (!facts().collected) {
        collect();
    }
    std::string value;
    lookup(id, value);
    return value;
}

std::int32_t SystemQuery::getBitness() {
    return StringTools::toInt32(get(ID_BITNESS));
}

std::set<std::string> SystemQuery::getLocalGroups() {
    std::set<std::string> names;
    for (const auto& group : groupTable()) {
        names.insert(group.first);
    }
    return names;
}

// Returns a copy, so the result stays valid after reset(). An empty set means either an unknown
// group or one without listed members.
std::set<std::string> SystemQuery::getLocalGroupMembers(const std::string& group) {
    const auto& table = groupTable();
    auto found = table.find(group);
    return found == table.end() ? std::set<std::string>() : found->second;
}

// Searches the members of every group for an exact, case-sensitive match. The user must be given
// without a domain prefix, because the table stores names that way.
std::set<std::string> SystemQuery::getUserGroups(const std::string& user) {
    std::set<std::string> names;
    for (const auto& group : groupTable()) {
        if (group.second.count(user) != 0) {
            names.insert(group.first);
        }
    }
    return names;
}

// Builds "layout:code page" from three registry reads. If the code or the layout text cannot be
// read, the result is just "[unknown]"; if only the last read fails, the layout is kept, as in
// "US:[unknown]".
std::string SystemQuery::keyboardText(const std::string& hive, const std::string& keyPath,
                                      const std::string& valueName) {
    std::string layout;
    std::string code;
    try {
        code = WinRegistry::getString(hive, keyPath, valueName);
        // The padded code is both the key name in the next read and the value name in the last
        // one: "409" becomes "00000409". A longer code is left as it is.
        StringTools::padLeft(code, 8, '0');
        layout = WinRegistry::getString("HKEY_LOCAL_MACHINE",
                                        "SYSTEM\\ControlSet001\\Control\\Keyboard Layouts\\" + code,
                                        "Layout Text");
    } catch (const Exception&) {
        return UNKNOWN;
    }
    try {
        return layout + ":" +
               WinRegistry::getString(
                   "HKEY_LOCAL_MACHINE",
                   "SYSTEM\\ControlSet001\\Control\\Keyboard Layout\\DosKeybCodes", code);
    } catch (const Exception&) {
        return layout + ":" + UNKNOWN;
    }
}

// Clears the tables together with their flags; a flag left set would make the emptied table look
// like a complete answer.
void SystemQuery::reset() {
    Facts& all = facts();
    all.table.clear();
    all.collected = false;
    all.groups.clear();
    all.groupsLoaded = false;
}

} // namespace VeltraCorelib
