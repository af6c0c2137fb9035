#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VeltraPlatform {

// Value types, numbered as the registry numbers them.
enum class RegistryType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Dword = 4,
    MultiString = 7,
};

// Outcome of a registry operation. The numbers are the registry's own result codes so
// that callers which report them keep their meaning.
enum class RegistryStatus : std::int32_t {
    Ok = 0,
    NotFound = 2,     // key, value or root missing
    AccessDenied = 5, // permission refused, read-only tree
    OutOfMemory = 14, // allocation failed
    InvalidData = 13, // stored value unreadable (e.g. a DWORD file without a number)
    BadName = 161,    // unusable hive, key or value name (".." components, '/' in a value name)
    WrongType = 1630, // value exists with another type than the one asked for
    Failed = 1,       // any other system failure
};

// One value as stored. For string types `data` holds the raw bytes (a multi-string is
// NUL separated), a string's trailing CR and LF bytes left out when read; for a DWORD
// it holds the four little-endian bytes.
struct RegistryValue {
    RegistryType type = RegistryType::None;
    std::string data;
};

// An opened key: the directory that holds its values.
struct RegistryKey {
    std::string directory;
};

// The registry as a file tree below a root directory:
//   <root>/<HIVE>/<key path>/<value name>.<sz|expand_sz|multi_sz|dword>
// Key paths use '\' or '/' between their parts; key and value names match
// case-insensitively (ASCII). A missing root is an empty registry. Every write replaces
// the value file through a temporary file and a rename, under an exclusive lock on the
// root, so readers never see a torn value and concurrent writers never leave two.
class RegistryStore {
public:
    // VELTRA_REGISTRY_ROOT when set and non-empty, else "/etc/veltra/registry".
    // Read on every call, so a test switches roots by setting the variable.
    static std::string root();
    // The tree has a single view: no process is redirected to a 32-bit view of it.
    static bool isWow64() { return false; }

    static RegistryStatus openKey(const std::string& hive, const std::string& keyPath,
                                  RegistryKey& key);
    static bool keyExists(const std::string& hive, const std::string& keyPath);
    // Creates every missing part of the key (and the root) and opens it.
    static RegistryStatus createKey(const std::string& hive, const std::string& keyPath,
                                    RegistryKey& key);

    static RegistryStatus readValue(const RegistryKey& key, const std::string& valueName,
                                    RegistryValue& value);
    static RegistryStatus readValue(const std::string& hive, const std::string& keyPath,
                                    const std::string& valueName, RegistryValue& value);
    // String, expandable string or multi-string: the raw bytes (type in `type`).
    static RegistryStatus readString(const std::string& hive, const std::string& keyPath,
                                     const std::string& valueName, std::string& text,
                                     RegistryType& type);
    static RegistryStatus readDword(const std::string& hive, const std::string& keyPath,
                                    const std::string& valueName, std::uint32_t& number);

    // Creates the key when needed. A value of the same name and another type is replaced.
    static RegistryStatus writeValue(const std::string& hive, const std::string& keyPath,
                                     const std::string& valueName, const RegistryValue& value);
    // Writes the bytes as given (no terminating NUL is added).
    static RegistryStatus writeString(const std::string& hive, const std::string& keyPath,
                                      const std::string& valueName, const std::string& text,
                                      RegistryType type = RegistryType::String);
    // Each text followed by a NUL, then a final NUL.
    static RegistryStatus writeMultiString(const std::string& hive, const std::string& keyPath,
                                           const std::string& valueName,
                                           const std::vector<std::string>& texts);
    static RegistryStatus writeDword(const std::string& hive, const std::string& keyPath,
                                     const std::string& valueName, std::uint32_t number);
};

} // namespace VeltraPlatform
