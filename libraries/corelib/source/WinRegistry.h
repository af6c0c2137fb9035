#pragma once

#include "libraries/corelib/source/Exception.h"
#include "libraries/platform/source/RegistryStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VeltraCorelib {

// Read-only access to the registry by hive name, key path and value name, and the
// suite's product key. Key paths use '\' between their parts ('/' is accepted).
class WinRegistry {
public:
    VELTRA_NESTED_EXCEPTION(Get_BadArguments)
    VELTRA_NESTED_EXCEPTION(Set_BadArguments)
    VELTRA_NESTED_EXCEPTION(Get_AccessDenied)
    VELTRA_NESTED_EXCEPTION(Get_NotFound)
    VELTRA_NESTED_EXCEPTION(Get_OutOfMemory)
    VELTRA_NESTED_EXCEPTION(Get_UnknownError)
    VELTRA_NESTED_EXCEPTION(Get_WrongType)

    // An open key: the hive and the (translated) path it was opened with.
    struct Key {
        std::string hive;
        std::string path;
        VeltraPlatform::RegistryKey handle;
    };

    static constexpr std::uint32_t ACCESS_READ = 0x20019;

    // Whether the key opens. An unknown hive raises Set_BadArguments.
    static bool keyExists(const std::string& hive, const std::string& keyPath, bool wow64);
    // Opens a key after translateKey; failures raise the Get_* exceptions.
    static Key openKey(const std::string& hive, const std::string& keyPath, std::uint32_t access,
                       bool wow64);
    // '/' becomes '\'. A key below the product key keeps that key, which is the key
    // named by VELTRA_ENV only when that key exists: a VELTRA_ENV naming no key never
    // redirects reads away from the suite key.
    static std::string translateKey(const std::string& keyPath);

    static std::string getString(const std::string& hive, const std::string& keyPath,
                                 const std::string& valueName, bool wow64 = false);
    static std::vector<std::string> getStringList(const std::string& hive,
                                                  const std::string& keyPath,
                                                  const std::string& valueName, bool wow64 = false);

    // "SOFTWARE\" ["Wow6432Node\"] "Veltra\" + Resources, Client or Server, or the key
    // named by VELTRA_ENV when it exists in the hive.
    static std::string getProductKey(const std::string& subkey, const std::string& hive);

    static bool isKnownHive(const std::string& hive);
    // Test seam: forgets the product-key probe answers of every hive.
    static void resetProbes();

private:
    static VeltraPlatform::RegistryValue readValue(const std::string& hive,
                                                   const std::string& keyPath,
                                                   const std::string& valueName,
                                                   VeltraPlatform::RegistryType wanted, bool wow64);
};

} // namespace VeltraCorelib
