#pragma once

#include "shared/library/common/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Veltra {

// What getFileInfo finds about a path.
struct FileInfo {
    bool found = false;
    unsigned attributes = 0; // FileOps::ATTRIBUTE_* bits
    DateTime creationTime{std::string()};
    DateTime accessTime{std::string()};
    DateTime writeTime{std::string()};
    std::int64_t size = 0;
    std::string fullPath;
};

// One entry of listDirectory.
struct DirectoryEntry {
    std::string name;
    bool isFile = false; // a plain file, not a directory
};

// File operations on the system calls. Never throws; every call stores its error
// number (0 on success), readable through getLastError. '\' in a path counts as '/'.
class FileOps {
public:
    static constexpr unsigned ATTRIBUTE_ARCHIVE = 0x0001;
    static constexpr unsigned ATTRIBUTE_COMPRESSED = 0x0002;
    static constexpr unsigned ATTRIBUTE_DIRECTORY = 0x0004;
    static constexpr unsigned ATTRIBUTE_ENCRYPTED = 0x0008;
    static constexpr unsigned ATTRIBUTE_HIDDEN = 0x0010;
    static constexpr unsigned ATTRIBUTE_OFFLINE = 0x0020;
    static constexpr unsigned ATTRIBUTE_READONLY = 0x0040;
    static constexpr unsigned ATTRIBUTE_SYSTEM = 0x0080;
    static constexpr unsigned ATTRIBUTE_TEMPORARY = 0x0100;
    static constexpr unsigned ATTRIBUTE_NORMAL = 0x0200;
    static constexpr unsigned ATTRIBUTE_SPARSE = 0x1000;

    // Attempts and wait of moveFile.
    static constexpr int MOVE_ATTEMPTS = 6;
    static constexpr unsigned MOVE_WAIT_MILLISECONDS = 2000;

    // One trailing separator is cut (a lone "/" stays); an empty path is false.
    static bool exists(const std::string& path);
    static bool getFileInfo(const std::string& path, FileInfo& info);
    static bool isDirectory(const std::string& path);
    static bool copyFile(const std::string& from, const std::string& to, bool overwrite);
    static bool moveFile(const std::string& from, const std::string& to, bool overwrite);
    static bool deleteFile(const std::string& path);
    static bool createDirectory(const std::string& path);
    // Only the read-only bit has a meaning here: set, every write permission is
    // taken away; clear (as with ATTRIBUTE_NORMAL), the owner may write again.
    static bool setFileAttributes(const std::string& path, unsigned attributes);
    // With a trailing separator; "" on failure.
    static std::string getCurrentDirectory();
    // Appends the entries whose names match pattern (wildcards, any case), sorted by name.
    static bool listDirectory(const std::string& directory, const std::string& pattern,
                              std::vector<DirectoryEntry>& list);

    static int getLastError();

private:
    static bool record(int error);
    static std::string cutTrailingSeparator(const std::string& path);
};

} // namespace Veltra
