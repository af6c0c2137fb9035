#pragma once

#include <cstddef>
#include <string>

namespace Veltra {

class DateTime;

// The last part of a usage data file's path: prefix-product-source-YYYYMMDDTHH.suffix,
// the date and hour of the start in the process-wide zone. Every part is a file-name
// part of outside text, so no name reaches into another directory or carries control
// bytes. A name longer than a file system takes is shortened, the same way every time.
class DataFileName {
public:
    // The longest file name the common file systems take, in bytes.
    static constexpr std::size_t NAME_LIMIT = 255;

    // The name; `shortened` tells whether it had to be shortened.
    static std::string make(const std::string& prefix, const std::string& productName,
                            const std::string& sourceName, const DateTime& start,
                            const std::string& suffix, bool& shortened);

private:
    // A name over NAME_LIMIT bytes as its front, '~' and a hash of the whole name,
    // then its last `tailBytes` bytes (the hour and suffix), within NAME_LIMIT.
    // Shorter names are returned as they are.
    static std::string shorten(const std::string& name, std::size_t tailBytes);
};

} // namespace Veltra
