#pragma once

#include <string>

namespace Veltra {

// Where the suite lives on this host.
struct SystemInfoRecord {
    std::string programDirectory;
    std::string programFile;
    std::string moduleType;
    std::string installDirectory;
    std::string configurationDirectory;
};

} // namespace Veltra
