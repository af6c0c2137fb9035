/*
 * Works out where locks and mail slots live and makes those directories on demand. entry() turns
 * the caller's name into a single file name first, then prepare() makes the run directory with any
 * missing parents and the area below it, and only then is a path returned. No state is kept, so
 * each call reads the environment and checks the directories again. Failures travel up as an errno
 * value with a reason.
 */
#include "RunDirectory.h"

#include "Trust.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

const char* const ROOT_RUN_DIR = "/run/veltra";
const char* const USER_RUN_DIR_PREFIX = "/tmp/veltra-";
// Other users may read root's run directory (so they can reach its mail slots),
// never write it; another user's is private.
const unsigned ROOT_MODE = 0755;
const unsigned USER_MODE = 0700;
const char* const AREAS[] = {"locks", "mailslots"};

std::string fileName(const std::string& name) {
    std::string result = name;
    for (char& c : result) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    // An empty name also comes back empty, so entry() refuses all three with one test. A name such
    // as "../x" has already become ".._x" and stays inside its area.
    if (result == "." || result == "..") {
        return std::string();
    }
    return result;
}

unsigned directoryMode() {
    return ::geteuid() == 0 ? ROOT_MODE : USER_MODE;
}

// Missing directories above the run directory are made as it is; existing ones
// are the administrator's choice.
int makeWithParents(const std::string& dir, std::string& reason) {
    const std::string::size_type slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = dir.substr(0, slash);
        struct stat info;
        // With only /a present, a request for /a/b/c recurses once to make /a/b, then makes
        // /a/b/c. lstat counts a symbolic link as existing even when its target is gone.
        if (::lstat(parent.c_str(), &info) != 0 && errno == ENOENT) {
            const int error = makeWithParents(parent, reason);
            if (error != 0) {
                return error;
            }
        }
    }
    return Trust::makeDirectory(dir, directoryMode(), reason);
}

} // namespace

std::string RunDirectory::path() {
    const char* configured = std::getenv("VELTRA_RUN_DIR");
    if (configured == nullptr || *configured == '\0') {
        const unsigned uid = ::geteuid();
        return uid == 0 ? ROOT_RUN_DIR : USER_RUN_DIR_PREFIX + std::to_string(uid);
    }
    std::string dir = configured;
    // A trailing slash would make makeWithParents() take the directory for its own parent. A lone
    // "/" is kept.
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

std::string RunDirectory::entry(const std::string& area, const std::string& name, int& error,
                                std::string& reason) {
    reason.clear();
    const std::string file = fileName(name);
    if (file.empty()) {
        error = EINVAL;
        reason = "\"" + name + "\" is not a usable name";
        return std::string();
    }
    error = prepare(area, reason);
    return error == 0 ? path() + "/" + area + "/" + file : std::string();
}

std::string RunDirectory::whyRefused() {
    std::string reason;
    for (const char* area : AREAS) {
        if (prepare(area, reason) != 0) {
            return reason;
        }
    }
    return std::string();
}

int RunDirectory::prepare(const std::string& area, std::string& reason) {
    const std::string root = path();
    const int error = makeWithParents(root, reason);
    if (error != 0) {
        return error;
    }
    return Trust::makeDirectory(root + "/" + area, directoryMode(), reason);
}

} // namespace VeltraPlatform
