/*
 * Turns the platform's error numbers into plain true or false answers. The public operations pass
 * their result through record, which stores the number in one variable for the whole process and
 * reports whether it was 0. The next operation overwrites it, so getLastError has to be read
 * straight after the call of interest. The status queries first bring the path to native form and
 * answer an empty one with ENOENT without asking the system.
 */
#include "FileOps.h"

#include "FileUtils.h"
#include "StringUtils.h"
#include "libraries/platform/source/FileSystem.h"

#include <cerrno>
#include <climits>

namespace Veltra {

using VeltraPlatform::FileSystem;

namespace {

int lastError = 0;

// Clamps to what an int holds: a negative time becomes 0, and with a 32-bit int 3000000000 becomes
// 2147483647 instead of wrapping.
DateTime toDateTime(std::int64_t seconds) {
    DateTime time{std::string()};
    time.setSeconds(seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds < 0 ? 0 : seconds));
    return time;
}

unsigned attributesOf(const std::string& path, const FileSystem::Status& status) {
    unsigned attributes = 0;
    if (status.isDirectory) {
        attributes |= FileOps::ATTRIBUTE_DIRECTORY;
    }
    if (!status.isWritable) {
        attributes |= FileOps::ATTRIBUTE_READONLY;
    }
    // The trailing separator goes first, or "/home/.cfg/" would give an empty name and not count
    // as hidden. The names "." and ".." are not hidden entries.
    std::string name = FileUtils::getFileName(FileUtils::removeTrailingSeparator(path));
    if (name.size() > 1 && name[0] == '.' && name != "..") {
        attributes |= FileOps::ATTRIBUTE_HIDDEN;
    }
    // NORMAL stands alone, never beside another bit: a writable ".git" directory gives 0x0004 |
    // 0x0010 = 0x0014, a writable "a.txt" gives 0x0200.
    if (attributes == 0) {
        attributes = FileOps::ATTRIBUTE_NORMAL;
    }
    return attributes;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return FileUtils::resolvePath(path);
    }
    std::string current;
    // A failure here is not recorded: getFileInfo still succeeds, with a fullPath that stays
    // relative.
    if (FileSystem::currentDirectory(current) != 0) {
        return FileUtils::resolvePath(path);
    }
    return FileUtils::resolvePath(FileUtils::ensureTrailingSeparator(current) + path);
}

} // namespace

// A plain status call: the log file asks on every line, and needs neither the
// attributes nor the full path that getFileInfo works out.
bool FileOps::exists(const std::string& path) {
    const std::string cut = cutTrailingSeparator(path);
    FileSystem::Status status;
    return record(cut.empty() ? ENOENT : FileSystem::status(cut, status));
}

bool FileOps::getFileInfo(const std::string& path, FileInfo& info) {
    // Reset first, so a reused info keeps nothing from an earlier path when the query fails.
    info = FileInfo();
    std::string native = FileSystem::nativePath(path);
    FileSystem::Status status;
    if (!record(native.empty() ? ENOENT : FileSystem::status(native, status))) {
        return false;
    }
    info.found = true;
    info.attributes = attributesOf(native, status);
    info.creationTime = toDateTime(status.birthTime);
    info.accessTime = toDateTime(status.accessTime);
    info.writeTime = toDateTime(status.modifyTime);
    info.size = status.size;
    info.fullPath = absolutePath(native);
    return true;
}

bool FileOps::isDirectory(const std::string& path) {
    std::string cut = cutTrailingSeparator(path);
    FileSystem::Status status;
    if (!record(cut.empty() ? ENOENT : FileSystem::status(cut, status))) {
        return false;
    }
    return status.isDirectory;
}

bool FileOps::copyFile(const std::string& from, const std::string& to, bool overwrite) {
    return record(FileSystem::copyFile(from, to, overwrite));
}

// Every kind of failure is retried, so a move that cannot succeed blocks the caller for 5 waits of
// 2000 ms, 10 seconds in all, before it returns false.
bool FileOps::moveFile(const std::string& from, const std::string& to, bool overwrite) {
    for (int attempt = 1;; ++attempt) {
        if (record(FileSystem::renameFile(from, to, overwrite))) {
            return true;
        }
        if (attempt >= MOVE_ATTEMPTS) {
            return false;
        }
        FileSystem::sleep(MOVE_WAIT_MILLISECONDS);
    }
}

bool FileOps::deleteFile(const std::string& path) {
    return record(FileSystem::removeFile(path));
}

bool FileOps::createDirectory(const std::string& path) {
    return record(FileSystem::makeDirectory(path));
}

bool FileOps::setFileAttributes(const std::string& path, unsigned attributes) {
    return record(FileSystem::setWritable(path, (attributes & ATTRIBUTE_READONLY) == 0));
}

std::string FileOps::getCurrentDirectory() {
    std::string current;
    if (!record(FileSystem::currentDirectory(current))) {
        return std::string();
    }
    return FileUtils::ensureTrailingSeparator(current);
}

bool FileOps::listDirectory(const std::string& directory, const std::string& pattern,
                            std::vector<DirectoryEntry>& list) {
    // Read into a local list first, so a failure leaves the caller's list untouched.
    std::vector<FileSystem::Entry> entries;
    if (!record(FileSystem::listDirectory(directory, entries))) {
        return false;
    }
    for (const FileSystem::Entry& entry : entries) {
        if (StringUtils::matchWildcardNoCase(pattern, entry.name)) {
            DirectoryEntry item;
            item.name = entry.name;
            item.isFile = !entry.isDirectory;
            list.push_back(item);
        }
    }
    return true;
}

int FileOps::getLastError() {
    return lastError;
}

bool FileOps::record(int error) {
    lastError = error;
    return error == 0;
}

std::string FileOps::cutTrailingSeparator(const std::string& path) {
    std::string native = FileSystem::nativePath(path);
    // A path of length 1 is kept, so "/" stays the root instead of becoming empty, which the
    // callers treat as ENOENT.
    if (native.size() > 1 && native.back() == '/') {
        native.pop_back();
    }
    return native;
}

} // namespace Veltra
