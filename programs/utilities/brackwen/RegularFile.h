#pragma once

#include <functional>
#include <string>

namespace Veltra {

// Reads source and component files, which lie in directories that others may
// write: the name is opened without blocking, and what the opened descriptor is,
// not what the name was when it was listed, decides whether it is read.
class RegularFile {
public:
    // Reads an opened file to its end: 0, else an errno value.
    using Reader = std::function<int(int fd, std::string& bytes)>;

    // The whole file into bytes: empty, else why not (the path is not repeated).
    // error gets the errno value, ENOENT for a name that is gone.
    static std::string read(const std::string& path, std::string& bytes, int& error);
    // Test seam: installs a reader (an empty one restores the real one); returns
    // the previous.
    static Reader setReader(Reader reader);
};

} // namespace Veltra
