#pragma once

#include <cstdint>
#include <string>

namespace VeltraPlatform {

// A file read whole that someone else may have put in place: opened as Trust
// opens files to read (never waiting on a FIFO or a device, regular files only),
// and refused unread when it is larger than the caller can expect.
class SmallFile {
public:
    // 0 with the whole text in content; EFBIG when the file is over maxSize bytes;
    // else the errno value of Trust::openFile or of the read. reason names the path
    // and why on failure.
    static int read(const std::string& path, std::int64_t maxSize, std::string& content,
                    std::string& reason);
};

} // namespace VeltraPlatform
