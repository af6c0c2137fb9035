/*
 * Cuts license lists into entries, tells servers from file names and joins entries for the status
 * tool.
 */
#include "LicensePath.h"

namespace Veltra {

std::vector<std::string> LicensePath::split(const std::string& list) {
    std::vector<std::string> entries;
    std::string::size_type start = 0;
    while (start <= list.size()) {
        std::string::size_type end = list.find_first_of(";:", start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            entries.push_back(list.substr(start, end - start));
        }
        // After the last entry this is one past the size, which ends the loop.
        start = end + 1;
    }
    return entries;
}

bool LicensePath::isServer(const std::string& entry) {
    const std::string::size_type at = entry.find('@');
    // The first non-digit must be the '@' itself: "6200@host" and "@host" pass, "a1@host" does
    // not.
    return at != std::string::npos && entry.find_first_not_of("0123456789") == at;
}

std::string LicensePath::forTool(const std::string& list) {
    std::string joined;
    for (const std::string& entry : split(list)) {
        if (!joined.empty()) {
            joined += TOOL_SEPARATOR;
        }
        joined += entry;
    }
    return joined;
}

} // namespace Veltra
