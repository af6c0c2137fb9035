/*
 * Works out where the program runs, whether it acts as client or server and where its directories
 * lie, and answers named settings from the environment or the registry. The results sit in one
 * process-wide State, which init() fills once, asking explicit settings first, then the
 * environment, the registry and finally the directory tree. Registry reads choose their key by
 * module type through getSuiteKey(), which can itself call init(), so discovery and lookup are
 * mutually recursive. Registry strings may hold references that lead back into getSystemValue(),
 * and a depth counter in State bounds that recursion.
 */
#include "SystemInfo.h"

#include "FileOps.h"
#include "FileUtils.h"
#include "InventoryOps.h"
#include "StringUtils.h"

#include "libraries/platform/source/ProcessInfo.h"
#include "libraries/platform/source/RegistryStore.h"
#include "libraries/platform/source/Trust.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace Veltra {

namespace {

using VeltraPlatform::RegistryStatus;
using VeltraPlatform::RegistryStore;
using VeltraPlatform::RegistryType;

const char* const DEFAULT_ROOT = "HKEY_LOCAL_MACHINE";
// Nesting of "${...}" references that resolve through further registry values.
const int MAX_REFERENCE_DEPTH = 8;

// Everything that reset() forgets. The search ceiling is kept outside so that it survives a reset.
struct State {
    bool initialised = false;
    SystemInfoRecord record;
    std::string root = DEFAULT_ROOT;
    bool suiteKeysProbed = false;
    // Which suite keys exist, filled by the first getSuiteKey() call that gets past VELTRA_ENV.
    std::map<std::string, bool> suiteKeys;
    // The number of readRegistryString() calls that are expanding references at this moment.
    int referenceDepth = 0;
    // Set by the read that goes too deep and checked by the outermost one. The levels between
    // can't report it, because expandReferences() ignores why a reference failed.
    bool referenceTooDeep = false;
    std::vector<std::string> passedOver;
};

// The instance is built on first use, so it is ready even for calls made during static
// initialisation. The getters return references into it, and a later reset() or init() changes the
// text behind them.
State& state() {
    static State instance;
    return instance;
}

// A variable that is set but empty still counts as set and gives an empty value. When it is unset,
// the value is left untouched.
bool environment(const char* name, std::string& value) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return false;
    }
    value = text;
    return true;
}

// Every status without its own case is reported as NOT_FOUND.
int resultOf(RegistryStatus status) {
    switch (status) {
    case RegistryStatus::Ok:
        return SystemInfo::FOUND;
    case RegistryStatus::OutOfMemory:
        return SystemInfo::NO_MEMORY;
    case RegistryStatus::WrongType:
        return SystemInfo::WRONG_TYPE;
    default:
        return SystemInfo::NOT_FOUND;
    }
}

std::string suiteBase() {
    return std::string("SOFTWARE\\") + (InventoryOps::isWow64() ? "Wow6432Node\\" : "") +
           "Veltra\\";
}

// Replaces each "${name}" that resolves through getSystemValue; an unresolved
// reference stays as it is. The search goes on after the inserted value.
void expandReferences(std::string& text) {
    // At least four characters must remain from the "$" on, the length of the shortest useful
    // reference, "${x}".
    std::size_t p = text.find("${");
    while (p != std::string::npos && p + 3 < text.size()) {
        const std::size_t close = text.find('}', p);
        if (close == std::string::npos) {
            return;
        }
        const std::string name = text.substr(p + 2, close - p - 2);
        std::string value;
        std::size_t next = close + 1;
        if (SystemInfo::getSystemValue(name, value) == SystemInfo::FOUND) {
            text.replace(p, close - p + 1, value);
            // Skips the inserted text, so a "${" inside it isn't expanded again here. With x =
            // "12", "a${x}b" has p = 1 and becomes "a12b", and the search goes on at 3, the "b". A
            // registry value was already expanded by its own read; an environment value goes in as
            // it is.
            next = p + value.size();
        }
        p = text.find("${", next);
    }
}

// Reads one string value under the selected root and expands its references. The recursion runs
// through expandReferences() and getSystemValue() back to here. The caller's value is written only
// on FOUND.
int readRegistryString(const std::string& key, const std::string& name, std::string& value) {
    std::string text;
    RegistryType type = RegistryType::None;
    const RegistryStatus status = RegistryStore::readString(state().root, key, name, text, type);
    if (status != RegistryStatus::Ok) {
        return resultOf(status);
    }
    if (type != RegistryType::String && type != RegistryType::ExpandString &&
        type != RegistryType::MultiString) {
        return SystemInfo::WRONG_TYPE;
    }
    // Stored registry strings can include their terminating nulls, and a multi-string ends with an
    // additional one. Left in place, they would end up inside paths and comparisons. Nulls between
    // the entries of a multi-string stay.
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    State& s = state();
    // Depths 0 to 7 may expand, and the ninth nested read stops here. A value x = "${x}" therefore
    // ends after nine reads instead of exhausting the stack.
    if (s.referenceDepth >= MAX_REFERENCE_DEPTH) {
        s.referenceTooDeep = true;
        return SystemInfo::REFERENCE_LOOP;
    }
    const bool outermost = s.referenceDepth == 0;
    // An earlier read may have left the flag set, so each outermost read starts afresh.
    if (outermost) {
        s.referenceTooDeep = false;
    }
    ++s.referenceDepth;
    expandReferences(text);
    --s.referenceDepth;
    // Inner levels return FOUND with the failed reference still in their text. Only the outermost
    // read turns the flag into an error, and it discards that half-expanded text.
    if (outermost && s.referenceTooDeep) {
        return SystemInfo::REFERENCE_LOOP;
    }
    value = text;
    return SystemInfo::FOUND;
}

// A directory setting: trailing separator, separators normalised.
std::string directoryValue(const std::string& value) {
    // Callers append file and directory names directly to the result, so the separator has to be
    // there.
    return FileUtils::normalizePath(FileUtils::ensureTrailingSeparator(value));
}

// The first of the variables that is set decides; its directory must exist.
std::string directoryFromEnvironment(const char* const* names) {
    // The list must end with nullptr. If the first variable that is set names a missing directory,
    // the result is empty and later names are not tried; init() then turns to its next source.
    for (; *names != nullptr; ++names) {
        std::string value;
        if (!environment(*names, value)) {
            continue;
        }
        const std::string directory = directoryValue(value);
        return FileOps::isDirectory(directory) ? directory : std::string();
    }
    return std::string();
}

// Any failure, be it a missing value, a wrong type or a reference loop, looks the same to the
// caller as an empty value.
std::string registryValueFor(const std::string& suite, const std::string& name) {
    std::string value;
    if (readRegistryString(SystemInfo::getSuiteKey(suite), name, value) != SystemInfo::FOUND) {
        return std::string();
    }
    return value;
}

// Client or Server by module type; with no module type both are read, and a
// single answer also decides the module type.
std::string directoryFromRegistry(const std::string& name) {
    // A reference, not a copy: the branches below store the module type they infer straight into
    // the record.
    std::string& moduleType = state().record.moduleType;
    std::string value;
    if (!moduleType.empty()) {
        value = registryValueFor(moduleType, name);
    } else {
        const std::string client = registryValueFor("Client", name);
        const std::string server = registryValueFor("Server", name);
        // Equal answers say nothing about the module type, so it stays open. They also arise when
        // both names lead to the same key, by VELTRA_ENV or by the fallback in getSuiteKey(). If
        // both are set but differ, no branch applies and the result is empty.
        if (client == server) {
            value = client;
        } else if (server.empty()) {
            value = client;
            moduleType = "Client";
        } else if (client.empty()) {
            value = server;
            moduleType = "Server";
        }
    }
    return value.empty() ? value : directoryValue(value);
}

std::string& searchCeiling() {
    static std::string ceiling;
    return ceiling;
}

// True when the directory is the search ceiling's parent or lies further up.
bool aboveSearchCeiling(const std::string& directory) {
    // With the ceiling "/a/b", "/a" is above it, but "/a/b" itself is not and is still searched.
    // The separator test keeps "/a/b" from passing as a parent of "/a/bc", which merely starts
    // with the same characters.
    const std::string& ceiling = searchCeiling();
    const std::string bare = FileUtils::removeTrailingSeparator(directory);
    return !ceiling.empty() && bare.size() < ceiling.size() &&
           ceiling.compare(0, bare.size(), bare) == 0 &&
           FileUtils::isSeparator(ceiling[bare.size()]);
}

bool isFileSystemRoot(const std::string& directory) {
    return directory.find_first_not_of("/\\") == std::string::npos;
}

// Why a configuration directory found by the search, or the install directory
// above it, could have been planted by another user; empty when both are trusted.
std::string whyPassedOver(const std::string& installDirectory, const std::string& candidate) {
    std::string reason = VeltraPlatform::Trust::whyUntrusted(candidate);
    if (reason.empty()) {
        reason = VeltraPlatform::Trust::whyUntrusted(installDirectory);
    }
    return reason;
}

// The searches from the program directory and from the current directory can climb through the
// same parents, so an identical note is stored once.
void notePassedOver(const std::string& candidate, const std::string& reason) {
    const std::string note = "SystemInfo: passed over the directory \"" + candidate +
                             "\" found by the search: " + reason;
    std::vector<std::string>& passedOver = state().passedOver;
    if (std::find(passedOver.begin(), passedOver.end(), note) == passedOver.end()) {
        passedOver.push_back(note);
    }
}

// From `directory` upwards: the first trusted "Configuration" or "etc" below it;
// one that is not trusted is passed over as if it were not there. The file-system
// root itself is never searched, so "/etc" is never taken.
std::string searchConfiguration(const std::string& start) {
    // The nearest level wins, and within a level "Configuration" comes before "etc". From
    // "/opt/v/bin/" the search tries both names there, then in "/opt/v/" and "/opt/", and stops at
    // "/". Names are appended directly, so the directory must end with a separator in every round.
    std::string directory = directoryValue(start);
    while (!directory.empty() && !isFileSystemRoot(directory) && !aboveSearchCeiling(directory)) {
        for (const char* name : {"Configuration", "etc"}) {
            const std::string candidate = directory + name;
            if (!FileOps::isDirectory(candidate)) {
                continue;
            }
            const std::string reason = whyPassedOver(directory, candidate);
            if (reason.empty()) {
                return candidate;
            }
            notePassedOver(candidate, reason);
        }
        directory = FileUtils::getParentDirectory(directory);
    }
    return std::string();
}

// A program started by a bare name was found through PATH, not in the current
// directory, which may be anyone's: the running program's own file tells where it is.
std::string runningProgramDirectory() {
    const std::string path = VeltraPlatform::ProcessInfo::programPath();
    return path.empty() ? FileUtils::getCurrentDirectory() : FileUtils::getDirectory(path);
}

// A bare name such as "tool" has no directory part, so the directory is taken from the running
// program instead.
void setProgramPath(SystemInfoRecord& record, const std::string& programPath) {
    record.programFile = FileUtils::getFileName(programPath);
    record.programDirectory = FileUtils::getDirectory(FileUtils::normalizePath(programPath));
    if (record.programDirectory.empty()) {
        record.programDirectory = runningProgramDirectory();
    }
}

// Letter case doesn't matter. An unknown word leaves the type empty, so init() goes on to infer it
// from the registry or from server.conf.
void discoverModuleType(SystemInfoRecord& record) {
    std::string value;
    if (!environment("VeltraModuleType", value)) {
        return;
    }
    StringUtils::toLower(value);
    if (value == "client") {
        record.moduleType = "Client";
    } else if (value == "server" || value == "coreserver") {
        record.moduleType = "Server";
    }
}

// Tries the registry, the tree above the program, the tree above the current directory and last
// the install directory. Each step runs only while the result is still empty. The last one appends
// to installDirectory directly and relies on the trailing separator from directoryValue().
void discoverConfigurationDirectory(SystemInfoRecord& record) {
    record.configurationDirectory = directoryFromRegistry("ConfigurationDir");
    if (record.configurationDirectory.empty() && !record.programDirectory.empty()) {
        record.configurationDirectory = searchConfiguration(record.programDirectory);
    }
    if (record.configurationDirectory.empty()) {
        const std::string current = FileUtils::getCurrentDirectory();
        if (!current.empty()) {
            record.configurationDirectory = searchConfiguration(current);
        }
    }
    if (record.configurationDirectory.empty() && !record.installDirectory.empty() &&
        FileOps::isDirectory(record.installDirectory + "Configuration")) {
        record.configurationDirectory = record.installDirectory + "Configuration";
    }
}

} // namespace

// Call this before anything that can trigger init(), getSuiteKey() included. Once init() has run,
// a later call still replaces the program path and module type, but the directories are not worked
// out again. An empty moduleType leaves the type to discovery.
void SystemInfo::setApplication(const std::string& programPath, const std::string& moduleType) {
    SystemInfoRecord& record = state().record;
    setProgramPath(record, programPath);
    record.moduleType = moduleType;
    init();
}

void SystemInfo::init() {
    State& s = state();
    if (s.initialised) {
        return;
    }
    // Set before the discovery starts, because the registry reads below can reach init() again
    // through getSuiteKey(). Set at the end, it would let that call recurse without end.
    s.initialised = true;
    SystemInfoRecord& record = s.record;
    if (record.programFile.empty() && record.programDirectory.empty()) {
        const std::string path = VeltraPlatform::ProcessInfo::programPath();
        if (!path.empty()) {
            setProgramPath(record, path);
        }
    }
    if (record.moduleType.empty()) {
        discoverModuleType(record);
    }
    // The order of the names is their precedence, and the closing nullptr ends the loop in
    // directoryFromEnvironment().
    static const char* const installNames[] = {"VeltraInstallDir", "veltra_installdir",
                                               "installdir", nullptr};
    static const char* const configurationNames[] = {
        "VeltraConfDir",           "VeltraConfigDir", "veltra_confdir", "veltra_configdir",
        "veltra_configurationdir", "confdir",         "configdir",      nullptr};
    if (record.installDirectory.empty()) {
        record.installDirectory = directoryFromEnvironment(installNames);
    }
    if (record.configurationDirectory.empty()) {
        record.configurationDirectory = directoryFromEnvironment(configurationNames);
    }
    // This read may also settle the module type, which then decides the suite key for the
    // configuration directory below.
    if (record.installDirectory.empty()) {
        record.installDirectory = directoryFromRegistry("InstallDir");
    }
    if (record.configurationDirectory.empty()) {
        discoverConfigurationDirectory(record);
    }
    // The install directory is taken to be the parent: "/opt/v/etc" gives "/opt/v/etc/../", which
    // resolves to "/opt/v".
    if (!record.configurationDirectory.empty() && record.installDirectory.empty()) {
        record.installDirectory = FileUtils::resolvePath(
            FileUtils::ensureTrailingSeparator(record.configurationDirectory) + "../");
    }
    // The last resort for the type, after which it is no longer empty. It has to follow the
    // search, since it looks for server.conf in the directory found there.
    if (record.moduleType.empty()) {
        const bool server =
            !record.configurationDirectory.empty() &&
            FileOps::exists(FileUtils::ensureTrailingSeparator(record.configurationDirectory) +
                            "server.conf");
        record.moduleType = server ? "Server" : "Client";
    }
    // Asks again now that the type is settled. Earlier, differing client and server values gave no
    // answer; now just one of them is read.
    if (record.installDirectory.empty()) {
        record.installDirectory = directoryFromRegistry("InstallDir");
    }
    if (record.configurationDirectory.empty()) {
        record.configurationDirectory = directoryFromRegistry("ConfigurationDir");
    }
    // The notes explain a failed search, so they are dropped once a directory is known.
    if (!record.configurationDirectory.empty()) {
        s.passedOver.clear();
    }
}

// This getter and the ones below don't start discovery. Before init() they return what is stored
// so far, which may be empty.
const std::string& SystemInfo::getProgramDirectory() {
    return state().record.programDirectory;
}

const std::string& SystemInfo::getProgramFile() {
    return state().record.programFile;
}

const std::string& SystemInfo::getModuleType() {
    return state().record.moduleType;
}

const std::string& SystemInfo::getInstallDirectory() {
    return state().record.installDirectory;
}

const std::string& SystemInfo::getConfigurationDirectory() {
    return state().record.configurationDirectory;
}

const SystemInfoRecord& SystemInfo::getRecord() {
    return state().record;
}

// The separator is added here because a directory found by the search comes without one. Whether
// the file exists is not checked.
std::string SystemInfo::getConfigurationFile(const std::string& name) {
    const std::string& directory = state().record.configurationDirectory;
    if (directory.empty()) {
        return std::string();
    }
    return FileUtils::ensureTrailingSeparator(FileUtils::normalizePath(directory)) + name;
}

const std::vector<std::string>& SystemInfo::getPassedOver() {
    return state().passedOver;
}

// An environment value is returned as it is, without expanding references; only registry strings
// go through expandReferences().
int SystemInfo::getSystemValue(const std::string& name, std::string& value) {
    if (environment(name.c_str(), value)) {
        return FOUND;
    }
    return readRegistryString(getSuiteKey(""), name, value);
}

int SystemInfo::getSystemValue(const std::string& name, long& value) {
    std::string text;
    if (environment(name.c_str(), text)) {
        // Parsing stops at the first character that doesn't fit: "12x" gives 12, and a text
        // without a leading number gives 0, still as FOUND.
        value = std::strtol(text.c_str(), nullptr, 10);
        return FOUND;
    }
    std::uint32_t number = 0;
    const RegistryStatus status =
        RegistryStore::readDword(state().root, getSuiteKey(""), name, number);
    if (status == RegistryStatus::Ok) {
        value = static_cast<long>(number);
        return FOUND;
    }
    return status == RegistryStatus::WrongType ? WRONG_TYPE : NOT_FOUND;
}

// The result is 0 or 1, not a Result. An environment variable of the same name still takes
// precedence when the value is read back through getSystemValue().
int SystemInfo::setSystemValue(const std::string& name, const std::string& value) {
    const std::string key = getSuiteKey("");
    VeltraPlatform::RegistryKey opened;
    if (RegistryStore::createKey(state().root, key, opened) != RegistryStatus::Ok) {
        std::printf("Failed to set key \"%s\"=\"%s\"\n", key.c_str(), name.c_str());
        return 1;
    }
    return RegistryStore::writeString(state().root, key, name, value) == RegistryStatus::Ok ? 0 : 1;
}

// Doesn't consult an environment variable called name. If the Client key is missing, getSuiteKey()
// falls back to another suite key, so the value may come from there.
int SystemInfo::getClientValue(const std::string& name, std::string& value) {
    return readRegistryString(getSuiteKey("Client"), name, value);
}

int SystemInfo::getServerValue(const std::string& name, std::string& value) {
    return readRegistryString(getSuiteKey("Server"), name, value);
}

std::string SystemInfo::getSuiteKey(const std::string& name) {
    // An empty VELTRA_ENV names no key (it would open the root of the hive).
    std::string environmentKey;
    // Looked up anew on every call, ahead of the cached suite keys. A name whose key doesn't exist
    // is ignored.
    if (environment("VELTRA_ENV", environmentKey) && !environmentKey.empty() &&
        registryKeyExists(environmentKey, InventoryOps::isWow64())) {
        return environmentKey;
    }
    State& s = state();
    const std::string base = suiteBase();
    // Probed once under the current root and then kept, so setRegistryRoot() has to come before
    // the first lookup that gets this far.
    if (!s.suiteKeysProbed) {
        s.suiteKeysProbed = true;
        for (const char* suite : {"Resources", "Client", "Server"}) {
            s.suiteKeys[suite] = RegistryStore::keyExists(s.root, base + suite);
        }
    }
    const auto exists = [&s](const std::string& suite) {
        const auto found = s.suiteKeys.find(suite);
        return found != s.suiteKeys.end() && found->second;
    };
    std::string chosen = name;
    // An empty or missing suite is replaced by the module type. On a server that has only the
    // Server key, "Client" leads to Server. Called from within init(), the nested init() returns
    // at once and the type may still be empty, which leads to Resources.
    if (chosen.empty() || !exists(chosen)) {
        init();
        chosen = s.record.moduleType;
    }
    // Resources is returned even if its key doesn't exist; the read that follows then fails.
    return base + (exists(chosen) ? chosen : std::string("Resources"));
}

bool SystemInfo::registryKeyExists(const std::string& path, bool /*wow64View*/) {
    return RegistryStore::keyExists(DEFAULT_ROOT, path);
}

// The name must match exactly, including case. An unknown name leaves the current root in place.
bool SystemInfo::setRegistryRoot(const std::string& rootName) {
    for (const char* root : {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER",
                             "HKEY_LOCAL_MACHINE", "HKEY_USERS"}) {
        if (rootName == root) {
            state().root = rootName;
            return true;
        }
    }
    return false;
}

// Also puts the registry root back to its default and lets init() run again.
void SystemInfo::reset() {
    state() = State();
}

// The ceiling is stored normalised and without a trailing separator, because aboveSearchCeiling()
// compares plain characters. The old value is copied first so that a caller can restore it.
std::string SystemInfo::setSearchCeiling(const std::string& directory) {
    std::string previous = searchCeiling();
    searchCeiling() = FileUtils::removeTrailingSeparator(FileUtils::normalizePath(directory));
    return previous;
}

} // namespace Veltra
