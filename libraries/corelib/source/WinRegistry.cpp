/*
 * Reads string and multi-string registry values and works out the product key of the suite.
 * getString and getStringList go through readValue, which opens the key with openKey and checks
 * the value's type; openKey first passes the path through translateKey. getProductKey picks
 * between the VELTRA_ENV key, the caller's subkey and the resolved module type, guided by
 * existence probes. Those probe answers are shared by all callers and stay in memory per hive
 * until resetProbes clears them.
 */
#include "libraries/corelib/source/WinRegistry.h"

#include "libraries/corelib/source/SystemQueryParam.h"

#include <cstdlib>
#include <map>
#include <set>

namespace VeltraCorelib {

using VeltraPlatform::RegistryStatus;
using VeltraPlatform::RegistryStore;
using VeltraPlatform::RegistryType;
using VeltraPlatform::RegistryValue;

namespace {

const char* const MACHINE_HIVE = "HKEY_LOCAL_MACHINE";
// The names probed under the product base. Any other name counts as absent in probeSays, so
// getProductKey falls back to "Resources" for it.
const char* const PRODUCT_SUBKEYS[] = {"Resources", "Client", "Server"};

// Full names, matched exactly and with case: a short form such as "HKLM" is not a known hive. The
// set is built on the first call, so it is ready even for callers that run during static
// initialization.
const std::set<std::string>& hives() {
    static const std::set<std::string> names = {
        "HKEY_CLASSES_ROOT",  "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER",
        "HKEY_LOCAL_MACHINE", "HKEY_USERS",          "HKEY_PERFORMANCE_DATA",
    };
    return names;
}

// Product-key probe answers (subkey -> exists), kept per hive.
std::map<std::string, std::map<std::string, bool>>& probes() {
    static std::map<std::string, std::map<std::string, bool>> answers;
    return answers;
}

// The line is passed in because __LINE__ has to expand at the throw; written in here it would give
// the same line for every exception.
std::string tag(int line) {
    return Exception::makeSourceTag(__FILE__, line);
}

// Builds the arguments for messages with two "%" marks; the order of the arguments is the order in
// which they are filled in.
ParamStream params(const std::string& first, const std::string& second) {
    ParamStream stream;
    stream << first << second;
    return stream;
}

// The key VELTRA_ENV names, when it is set and exists in the hive.
bool environmentKey(const std::string& hive, bool wow64, std::string& key) {
    const char* value = std::getenv("VELTRA_ENV");
    // An empty variable counts as not set. On every false return the caller's key is left as it
    // was.
    if (value == nullptr || *value == '\0') {
        return false;
    }
    if (!WinRegistry::keyExists(hive, value, wow64)) {
        return false;
    }
    key = value;
    return true;
}

// Ends in a backslash so that a subkey can be appended directly: "Client" gives
// SOFTWARE\Veltra\Client, or SOFTWARE\Wow6432Node\Veltra\Client under WOW64.
std::string productBase() {
    return std::string("SOFTWARE\\") + (RegistryStore::isWow64() ? "Wow6432Node\\" : "") +
           "Veltra\\";
}

// Probes all three subkeys on the first request for a hive and answers from memory afterwards.
// Absent keys are remembered too, so a key created later goes unnoticed until resetProbes. An
// unknown hive makes keyExists throw before anything is stored. The returned reference survives
// later insertions, since map nodes do not move, but not resetProbes.
const std::map<std::string, bool>& probeAnswers(const std::string& hive, bool wow64) {
    auto found = probes().find(hive);
    if (found != probes().end()) {
        return found->second;
    }
    std::map<std::string, bool> answers;
    for (const char* subkey : PRODUCT_SUBKEYS) {
        answers[subkey] = WinRegistry::keyExists(hive, productBase() + subkey, wow64);
    }
    return probes().emplace(hive, answers).first->second;
}

bool probeSays(const std::map<std::string, bool>& answers, const std::string& subkey) {
    auto found = answers.find(subkey);
    return found != answers.end() && found->second;
}

// Drops the zero bytes at the end only: "abc\0\0" becomes "abc", while a zero byte between other
// characters stays. Data made up of zero bytes alone gives an empty string.
std::string withoutTrailingZeros(const std::string& data) {
    size_t end = data.find_last_not_of('\0');
    return end == std::string::npos ? std::string() : data.substr(0, end + 1);
}

// Texts between zero bytes; an empty piece (two zero bytes in a row) ends the list,
// and a last piece without its zero byte still counts.
std::vector<std::string> splitMultiString(const std::string& data) {
    std::vector<std::string> texts;
    std::string piece;
    for (char c : data) {
        if (c != '\0') {
            piece += c;
            continue;
        }
        // For "a\0b\0\0c\0" the second zero byte in a row arrives with an empty piece, so the
        // result is a and b, and c is ignored.
        if (piece.empty()) {
            return texts;
        }
        texts.push_back(piece);
        piece.clear();
    }
    if (!piece.empty()) {
        texts.push_back(piece);
    }
    return texts;
}

} // namespace

bool WinRegistry::isKnownHive(const std::string& hive) {
    return hives().count(hive) != 0;
}

void WinRegistry::resetProbes() {
    probes().clear();
}

// Tests the path exactly as given, without translateKey. That keeps environmentKey, which
// translateKey itself calls, from recursing.
bool WinRegistry::keyExists(const std::string& hive, const std::string& keyPath, bool wow64) {
    (void)wow64; // the file tree has one view
    if (!isKnownHive(hive)) {
        ParamStream parameters;
        parameters << hive;
        throw Set_BadArguments("@winregistry.set.bad-arguments{Invalid argument \"%\"};",
                               tag(__LINE__), parameters);
    }
    return RegistryStore::keyExists(hive, keyPath);
}

WinRegistry::Key WinRegistry::openKey(const std::string& hive, const std::string& keyPath,
                                      std::uint32_t access, bool wow64) {
    (void)access; // the tree grants what the file system grants
    (void)wow64;
    if (!isKnownHive(hive)) {
        ParamStream parameters;
        parameters << hive;
        throw Get_BadArguments("@winregistry.get.bad-arguments{Invalid argument \"%\"};",
                               tag(__LINE__), parameters);
    }
    // The path is translated before opening, so the returned key and the error messages both show
    // the path that was really tried.
    Key key{hive, translateKey(keyPath), {}};
    switch (RegistryStore::openKey(hive, key.path, key.handle)) {
    case RegistryStatus::Ok:
        return key;
    case RegistryStatus::NotFound:
    // A malformed name is reported just like a missing key, so callers cannot tell the two apart.
    case RegistryStatus::BadName:
        throw Get_NotFound("@winregistry.get.not-found{Could not find registry key \"%\"->\"%\"};",
                           tag(__LINE__), params(hive, key.path));
    case RegistryStatus::AccessDenied:
        throw Get_AccessDenied(
            "@winregistry.get.access-denied{Access denied when trying to get \"%\"->\"%\"};",
            tag(__LINE__), params(hive, key.path));
    case RegistryStatus::OutOfMemory:
        throw Get_OutOfMemory("@out-of-memory{Out of memory};", tag(__LINE__), ParamStream());
    default:
        throw Get_UnknownError(
            "@winregistry.get.unknown-error{Unknown error when trying to get \"%\"->\"%\"};",
            tag(__LINE__), params(hive, key.path));
    }
}

std::string WinRegistry::translateKey(const std::string& keyPath) {
    std::string path = keyPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    std::string environment;
    // The machine hive is consulted whichever hive the caller is opening. With no VELTRA_ENV key
    // there, only the slashes change.
    if (!environmentKey(MACHINE_HIVE, RegistryStore::isWow64(), environment)) {
        return path;
    }
    std::string product = getProductKey("", MACHINE_HIVE);
    if (path.compare(0, product.size(), product) == 0) {
        path.replace(0, product.size(), environment);
    }
    return path;
}

RegistryValue WinRegistry::readValue(const std::string& hive, const std::string& keyPath,
                                     const std::string& valueName, RegistryType wanted,
                                     bool wow64) {
    Key key = openKey(hive, keyPath, ACCESS_READ, wow64);
    // Hive and path are joined here because the messages below need their second "%" for the value
    // name.
    std::string where = hive + "\\" + key.path;
    RegistryValue value;
    RegistryStatus status = RegistryStore::readValue(key.handle, valueName, value);
    if (status == RegistryStatus::OutOfMemory) {
        throw Get_OutOfMemory("@out-of-memory{Out of memory};", tag(__LINE__), ParamStream());
    }
    // Out of memory is handled above; every other failed read, whatever its status, ends up as
    // Get_NotFound.
    if (status != RegistryStatus::Ok) {
        throw Get_NotFound("@winregistry.get.not-found{Could not find registry key \"%\"->\"%\"};",
                           tag(__LINE__), params(where, valueName));
    }
    // The stored type must match exactly; nothing is converted. The message gives the wanted type
    // first, then the actual one.
    if (value.type != wanted) {
        ParamStream parameters;
        parameters << where << valueName << static_cast<std::int32_t>(wanted)
                   << static_cast<std::int32_t>(value.type);
        throw Get_WrongType("winregistry.get.wrong-type{Cannot get \"%\"->\"%\" of type % because "
                            "the actual type is %};",
                            tag(__LINE__), parameters);
    }
    return value;
}

std::string WinRegistry::getString(const std::string& hive, const std::string& keyPath,
                                   const std::string& valueName, bool wow64) {
    return withoutTrailingZeros(
        readValue(hive, keyPath, valueName, RegistryType::String, wow64).data);
}

std::vector<std::string> WinRegistry::getStringList(const std::string& hive,
                                                    const std::string& keyPath,
                                                    const std::string& valueName, bool wow64) {
    return splitMultiString(
        readValue(hive, keyPath, valueName, RegistryType::MultiString, wow64).data);
}

std::string WinRegistry::getProductKey(const std::string& subkey, const std::string& hive) {
    // Has to come before getResolved is read further down for the module type.
    SystemQueryParam::resolveAll();
    const bool wow64 = RegistryStore::isWow64();
    std::string environment;
    if (environmentKey(hive, wow64, environment)) {
        return environment;
    }
    const std::map<std::string, bool>& answers = probeAnswers(hive, wow64);
    std::string choice;
    // A requested subkey wins only if its probe found it; otherwise the choice goes on as if none
    // had been requested.
    if (!subkey.empty() && probeSays(answers, subkey)) {
        choice = subkey;
    } else {
        choice = SystemQueryParam::getResolved().moduleType;
        if (choice.empty()) {
            // Client is tried before Server, so a machine with both gets Client.
            choice = probeSays(answers, "Client")   ? "Client"
                     : probeSays(answers, "Server") ? "Server"
                                                    : "Resources";
        }
    }
    // Catches a module type whose key is absent. "Resources" is the last resort and is returned
    // even when its own probe failed.
    if (!probeSays(answers, choice)) {
        choice = "Resources";
    }
    return productBase() + choice;
}

} // namespace VeltraCorelib
