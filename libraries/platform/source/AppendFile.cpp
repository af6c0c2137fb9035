/*
 * Appends whole blocks to a file through one descriptor, fd_, and cuts the file back when a block
 * fails part way. open gets the descriptor from Trust::openFile; without one, the calls that work
 * on the file return EBADF. Each append overload ends in appendPieces, which reads the size first
 * and uses it as the point to cut back to. The lock must therefore be held across the whole
 * append, or the cut could remove another writer's block.
 */
#include "AppendFile.h"

#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/Trust.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

int truncateTo(int fd, off_t size) {
    int result;
    do {
        result = ::ftruncate(fd, size);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

AppendFile::FaultInjector& faultInjector() {
    static AppendFile::FaultInjector injector;
    return injector;
}

// An empty std::function tests false, so with no injector installed every step goes on.
int injectedFault(AppendFile::Step step) {
    const AppendFile::FaultInjector& injector = faultInjector();
    return injector ? injector(step) : 0;
}

} // namespace

AppendFile::FaultInjector AppendFile::setFaultInjector(FaultInjector injector) {
    return std::exchange(faultInjector(), std::move(injector));
}

AppendFile::~AppendFile() {
    close();
}

int AppendFile::open(const std::string& path) {
    std::string reason;
    return open(path, reason);
}

int AppendFile::open(const std::string& path, std::string& reason, unsigned mode) {
    reason.clear();
    if (fd_ >= 0) {
        reason = path + " is already open";
        return EBUSY;
    }
    const int fault = injectedFault(Step::Open);
    if (fault != 0) {
        reason = path + ": " + std::strerror(fault);
        return fault;
    }
    int fd = -1;
    // The descriptor lands in a local first, so a failed open leaves fd_ at -1 and the object can
    // try again.
    const int error = Trust::openFile(path, Trust::Intent::Append, mode, fd, reason);
    if (error != 0) {
        return error;
    }
    fd_ = fd;
    return 0;
}

int AppendFile::lock(unsigned attempts, unsigned waitMilliseconds) {
    if (fd_ < 0) {
        return EBADF;
    }
    return FileSystem::lockDescriptor(fd_, attempts, waitMilliseconds);
}

int AppendFile::size(std::int64_t& size) const {
    if (fd_ < 0) {
        return EBADF;
    }
    struct stat info;
    if (::fstat(fd_, &info) != 0) {
        return errno;
    }
    size = static_cast<std::int64_t>(info.st_size);
    return 0;
}

int AppendFile::mode(unsigned& mode) const {
    struct stat info;
    if (fd_ < 0) {
        return EBADF;
    }
    if (::fstat(fd_, &info) != 0) {
        return errno;
    }
    mode = static_cast<unsigned>(info.st_mode & 07777);
    return 0;
}

int AppendFile::isAt(const std::string& path, bool& same) const {
    same = false;
    struct stat open;
    struct stat named;
    if (fd_ < 0) {
        return EBADF;
    }
    if (::fstat(fd_, &open) != 0) {
        return errno;
    }
    // lstat examines the name itself, so a symbolic link to the open file does not count as the
    // same file. A missing name is an answer, not an error: 0 with same left false.
    if (::lstat(FileSystem::nativePath(path).c_str(), &named) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    // Inode numbers are unique only within one device, so both values must match.
    same = open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    return 0;
}

int AppendFile::append(const std::string& block) {
    return append({std::string_view(block)});
}

int AppendFile::append(std::initializer_list<std::string_view> pieces) {
    return appendPieces(pieces.begin(), pieces.size());
}

int AppendFile::append(const std::vector<std::string_view>& pieces) {
    return appendPieces(pieces.data(), pieces.size());
}

int AppendFile::appendPieces(const std::string_view* pieces, std::size_t count) {
    std::int64_t before = 0;
    int error = size(before);
    if (error != 0) {
        // Without the size there is no safe point to cut a failed write back to.
        return error;
    }
    error = injectedFault(Step::Write);
    for (std::size_t i = 0; error == 0 && i < count; ++i) {
        error = FileSystem::writeAll(fd_, pieces[i].data(), pieces[i].size());
    }
    // With before = 100 and pieces of 10 and 20 bytes, a failure 5 bytes into the second leaves
    // 115 bytes, and the cut goes back to 100.
    if (error != 0) {
        truncateTo(fd_, static_cast<off_t>(before));
    }
    return error;
}

int AppendFile::readAt(std::int64_t offset, std::size_t count, std::string& data) const {
    data.clear();
    if (fd_ < 0) {
        return EBADF;
    }
    data.resize(count);
    std::size_t got = 0;
    // pread may deliver less than asked, so each round continues at offset + got; a read of 0 is
    // the end of the file.
    while (got < count) {
        const ssize_t read =
            ::pread(fd_, &data[got], count - got, static_cast<off_t>(offset) + got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            data.clear();
            return errno;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    data.resize(got);
    return 0;
}

int AppendFile::truncate(std::int64_t size) {
    return fd_ < 0 ? EBADF : truncateTo(fd_, static_cast<off_t>(size));
}

int AppendFile::close() {
    if (fd_ < 0) {
        return 0;
    }
    const int result = ::close(fd_);
    const int error = result == 0 ? 0 : errno;
    // Cleared even when close failed: Linux releases the number anyway, and a second close could
    // hit a descriptor opened since.
    fd_ = -1;
    const int fault = injectedFault(Step::Close);
    return fault != 0 ? fault : error;
}

} // namespace VeltraPlatform
