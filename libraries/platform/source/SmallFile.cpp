#include "SmallFile.h"

#include "Trust.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

// Bounded as well, since the file may grow while it is read.
int readAll(int fd, std::int64_t maxSize, std::string& content) {
    char buffer[65536];
    for (;;) {
        if (static_cast<std::int64_t>(content.size()) > maxSize) {
            return EFBIG;
        }
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) {
            return 0;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

int readOpened(const std::string& path, int fd, std::int64_t maxSize, std::string& content,
               std::string& reason) {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        reason = path + ": " + std::strerror(errno);
        return errno;
    }
    if (info.st_size > maxSize) {
        reason = path + " is " + std::to_string(info.st_size) + " bytes, over the limit of " +
                 std::to_string(maxSize);
        return EFBIG;
    }
    content.clear();
    content.reserve(static_cast<std::size_t>(info.st_size));
    const int error = readAll(fd, maxSize, content);
    if (error != 0) {
        content.clear();
        reason = path + ": " + std::strerror(error);
    }
    return error;
}

} // namespace

int SmallFile::read(const std::string& path, std::int64_t maxSize, std::string& content,
                    std::string& reason) {
    int fd = -1;
    const int error = Trust::openFile(path, Trust::Intent::Read, 0, fd, reason);
    if (error != 0) {
        return error;
    }
    const int result = readOpened(path, fd, maxSize, content, reason);
    ::close(fd);
    return result;
}

} // namespace VeltraPlatform
