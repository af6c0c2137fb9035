/*
 * Reads a whole file into memory under a size limit. read() gets a descriptor from Trust::openFile
 * and hands it to readOpened(), which checks the size on that same descriptor, so the file
 * measured is the file read even if the path is replaced meanwhile.
 */
#include "SmallFile.h"

#include "FileSystem.h"
#include "Trust.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

int readOpened(const std::string& path, int fd, std::int64_t maxSize, std::string& content,
               std::string& reason) {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        reason = path + ": " + std::strerror(error);
        return error;
    }
    // A file of exactly maxSize bytes passes. The test also comes before the reserve, so an
    // oversized file costs no memory.
    if (info.st_size > maxSize) {
        reason = path + " is " + std::to_string(info.st_size) + " bytes, over the limit of " +
                 std::to_string(maxSize);
        return EFBIG;
    }
    content.reserve(static_cast<std::size_t>(info.st_size));
    // Bounded as well, since the file may grow while it is read.
    const int error = FileSystem::readDescriptor(fd, content, static_cast<std::size_t>(maxSize));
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
    // readOpened() returns from several places without closing, so the descriptor is closed here
    // once for all of them.
    const int result = readOpened(path, fd, maxSize, content, reason);
    ::close(fd);
    return result;
}

} // namespace VeltraPlatform
