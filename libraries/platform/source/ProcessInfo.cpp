/*
 * Finds the running program's path by reading the /proc/self/exe link into a buffer that grows
 * until the path surely fits.
 */
#include "ProcessInfo.h"

#include <limits.h>
#include <unistd.h>

#include <vector>

namespace VeltraPlatform {

std::string ProcessInfo::programPath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        // readlink cuts silently and adds no terminating null, so a completely filled buffer
        // cannot be told from a cut path.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        // Possibly cut short: try again with more room.
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace VeltraPlatform
