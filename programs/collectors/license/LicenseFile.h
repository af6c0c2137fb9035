#pragma once

#include <cstdint>
#include <string>

namespace Veltra {

// One license file of a list. License files often lie where others may write, so
// the reader never waits on a FIFO or a device and never takes in a file far
// larger than any real license file.
class LicenseFile {
public:
    // Real license files are kilobytes; a larger file is refused unread.
    static constexpr std::int64_t MAX_SIZE = 64 * 1024 * 1024;

    enum Result {
        READ,       // the text is read
        UNREADABLE, // missing or not readable
        REFUSED,    // not a regular file, or over MAX_SIZE: reason says which
    };

    // The whole text of the file at path; reason names the path and why on failure.
    static Result read(const std::string& path, std::string& text, std::string& reason);
};

} // namespace Veltra
