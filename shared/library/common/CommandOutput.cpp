#include "CommandOutput.h"

#include "libraries/platform/source/FileSystem.h"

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

int CommandOutput::map(const std::string& path) {
    owned_.clear();
    mapped_.close();
    const int error = mapped_.open(path);
    mappedSize_ = withoutTrailingNuls(mapped_.view());
    if (error != ENODEV) {
        return error;
    }
    // A file system that cannot map files: the text is read instead.
    std::string text;
    const int readError = VeltraPlatform::FileSystem::readFile(path, text);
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
