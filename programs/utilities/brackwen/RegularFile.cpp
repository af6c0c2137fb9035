/*
 * Reads a whole file through one descriptor: read() opens the path for reading, hands the
 * descriptor to the installed reader or else to the platform's, closes it, and turns an errno
 * value into a sentence for the caller.
 */
#include "programs/utilities/brackwen/RegularFile.h"

#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/Trust.h"

#include <cerrno>
#include <cstring>

namespace Veltra {

namespace {

using VeltraPlatform::FileSystem;
using VeltraPlatform::Trust;

RegularFile::Reader& reader() {
    static RegularFile::Reader current;
    return current;
}

std::string openFailure(int error) {
    if (error == EINVAL) {
        return "it is not a regular file";
    }
    if (error == EISDIR) {
        return "it is a directory";
    }
    return std::string("it cannot be opened: ") + std::strerror(error);
}

} // namespace

std::string RegularFile::read(const std::string& path, std::string& bytes, int& error) {
    bytes.clear();
    int fd = -1;
    std::string sentence;
    error = Trust::openFile(path, Trust::Intent::Read, 0, fd, sentence);
    if (error != 0) {
        return openFailure(error);
    }
    // The descriptor is closed before the result is looked at, so a failed read does not leak it;
    // what was read up to then is dropped.
    error = reader() ? reader()(fd, bytes) : FileSystem::readDescriptor(fd, bytes);
    FileSystem::closeDescriptor(fd);
    if (error != 0) {
        bytes.clear();
        return std::string("it could not be read to its end: ") + std::strerror(error);
    }
    return std::string();
}

RegularFile::Reader RegularFile::setReader(Reader replacement) {
    Reader previous = reader();
    reader() = std::move(replacement);
    return previous;
}

} // namespace Veltra
