#pragma once

#include "libraries/platform/source/MappedFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Veltra {

// The text a command printed, without trailing NUL characters: held in memory, or
// the command runner's output file mapped, so that a large output is read in
// place rather than copied. A mapped text stays readable after its file is removed.
class CommandOutput {
public:
    CommandOutput() = default;
    CommandOutput(CommandOutput&&) = default;
    CommandOutput& operator=(CommandOutput&&) = default;
    CommandOutput(const CommandOutput&) = delete;
    CommandOutput& operator=(const CommandOutput&) = delete;

    std::string_view text() const;
    void assign(std::string text);
    // Maps the file as the text (reads it where its file system maps no files); 0
    // or an errno value (the text is then empty).
    int map(const std::string& path);
    // Hands the memory of the first `length` bytes of a mapped text (of all, by
    // default) back to the system until they are read again.
    void releasePages(std::size_t length = SIZE_MAX) const { mapped_.releasePages(length); }

private:
    static std::size_t withoutTrailingNuls(std::string_view text);

    std::string owned_;
    VeltraPlatform::MappedFile mapped_;
    // Length of the mapped text.
    std::size_t mappedSize_ = 0;
};

} // namespace Veltra
