#include "AppendFile.h"

#include "libraries/platform/source/FileSystem.h"

#include <cerrno>

#include <fcntl.h>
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

} // namespace

AppendFile::~AppendFile() {
    close();
}

int AppendFile::open(const std::string& path) {
    if (fd_ >= 0) {
        return EBUSY;
    }
    const std::string native = FileSystem::nativePath(path);
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno;
    }
    struct stat info;
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    if (error != 0) {
        ::close(fd);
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
    for (std::size_t i = 0; error == 0 && i < count; ++i) {
        error = FileSystem::writeAll(fd_, pieces[i].data(), pieces[i].size());
    }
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
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

} // namespace VeltraPlatform
