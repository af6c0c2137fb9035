/*
 * Takes a named lock between processes by locking a file in the run directory and holding its
 * descriptor open. tryAcquire finds the path, opens the file, checks its owner and mode, and only
 * then locks it; each failing step closes what was opened and reports through fail(). fd_ is set
 * only when the lock is held, which makes it the whole state of the lock.
 */
#include "NamedLock.h"

#include "FileSystem.h"
#include "RunDirectory.h"
#include "Trust.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

const char* const LOCK_AREA = "locks";
const unsigned LOCK_MODE = 0600;

// A lock file of another user is one that user could hold for ever; a wider mode
// (left by an older version) is narrowed through the descriptor.
int checkOwnership(int fd, const std::string& path, std::string& reason) {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        reason = path + ": " + std::strerror(error);
        return error;
    }
    if (info.st_uid != ::geteuid()) {
        reason = path + " is owned by user " + std::to_string(info.st_uid);
        return EPERM;
    }
    // The mask also covers the set-user, set-group and sticky bits, so a file carrying one of them
    // is reset as well.
    if ((info.st_mode & 07777) != LOCK_MODE && ::fchmod(fd, LOCK_MODE) != 0) {
        const int error = errno;
        reason = path + ": " + std::strerror(error);
        return error;
    }
    return 0;
}

} // namespace

NamedLock::NamedLock(const std::string& name) : name_(name) {}

NamedLock::~NamedLock() {
    release();
}

bool NamedLock::tryAcquire() {
    error_ = 0;
    reason_.clear();
    // A second call on a holding object fails like any busy lock, with error() 0, and the lock
    // stays held.
    if (fd_ >= 0) {
        return false;
    }
    int error = 0;
    std::string reason;
    const std::string path = RunDirectory::entry(LOCK_AREA, name_, error, reason);
    if (path.empty()) {
        return fail(error, reason);
    }
    // Close-on-exec: a child started while the lock is held must not keep it.
    int fd = -1;
    error = Trust::openFile(path, Trust::Intent::Append, LOCK_MODE, fd, reason);
    if (error != 0) {
        return fail(error, reason);
    }
    error = checkOwnership(fd, path, reason);
    if (error != 0) {
        ::close(fd);
        return fail(error, reason);
    }
    const int locked = FileSystem::lockDescriptor(fd, 1, 0);
    if (locked != 0) {
        ::close(fd);
        // A busy lock is an expected outcome and not an error, so it is reported as 0 with no
        // reason.
        return locked == EWOULDBLOCK ? fail(0, std::string())
                                     : fail(locked, path + ": " + std::strerror(locked));
    }
    fd_ = fd;
    return true;
}

void NamedLock::release() {
    // Closing the descriptor gives up the flock. The file stays, so that later holders all lock
    // the same one.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string NamedLock::directory() {
    return RunDirectory::path() + "/" + LOCK_AREA;
}

bool NamedLock::fail(int error, const std::string& reason) {
    error_ = error;
    reason_ = reason;
    return false;
}

} // namespace VeltraPlatform
