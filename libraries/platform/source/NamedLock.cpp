#include "NamedLock.h"

#include "FileSystem.h"
#include "RunDirectory.h"

#include <fcntl.h>
#include <unistd.h>

namespace VeltraPlatform {

NamedLock::NamedLock(const std::string& name) : name_(name) {}

NamedLock::~NamedLock() {
    release();
}

bool NamedLock::tryAcquire() {
    if (fd_ >= 0) {
        return false;
    }
    const std::string path = RunDirectory::entry("locks", name_);
    if (path.empty()) {
        return false;
    }
    // Close-on-exec: a child started while the lock is held must not keep it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return false;
    }
    if (FileSystem::lockDescriptor(fd, 1, 0) != 0) {
        ::close(fd);
        return false;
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

} // namespace VeltraPlatform
