/*
 * Splits and cleans paths as pure text, and builds the higher file operations on FileOps,
 * BasicFile and FileSystem. The text helpers never look at the disk, so they cannot tell a file
 * from a directory: only a trailing separator makes the difference. resolvePath and
 * makeDirectories normalise their input first and then rely on '/' as the sole separator, while
 * the simpler helpers accept both kinds. Operations that go through FileOps leave their error
 * number there.
 */
#include "FileUtils.h"

#include "BasicFile.h"
#include "FileOps.h"
#include "libraries/platform/source/FileSystem.h"

#include <vector>

namespace Veltra {

using VeltraPlatform::FileSystem;

namespace {

// Searches only the characters before end, which is exclusive. The index runs one ahead of the
// character looked at, so the unsigned counter stops at 0 without wrapping.
std::size_t lastSeparator(const std::string& path, std::size_t end) {
    for (std::size_t i = end; i > 0; --i) {
        if (FileUtils::isSeparator(path[i - 1])) {
            return i - 1;
        }
    }
    return std::string::npos;
}

std::size_t lastSeparator(const std::string& path) {
    return lastSeparator(path, path.size());
}

} // namespace

std::string FileUtils::ensureTrailingSeparator(const std::string& path) {
    if (path.empty() || isSeparator(path.back())) {
        return path;
    }
    return path + SEPARATOR;
}

std::string FileUtils::normalizePath(const std::string& path) {
    std::string result;
    result.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Since the first character is always copied, result is not empty by the time back() is
        // read: "a//b" gives "a/b" and "///a" gives "//a".
        if (!isSeparator(path[i])) {
            result += path[i];
            continue;
        }
        // A run collapses, except that the first two characters may both be separators.
        if (i > 1 && result.back() == SEPARATOR) {
            continue;
        }
        result += SEPARATOR;
    }
    return result;
}

std::string FileUtils::removeTrailingSeparator(const std::string& path) {
    std::size_t end = path.size();
    // Stopping at length 1 keeps "/" as the root; "a//" becomes "a".
    while (end > 1 && isSeparator(path[end - 1])) {
        --end;
    }
    return path.substr(0, end);
}

// For "/a/b/" the search ends before the last separator and gives "/a/", where getDirectory would
// return the whole path. For "/" nothing is left to search, so the result is empty.
std::string FileUtils::getParentDirectory(const std::string& path) {
    std::size_t end = path.size();
    if (end > 0 && isSeparator(path[end - 1])) {
        --end;
    }
    std::size_t separator = lastSeparator(path, end);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string FileUtils::getDirectory(const std::string& path) {
    std::size_t separator = lastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string FileUtils::getFileName(const std::string& path) {
    std::size_t separator = lastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string FileUtils::getExtension(const std::string& path) {
    std::string name = getFileName(path);
    // A leading dot counts too: ".profile" has the extension "profile", and removeExtension leaves
    // nothing of it.
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string FileUtils::removeExtension(const std::string& path) {
    std::size_t separator = lastSeparator(path);
    std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    std::size_t dot = path.rfind('.');
    // A dot before the name belongs to a directory: in "dir.d/file" the dot is at 3 and the name
    // starts at 6, so the path is returned unchanged.
    if (dot == std::string::npos || dot < nameStart) {
        return path;
    }
    return path.substr(0, dot);
}

// Keeps a stack of parts, on which ".." pops the part before it. "/a/./b/../c/" has one leading
// separator, pushes a and b, pops b, pushes c and gives "/a/c/".
std::string FileUtils::resolvePath(const std::string& path) {
    std::string normal = normalizePath(path);
    // Counts 0 for a relative path, 1 for a rooted one and 2 for a network path; the same number
    // of separators is put back in front of the result.
    std::size_t lead = 0;
    while (lead < normal.size() && normal[lead] == SEPARATOR) {
        ++lead;
    }
    bool trailing = normal.size() > lead && normal.back() == SEPARATOR;
    std::vector<std::string> parts;
    std::size_t start = lead;
    while (start < normal.size()) {
        std::size_t end = normal.find(SEPARATOR, start);
        if (end == std::string::npos) {
            end = normal.size();
        }
        std::string part = normal.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part != "..") {
            // A ".." already on the stack must not be popped by the next one, or "../../x" would
            // shrink to "x".
            parts.push_back(part);
        } else if (!parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (lead == 0) {
            parts.push_back(part);
        }
    }
    std::string result(lead, SEPARATOR);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        result += (i > 0 ? "/" : "") + parts[i];
    }
    // Without the check for parts, the relative path "a/../" would turn into "/", the root.
    if (trailing && !parts.empty()) {
        result += SEPARATOR;
    }
    return result;
}

bool FileUtils::isValidFileName(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    return path.find_first_of("?*") == std::string::npos && !isSeparator(path.back());
}

// With force the delete alone decides: the platform's delete does not depend on
// the file's attributes, and changing them would change the target of a link.
bool FileUtils::removeFile(const std::string& path, bool force) {
    // A failed query counts as a refusal, so without force nothing is deleted whose attributes
    // could not be read.
    if (!force) {
        FileInfo info;
        if (!FileOps::getFileInfo(path, info) ||
            (info.attributes & FileOps::ATTRIBUTE_READONLY) != 0) {
            return false;
        }
    }
    return FileOps::deleteFile(path);
}

bool FileUtils::moveFile(const std::string& from, const std::string& to, bool overwrite) {
    return FileOps::moveFile(from, to, overwrite);
}

bool FileUtils::copyFile(const std::string& from, const std::string& to, bool overwrite) {
    return FileOps::copyFile(from, to, overwrite);
}

std::int64_t FileUtils::getFileSize(const std::string& path) {
    FileInfo info;
    return FileOps::getFileInfo(path, info) ? info.size : 0;
}

DateTime FileUtils::getFileTime(const std::string& path) {
    FileInfo info;
    return FileOps::getFileInfo(path, info) ? info.writeTime : DateTime(std::string());
}

std::string FileUtils::getCurrentDirectory() {
    return FileOps::getCurrentDirectory();
}

// Works from the top down, because a directory can only be made once its parent exists. Levels
// made before a failure stay in place.
bool FileUtils::makeDirectories(const std::string& path, std::string* failedDirectory) {
    std::string directory = removeTrailingSeparator(normalizePath(path));
    if (directory.empty()) {
        if (failedDirectory != nullptr) {
            *failedDirectory = directory;
        }
        return false;
    }
    if (FileOps::isDirectory(directory)) {
        return true;
    }
    // Every prefix ending before a separator, then the directory itself.
    std::vector<std::string> levels;
    // Starting at 1 keeps the root out of the list: "/a/b" gives "/a" and then "/a/b". The check
    // of the previous character does the same for the double separator that starts "//srv/x".
    for (std::size_t i = 1; i < directory.size(); ++i) {
        if (directory[i] == SEPARATOR && directory[i - 1] != SEPARATOR) {
            levels.push_back(directory.substr(0, i));
        }
    }
    levels.push_back(directory);
    for (const std::string& level : levels) {
        if (FileOps::isDirectory(level)) {
            continue;
        }
        // Another process may make the same directory at the same moment.
        if (!FileOps::createDirectory(level) && !FileOps::isDirectory(level)) {
            if (failedDirectory != nullptr) {
                *failedDirectory = level;
            }
            return false;
        }
    }
    return true;
}

bool FileUtils::writeTextFile(const std::string& path, const std::string& text) {
    // Bypasses FileOps, so getLastError does not tell why this write failed.
    return FileSystem::writeFileAtomic(path, text) == 0;
}

bool FileUtils::appendTextFile(const std::string& path, const std::string& text) {
    if (!FileOps::exists(path)) {
        return writeTextFile(path, text);
    }
    BasicFile file;
    if (!file.open(path, BasicFile::MODE_APPEND)) {
        return false;
    }
    std::int64_t oldSize = getFileSize(path);
    // The flush is part of the test, since buffered text can still fail on its way out after write
    // has accepted it.
    bool written = file.write(text) && file.flush();
    if (!written) {
        // Never leave half of the text behind.
        file.truncate(oldSize);
    }
    // Close stands first so that it runs even when the write failed; a failing close also makes
    // the result false.
    return file.close() && written;
}

} // namespace Veltra
