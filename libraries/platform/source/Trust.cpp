/*
 * Judges paths and opened files by owner, mode, type and link count. whyUntrusted walks a path
 * name by name from the root and puts each symbolic link's target in place of the link. openFile
 * and makeDirectory open first and then check the descriptor with fstat, so a name swapped in
 * between cannot change what was checked. For intents other than Read, openFile also has the
 * parent directory walked, and the answer decides whether link count and owner matter. Failures
 * come back as an errno value with a sentence in reason.
 */
#include "Trust.h"

#include "FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

// As the kernel counts them: more links than this on one path is a loop.
const int MAX_LINKS = 40;

bool writableByOthers(mode_t mode) {
    return (mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The caller's what ends in a blank: "a symbolic link " gives "/a/l is a symbolic link owned by
// user 1001".
std::string ownerText(const std::string& path, const char* what, uid_t uid) {
    return path + " is " + what + "owned by user " + std::to_string(uid);
}

std::string errorText(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    std::string current;
    if (FileSystem::currentDirectory(current) != 0) {
        return "/" + path;
    }
    return current + "/" + path;
}

// Empty names drop out, so "/a//b/" gives a, b. They go in front of pending because a link's
// target must be walked before the names that followed the link: target "c/d" with e pending gives
// c, d, e.
void pushComponents(const std::string& path, std::deque<std::string>& pending) {
    std::deque<std::string> parts;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > start) {
            parts.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

// "/a/b" gives "/a"; "/a" gives an empty text, which stands for the root.
std::string parentOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// A directory on the way: ours, and either closed to others or sticky.
std::string checkAncestor(const std::string& path, const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) {
        return path + " is not a directory";
    }
    if (!Trust::isOwnUser(info.st_uid)) {
        return ownerText(path, "", info.st_uid);
    }
    // In a sticky directory users cannot rename or remove each other's entries, so mode 1777
    // passes here and 0777 does not.
    if (writableByOthers(info.st_mode) && (info.st_mode & S_ISVTX) == 0) {
        return path + " is writable by group or others";
    }
    return std::string();
}

// Sticky is no excuse for the last name, since others can still add entries: a directory of mode
// 1777 passes as an ancestor but fails here.
std::string checkFinal(const std::string& path, const struct stat& info) {
    if (!Trust::isOwnUser(info.st_uid)) {
        return ownerText(path, "", info.st_uid);
    }
    if (writableByOthers(info.st_mode)) {
        return path + " is writable by group or others";
    }
    return std::string();
}

int openFlags(Trust::Intent intent) {
    // O_NONBLOCK lets the open of a FIFO return at once, so that checkOpened can refuse it;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int common = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (intent) {
    case Trust::Intent::Read:
        return common | O_RDONLY;
    case Trust::Intent::Append:
        return common | O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW;
    case Trust::Intent::Create:
        return common | O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    case Trust::Intent::ReadOwn:
        return common | O_RDONLY | O_NOFOLLOW;
    }
    return common | O_RDONLY;
}

int openError(const std::string& path, Trust::Intent intent, int error, std::string& reason) {
    // Read opens without O_NOFOLLOW, so there ELOOP means too many links and keeps the system's
    // text.
    if (error == ELOOP && intent != Trust::Intent::Read) {
        reason = path + " is a symbolic link";
    } else {
        reason = errorText(path, error);
    }
    return error;
}

// What makes an opened file unfit for intent, with the errno value to report.
int checkOpened(const std::string& path, Trust::Intent intent, const struct stat& info,
                std::string& reason) {
    if (S_ISDIR(info.st_mode)) {
        reason = path + " is a directory";
        return EISDIR;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = path + " is not a regular file";
        return EINVAL;
    }
    // In a trusted directory the mode bits let no other user add names, so link count and owner
    // need no test.
    if (intent == Trust::Intent::Read || Trust::isTrustedDirectoryOf(path)) {
        return 0;
    }
    if (info.st_nlink != 1) {
        reason = path + " has " + std::to_string(info.st_nlink) + " links";
        return EPERM;
    }
    // Stricter than isOwnUser: a process not running as root is refused a file of root's here.
    if (info.st_uid != ::geteuid()) {
        reason = ownerText(path, "", info.st_uid);
        return EPERM;
    }
    return 0;
}

int closeWith(int fd, int error) {
    ::close(fd);
    return error;
}

} // namespace

bool Trust::isOwnUser(unsigned uid) {
    return uid == 0 || uid == ::geteuid();
}

std::string Trust::whyUntrusted(const std::string& given) {
    if (given.empty()) {
        return "an empty path is not trusted";
    }
    std::deque<std::string> pending;
    pushComponents(absolute(FileSystem::nativePath(given)), pending);
    struct stat info;
    if (::lstat("/", &info) != 0) {
        return errorText("/", errno);
    }
    if (pending.empty()) {
        return checkFinal("/", info);
    }
    std::string current;
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        if (name == ".") {
            continue;
        }
        // current holds no links, so cutting its last name leads where the kernel's ".." would; at
        // the root it stays empty.
        if (name == "..") {
            current = parentOf(current);
            continue;
        }
        const std::string candidate = current + "/" + name;
        if (::lstat(candidate.c_str(), &info) != 0) {
            return errorText(candidate, errno);
        }
        if (S_ISLNK(info.st_mode)) {
            if (!isOwnUser(info.st_uid)) {
                return ownerText(candidate, "a symbolic link ", info.st_uid);
            }
            // Counted over the whole walk: the 40th link is still followed, the 41st ends it.
            if (++links > MAX_LINKS) {
                return errorText(candidate, ELOOP);
            }
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlink(candidate.c_str(), &target[0], target.size());
            if (length < 0) {
                return errorText(candidate, errno);
            }
            // readlink writes no terminating null; its result is the only length there is.
            target.resize(static_cast<std::size_t>(length));
            // A relative target goes on from the link's own directory: "/a/l" to "../b" leaves
            // current at "/a" and ends at "/b".
            if (!target.empty() && target[0] == '/') {
                current.clear();
            }
            pushComponents(target, pending);
            continue;
        }
        const std::string fault =
            pending.empty() ? checkFinal(candidate, info) : checkAncestor(candidate, info);
        if (!fault.empty()) {
            return fault;
        }
        current = candidate;
    }
    return std::string();
}

bool Trust::isTrustedDirectoryOf(const std::string& path) {
    const std::string native = absolute(FileSystem::nativePath(path));
    const std::string parent = parentOf(native);
    // whyUntrusted refuses an empty path, so the root must be spelled out.
    return isTrusted(parent.empty() ? "/" : parent);
}

int Trust::openFile(const std::string& path, Intent intent, unsigned mode, int& fd,
                    std::string& reason) {
    fd = -1;
    reason.clear();
    const std::string native = FileSystem::nativePath(path);
    int opened;
    do {
        opened = ::open(native.c_str(), openFlags(intent), static_cast<mode_t>(mode));
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        return openError(native, intent, errno, reason);
    }
    struct stat info;
    if (::fstat(opened, &info) != 0) {
        // Saved before building the text and closing, either of which may change errno.
        const int error = errno;
        reason = errorText(native, error);
        return closeWith(opened, error);
    }
    const int unfit = checkOpened(native, intent, info, reason);
    if (unfit != 0) {
        return closeWith(opened, unfit);
    }
    // Only a regular file gets this far, so the flag has done its work and the caller receives an
    // ordinary blocking descriptor.
    const int flags = ::fcntl(opened, F_GETFL);
    if (flags >= 0) {
        ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd = opened;
    return 0;
}

int Trust::makeDirectory(const std::string& path, unsigned mode, std::string& reason) {
    reason.clear();
    const std::string native = FileSystem::nativePath(path);
    // An existing name is no failure yet; made records which of the later checks apply.
    const bool made = ::mkdir(native.c_str(), static_cast<mode_t>(mode)) == 0;
    if (!made && errno != EEXIST) {
        reason = errorText(native, errno);
        return errno;
    }
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat info;
        // With O_DIRECTORY a link can fail with the same ENOTDIR as a plain file, so lstat tells
        // them apart for the text; the code returned stays that of open.
        if (::lstat(native.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            reason = native + " is a symbolic link";
        } else if (error == ENOTDIR) {
            reason = native + " is not a directory";
        } else {
            reason = errorText(native, error);
        }
        return error;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        reason = errorText(native, error);
        return closeWith(fd, error);
    }
    if (!isOwnUser(info.st_uid)) {
        reason = ownerText(native, "", info.st_uid);
        return closeWith(fd, EPERM);
    }
    // mkdir applies the umask: 0775 under umask 022 gives 0755, and this call restores 0775.
    if (made && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        const int error = errno;
        reason = errorText(native, error);
        return closeWith(fd, error);
    }
    // Applies to existing directories only; a new one has the mode the caller chose.
    if (!made && writableByOthers(info.st_mode)) {
        reason = native + " is writable by group or others";
        return closeWith(fd, EPERM);
    }
    ::close(fd);
    return 0;
}

} // namespace VeltraPlatform
