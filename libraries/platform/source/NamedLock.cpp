#include "NamedLock.h"

#include "FileSystem.h"
#include "RunDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

const char* const LOCK_AREA = "locks";

} // namespace

NamedLock::NamedLock(const std::string& name) : name_(name) {}

NamedLock::~NamedLock() {
    release();
}

bool NamedLock::tryAcquire() {
    error_ = 0;
    if (fd_ >= 0) {
        return false;
    }
    errno = 0;
    const std::string path = RunDirectory::entry(LOCK_AREA, name_);
    if (path.empty()) {
        // The run directory reports a path that exists as something other than a
        // directory as "exists"; a name that cannot be a file leaves no errno.
        return fail(errno == EEXIST ? ENOTDIR : errno == 0 ? EINVAL : errno);
    }
    // Close-on-exec: a child started while the lock is held must not keep it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return fail(errno);
    }
    const int locked = FileSystem::lockDescriptor(fd, 1, 0);
    if (locked != 0) {
        ::close(fd);
        return fail(locked == EWOULDBLOCK ? 0 : locked);
    }
    fd_ = fd;
    return true;
}

void NamedLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string NamedLock::directory() {
    return RunDirectory::path() + "/" + LOCK_AREA;
}

bool NamedLock::fail(int error) {
    error_ = error;
    return false;
}

} // namespace VeltraPlatform
