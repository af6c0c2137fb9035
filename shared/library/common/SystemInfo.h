#pragma once

#include "shared/library/common/SystemInfoRecord.h"

#include <string>
#include <vector>

namespace Veltra {

// The program's own path, the module type, the suite's directories and named
// system values (environment first, then the suite's registry key).
// Process-wide and single-threaded; never throws.
class SystemInfo {
public:
    // Registry read results. REFERENCE_LOOP: "${...}" references nested too
    // deep (a reference that leads back to itself); the value is not usable.
    enum Result { FOUND = 0, NO_MEMORY = 1, NOT_FOUND = 2, WRONG_TYPE = 3, REFERENCE_LOOP = 4 };

    // Sets the program file and directory from programPath and the module type, then init().
    static void setApplication(const std::string& programPath, const std::string& moduleType);
    // Discovers what is still unknown, once per process.
    static void init();

    static const std::string& getProgramDirectory();
    static const std::string& getProgramFile();
    static const std::string& getModuleType();
    static const std::string& getInstallDirectory();
    // No trailing separator when found by searching the directory tree.
    static const std::string& getConfigurationDirectory();
    static const SystemInfoRecord& getRecord();
    // The file `name` in the configuration directory; empty when no configuration
    // directory is known, so that no file is taken from the current directory.
    static std::string getConfigurationFile(const std::string& name);
    // When no configuration directory was found: a line for each directory the
    // search passed over as not trusted, naming it and why.
    static const std::vector<std::string>& getPassedOver();

    // The environment variable `name`, else the registry string value under
    // the default suite key (references "${x}" expanded). Returns a Result.
    static int getSystemValue(const std::string& name, std::string& value);
    // The environment variable read as a number, else the registry DWORD value.
    static int getSystemValue(const std::string& name, long& value);
    // Writes a string value under the default suite key: 0 success, 1 failure.
    static int setSystemValue(const std::string& name, const std::string& value);

    static int getClientValue(const std::string& name, std::string& value);
    static int getServerValue(const std::string& name, std::string& value);

    // "SOFTWARE\Veltra\" + Client, Server or Resources, or the key named by VELTRA_ENV.
    static std::string getSuiteKey(const std::string& name);
    static bool registryKeyExists(const std::string& path, bool wow64View);
    // Selects the registry root by name; false for an unknown root.
    static bool setRegistryRoot(const std::string& rootName);

    // Test seam: forgets everything discovered, as at process start.
    static void reset();
    // Test seam: the search for the configuration directory never looks above
    // `directory` (at its parent or further up); empty, as at process start, sets no
    // such limit. reset() keeps it. Returns the previous one.
    static std::string setSearchCeiling(const std::string& directory);
};

} // namespace Veltra
