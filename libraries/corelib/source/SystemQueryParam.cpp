/*
 * Works out the program's directories and module type once per process and reads single values
 * from the product's registry key. resolveAll() tries the environment, then the registry, then a
 * search around the program and current directories; a step fills only what is still empty, so an
 * earlier source wins. Registry look-ups depend on the module type, so values read midway rest on
 * what has been settled by then, and they are tried again once the type is known. A request
 * carries its key and output pointer into readRegistry(), which turns failures into a result code.
 */
#include "libraries/corelib/source/SystemQueryParam.h"

#include "libraries/corelib/source/FileTools.h"
#include "libraries/corelib/source/StringTools.h"
#include "libraries/corelib/source/SystemQuery.h"
#include "libraries/corelib/source/WinRegistry.h"
#include "libraries/platform/source/HostFacts.h"
#include "libraries/platform/source/Trust.h"

#include <initializer_list>

namespace VeltraCorelib {

namespace {

struct State {
    SystemQueryParam::Resolved resolved;
    // Set on entry, so that the registry reads made while resolving (which ask for
    // the product key, which asks for the resolution) do not start it again.
    bool started = false;
};

State& state() {
    static State instance;
    return instance;
}

SystemQueryParam::Resolved& resolved() {
    return state().resolved;
}

// Kept outside State because reset() replaces that as a whole and must leave the ceiling standing.
std::string& searchCeiling() {
    static std::string ceiling;
    return ceiling;
}

// True when the directory (without trailing separators) is the search ceiling's parent
// or lies further up.
bool aboveSearchCeiling(const std::string& directory) {
    // With the ceiling "/a/bc", the directory "/a" is above it: shorter, a prefix, and followed by
    // '/' in the ceiling. "/a/bc" itself fails the length test and is still searched, and "/a/b"
    // fails the '/' test, being a sibling whose name merely starts alike.
    const std::string& ceiling = searchCeiling();
    return !ceiling.empty() && directory.size() < ceiling.size() &&
           ceiling.compare(0, directory.size(), directory) == 0 && ceiling[directory.size()] == '/';
}

// The directory above the find is tested as well because resolveAll() may go on to use it as the
// install directory.
bool isTrustedFind(const std::string& installDirectory, const std::string& candidate) {
    return VeltraPlatform::Trust::isTrusted(candidate) &&
           VeltraPlatform::Trust::isTrusted(installDirectory);
}

std::string withSeparator(const std::string& directory) {
    // An empty directory stays empty; a separator added to it would make it the root "/".
    if (directory.empty() || directory.back() == '/' || directory.back() == '\\') {
        return directory;
    }
    return directory + "/";
}

void moduleTypeFromEnvironment() {
    std::string value;
    if (!FileTools::getEnv("VeltraModuleType", value)) {
        return;
    }
    // Lower case makes the comparison ignore case. A value other than the three leaves the type
    // empty, so resolveAll() settles it from the directories later.
    StringTools::toLower(value);
    if (value == "client") {
        resolved().moduleType = "Client";
    } else if (value == "server" || value == "coreserver") {
        resolved().moduleType = "Server";
    }
}

// The first variable that is set decides; its path is used only when it exists.
std::string directoryFromEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::string value;
        if (!FileTools::getEnv(name, value)) {
            continue;
        }
        FileTools::normalizePath(value);
        // A variable that is set but names nothing existing gives an empty result without trying
        // the later names, which leaves the parameter to the registry and the fallbacks.
        return !value.empty() && FileTools::exists(value) ? value : std::string();
    }
    return std::string();
}

void setProgramPath(const std::string& path) {
    if (path.empty()) {
        return;
    }
    resolved().programDirectory = FileTools::getParentPath(path);
    resolved().programFile = FileTools::getFileName(path, true);
    // A bare file name has no parent part, so the current directory stands in for it.
    if (resolved().programDirectory.empty()) {
        resolved().programDirectory = FileTools::getCurrentDirectory();
    }
}

// The nearest evidence comes first: upwards from the program, then upwards from the current
// directory, then "Configuration" directly below the install directory. A later source is asked
// only while the directory is still empty.
void configurationFallbacks() {
    SystemQueryParam::Resolved& r = resolved();
    if (r.configurationDirectory.empty() && !r.programDirectory.empty()) {
        r.configurationDirectory = SystemQueryParam::findConfigurationDir(r.programDirectory);
    }
    if (r.configurationDirectory.empty()) {
        r.configurationDirectory =
            SystemQueryParam::findConfigurationDir(FileTools::getCurrentDirectory());
    }
    if (r.configurationDirectory.empty() && !r.installDirectory.empty()) {
        std::string candidate = withSeparator(r.installDirectory) + "Configuration";
        if (FileTools::exists(candidate)) {
            r.configurationDirectory = candidate;
        }
    }
}

void moduleTypeFromDirectories() {
    SystemQueryParam::Resolved& r = resolved();
    bool server = false;
    if (!r.configurationDirectory.empty()) {
        // Once a configuration directory is known, server.conf in it decides alone; the program's
        // path is not looked at.
        server = FileTools::exists(withSeparator(r.configurationDirectory) + "server.conf");
    } else {
        // The added separator lets a last component match too: "C:\Suite\Server" becomes
        // "C:/Suite/Server/", which contains "/Server/". An empty program directory contains
        // nothing and so gives "Client".
        std::string directory = withSeparator(r.programDirectory);
        StringTools::replaceChar(directory, '\\', '/');
        server = directory.find("/Server/") != std::string::npos;
    }
    r.moduleType = server ? "Server" : "Client";
}

// Runs twice in resolveAll() when the module type is not known at first. Testing for empty keeps
// the second run from replacing what the environment, the first run or a fallback has supplied.
void registryDirectories() {
    SystemQueryParam::Resolved& r = resolved();
    if (r.installDirectory.empty()) {
        r.installDirectory = SystemQueryParam::getInstallDir();
    }
    if (r.configurationDirectory.empty()) {
        r.configurationDirectory = SystemQueryParam::getConfigurationDir();
    }
}

// Failure shows only as an empty text, because the result code goes away with the request.
std::string readText(const std::string& key) {
    std::string text;
    SystemQueryParam request(key, &text);
    SystemQueryParam::readRegistry(request);
    return text;
}

// The value of the module's subkey; with no module type, the Client and Server
// values only when they agree.
std::string moduleDirectory(const std::string& name) {
    // Returns at once when resolveAll() is itself the caller, in which case the module type may
    // still be empty and the comparison below applies.
    SystemQueryParam::resolveAll();
    const std::string& type = resolved().moduleType;
    if (type == "Client" || type == "Server") {
        return readText(type + ":" + name);
    }
    std::string client = readText("Client:" + name);
    std::string server = readText("Server:" + name);
    return client == server ? client : std::string();
}

} // namespace

// The output pointer is borrowed, so the variable must outlive the read. read() casts it back by
// the type code alone; this constructor is private so that only the typed ones, which pair code
// and pointer, can reach it.
SystemQueryParam::SystemQueryParam(const std::string& key, std::int32_t type, void* output,
                                   bool perUser)
    : key_(key), type_(type), output_(output), perUser_(perUser) {}

SystemQueryParam::SystemQueryParam(const std::string& key, std::int64_t* output, bool perUser)
    : SystemQueryParam(key, TYPE_INT64, output, perUser) {}

SystemQueryParam::SystemQueryParam(const std::string& key, std::uint64_t* output, bool perUser)
    : SystemQueryParam(key, TYPE_UINT64, output, perUser) {}

SystemQueryParam::SystemQueryParam(const std::string& key, double* output, bool perUser)
    : SystemQueryParam(key, TYPE_DOUBLE, output, perUser) {}

SystemQueryParam::SystemQueryParam(const std::string& key, std::string* output, bool perUser)
    : SystemQueryParam(key, TYPE_STRING, output, perUser) {}

SystemQueryParam::SystemQueryParam(const std::string& key, std::vector<std::string>* output,
                                   bool perUser)
    : SystemQueryParam(key, TYPE_STRING_LIST, output, perUser) {}

SystemQueryParam::~SystemQueryParam() = default;

void SystemQueryParam::resolveAll() {
    State& s = state();
    if (s.started) {
        return;
    }
    s.started = true;
    Resolved& r = s.resolved;
    if (r.moduleType.empty()) {
        moduleTypeFromEnvironment();
    }
    if (r.installDirectory.empty()) {
        r.installDirectory =
            directoryFromEnvironment({"VeltraInstallDir", "veltra_installdir", "installdir"});
    }
    if (r.configurationDirectory.empty()) {
        r.configurationDirectory = directoryFromEnvironment(
            {"VeltraConfDir", "VeltraConfigDir", "veltra_confdir", "veltra_configdir",
             "veltra_configurationdir", "confdir", "configdir"});
    }
    std::string exe;
    if (r.programFile.empty() && FileTools::getEnv("VeltraExe", exe)) {
        setProgramPath(exe);
    }
    // With the module type still open, this finds a value only if Client and Server agree on it;
    // the end of the function tries once more with the type known.
    if (r.tempDirectory.empty()) {
        r.tempDirectory = getTempDir();
    }
    // The host's own program path is asked for only when VeltraExe gave no file name.
    if (r.programFile.empty()) {
        setProgramPath(VeltraPlatform::HostFacts::current().programPath());
    }
    registryDirectories();
    configurationFallbacks();
    // The install directory is taken to be the parent of the configuration directory:
    // "/opt/suite/etc" leads to "/opt/suite".
    if (!r.configurationDirectory.empty() && r.installDirectory.empty()) {
        // The separator keeps "../" a step up from the configuration directory itself.
        std::string install = withSeparator(r.configurationDirectory) + "../";
        FileTools::normalizePath(install);
        r.installDirectory = install;
    }
    // A type taken from the environment was already in use for the registry reads above, so a
    // second round would find nothing new.
    if (!r.moduleType.empty()) {
        return;
    }
    moduleTypeFromDirectories();
    // Client and Server values that disagreed were dropped in the first round; now that the type
    // is known, the matching one can be read.
    registryDirectories();
    if (r.tempDirectory.empty()) {
        r.tempDirectory = getTempDir();
    }
}

// The reference is to the process-wide state itself, so a holder sees the values emptied after
// reset().
const SystemQueryParam::Resolved& SystemQueryParam::getResolved() {
    resolveAll();
    return resolved();
}

// Asks the registry, not the resolved values, so the answer can differ from
// getResolved().installDirectory when that came from the environment or a fallback.
std::string SystemQueryParam::getInstallDir() {
    return moduleDirectory("InstallDir");
}

std::string SystemQueryParam::getConfigurationDir() {
    return moduleDirectory("ConfigurationDir");
}

std::string SystemQueryParam::getTempDir() {
    return moduleDirectory("TempDir");
}

// A success leaves result_ as constructed, RESULT_OK. Bad arguments are reported as not found, and
// the handler for Exception stands last so that it takes only what the specific ones did not.
void SystemQueryParam::readRegistry(SystemQueryParam& request) {
    resolveAll();
    try {
        request.read();
    } catch (const WinRegistry::Get_NotFound&) {
        request.result_ = RESULT_NOT_FOUND;
    } catch (const WinRegistry::Get_BadArguments&) {
        request.result_ = RESULT_NOT_FOUND;
    } catch (const WinRegistry::Get_WrongType&) {
        request.result_ = RESULT_WRONG_TYPE;
    } catch (const Exception&) {
        request.result_ = RESULT_FAILED;
    }
}

void SystemQueryParam::read() {
    std::string hive = "HKEY_LOCAL_MACHINE";
    // The SYSTEM account reads the machine-wide hive even for a per-user request.
    if (perUser_ && SystemQuery::get(SystemQuery::ID_USER_NAME) != "SYSTEM") {
        hive = "HKEY_CURRENT_USER";
    }
    // "Client:Limits/Max" splits into the subkey "Client", the path "Limits" and the value name
    // "Max". "Client:InstallDir" has no path, so its value is read from the product key itself.
    std::string rest = key_;
    std::string subkey;
    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        subkey = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    }
    std::string keyPath;
    std::string valueName = rest;
    size_t separator = rest.find_last_of("\\/");
    if (separator != std::string::npos) {
        keyPath = rest.substr(0, separator);
        valueName = rest.substr(separator + 1);
    }
    // A leading "Resources" stands for the product key itself: "Resources/Max" leaves an empty
    // path and reads the value Max there.
    if (keyPath.compare(0, 9, "Resources") == 0) {
        keyPath.erase(0, 9);
    }
    if (!keyPath.empty()) {
        keyPath.insert(0, "\\");
    }
    // The product key's look-up may ask for the resolved parameters again, which returns at once
    // because readRegistry() has already started them.
    std::string fullKey = WinRegistry::getProductKey(subkey, hive) + keyPath;
    // Numbers are fetched as text and converted. If the fetch throws, the assignment does not
    // happen and the caller's variable keeps its value.
    switch (type_) {
    case TYPE_INT64:
        *static_cast<std::int64_t*>(output_) =
            StringTools::toInt64(WinRegistry::getString(hive, fullKey, valueName));
        break;
    case TYPE_UINT64:
        *static_cast<std::uint64_t*>(output_) =
            StringTools::toUInt64(WinRegistry::getString(hive, fullKey, valueName));
        break;
    case TYPE_DOUBLE:
        *static_cast<double*>(output_) =
            StringTools::toDouble(WinRegistry::getString(hive, fullKey, valueName));
        break;
    case TYPE_STRING:
        *static_cast<std::string*>(output_) = WinRegistry::getString(hive, fullKey, valueName);
        break;
    case TYPE_STRING_LIST:
        *static_cast<std::vector<std::string>*>(output_) =
            WinRegistry::getStringList(hive, fullKey, valueName);
        break;
    }
}

// The search stops below the file-system root: the system's own "/etc" is never the
// suite's configuration directory. One that another user could have planted, or
// whose install directory above is such, is passed over as if it were not there.
std::string SystemQueryParam::findConfigurationDir(const std::string& start) {
    std::string directory = start;
    FileTools::stripTrailingSeparators(directory);
    while (directory.find_first_not_of("/\\") != std::string::npos &&
           !aboveSearchCeiling(directory)) {
        // "Configuration" is preferred to "etc" on the same level, but a nearer "etc" beats a
        // "Configuration" further up.
        for (const char* name : {"Configuration", "etc"}) {
            std::string candidate = directory + "/" + name;
            if (FileTools::exists(candidate) && isTrustedFind(directory, candidate)) {
                return candidate;
            }
        }
        std::string parent = FileTools::getParentPath(directory);
        // A parent that is no shorter means the path can't go up any more; without this test the
        // loop would not end.
        if (parent.size() >= directory.size()) {
            break;
        }
        directory = parent;
    }
    return std::string();
}

std::string SystemQueryParam::setSearchCeiling(const std::string& directory) {
    std::string previous = searchCeiling();
    searchCeiling() = directory;
    // With a trailing '/' left on, aboveSearchCeiling() would count the ceiling directory itself
    // as above the ceiling, and it would not be searched.
    FileTools::stripTrailingSeparators(searchCeiling());
    return previous;
}

void SystemQueryParam::reset() {
    // This clears the started flag as well, so the next request resolves everything anew.
    state() = State();
}

} // namespace VeltraCorelib
