#include "RunDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace VeltraPlatform {

namespace {

constexpr const char* kDefaultRunDir = "/tmp/veltra";
constexpr mode_t kSharedMode = 01777;

bool isDirectory(const std::string& dir) {
    struct stat info;
    return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string fileName(const std::string& name) {
    std::string result = name;
    for (char& c : result) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    if (result == "." || result == "..") {
        return std::string();
    }
    return result;
}

} // namespace

std::string RunDirectory::path() {
    const char* configured = std::getenv("VELTRA_RUN_DIR");
    if (configured == nullptr || *configured == '\0') {
        return kDefaultRunDir;
    }
    std::string dir = configured;
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

std::string RunDirectory::entry(const std::string& area, const std::string& name) {
    const std::string file = fileName(name);
    if (file.empty()) {
        return std::string();
    }
    const std::string root = path();
    const std::string dir = root + "/" + area;
    if (!ensureDirectory(root) || !ensureDirectory(dir)) {
        return std::string();
    }
    return dir + "/" + file;
}

// The run directory and its areas are shared by every user of the host (sticky,
// world-writable); missing parents above them get the usual mode.
bool RunDirectory::ensureDirectory(const std::string& dir) {
    if (isDirectory(dir)) {
        return true;
    }
    if (!makeParents(dir)) {
        return false;
    }
    if (mkdir(dir.c_str(), kSharedMode) == 0) {
        chmod(dir.c_str(), kSharedMode);
        return true;
    }
    return errno == EEXIST && isDirectory(dir);
}

bool RunDirectory::makeParents(const std::string& dir) {
    const std::string::size_type slash = dir.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return true;
    }
    const std::string parent = dir.substr(0, slash);
    if (isDirectory(parent)) {
        return true;
    }
    if (!makeParents(parent)) {
        return false;
    }
    return mkdir(parent.c_str(), 0777) == 0 || (errno == EEXIST && isDirectory(parent));
}

} // namespace VeltraPlatform
