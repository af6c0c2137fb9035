#include "CommandOutput.h"

#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/Trust.h"

#include <cerrno>
#include <utility>

namespace Veltra {

std::string_view CommandOutput::text() const {
    if (mappedSize_ > 0) {
        return mapped_.view().substr(0, mappedSize_);
    }
    return owned_;
}

void CommandOutput::assign(std::string text) {
    mapped_.close();
    mappedSize_ = 0;
    owned_ = std::move(text);
    owned_.resize(withoutTrailingNuls(owned_));
}

// The file is one the command runner made: a name that another user could have
// planted there (a link, a file of theirs) is not read.
int CommandOutput::map(const std::string& path) {
    owned_.clear();
    mapped_.close();
    int fd = -1;
    std::string reason;
    const int openError = VeltraPlatform::Trust::openFile(
        path, VeltraPlatform::Trust::Intent::ReadOwn, 0, fd, reason);
    if (openError != 0) {
        return openError;
    }
    const int error = mapped_.mapDescriptor(fd);
    mappedSize_ = withoutTrailingNuls(mapped_.view());
    if (error != ENODEV) {
        VeltraPlatform::FileSystem::closeDescriptor(fd);
        return error;
    }
    // A file system that cannot map files: the text is read instead.
    std::string text;
    const int readError = VeltraPlatform::FileSystem::readDescriptor(fd, text);
    VeltraPlatform::FileSystem::closeDescriptor(fd);
    if (readError == 0) {
        assign(std::move(text));
    }
    return readError;
}

std::size_t CommandOutput::withoutTrailingNuls(std::string_view text) {
    const std::size_t end = text.find_last_not_of('\0');
    return end == std::string_view::npos ? 0 : end + 1;
}

} // namespace Veltra
