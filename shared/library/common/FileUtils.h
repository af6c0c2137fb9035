#pragma once

#include "shared/library/common/DateTime.h"

#include <cstdint>
#include <string>

namespace Veltra {

// Path and file helpers. The separator is '/'; '\' in a path is read as '/'.
// Never throws.
class FileUtils {
public:
    static constexpr char SEPARATOR = '/';

    static bool isSeparator(char ch) { return ch == '/' || ch == '\\'; }

    // Appends '/' unless the path is empty or already ends with a separator.
    static std::string ensureTrailingSeparator(const std::string& path);
    // Every '\' becomes '/'; from the second character on runs of separators
    // collapse to one (two at the very start are kept, as in a network path).
    static std::string normalizePath(const std::string& path);
    // Strips trailing separators unless the path is only a root separator.
    static std::string removeTrailingSeparator(const std::string& path);
    // Ignoring one trailing separator, the part up to and including the previous
    // separator; "" when there is none.
    static std::string getParentDirectory(const std::string& path);
    // The part up to and including the last separator ("" when none).
    static std::string getDirectory(const std::string& path);
    // The part after the last separator.
    static std::string getFileName(const std::string& path);
    // The part after the last '.' of the file name ("" when none).
    static std::string getExtension(const std::string& path);
    // The path without the last '.' of the file name and what follows it.
    static std::string removeExtension(const std::string& path);
    // Normalises, drops "." parts and removes each ".." with the part before it
    // (leading ".." of a relative path stay; above the root they are dropped);
    // a trailing separator is kept.
    static std::string resolvePath(const std::string& path);
    // Empty, or without '?' and '*' and not ending with a separator.
    static bool isValidFileName(const std::string& path);

    // False for a missing file. With force the name is deleted whatever the file's
    // attributes (a link as a link); without it a read-only file is refused.
    static bool removeFile(const std::string& path, bool force);
    static bool moveFile(const std::string& from, const std::string& to, bool overwrite);
    static bool copyFile(const std::string& from, const std::string& to, bool overwrite);
    // 0 when the file is missing.
    static std::int64_t getFileSize(const std::string& path);
    // The last write time; 0 when the file is missing.
    static DateTime getFileTime(const std::string& path);
    static std::string getCurrentDirectory();
    // Creates the directory and its missing parents; true when it exists afterwards.
    // On failure the directory that could not be made is stored in failedDirectory.
    static bool makeDirectories(const std::string& path, std::string* failedDirectory = nullptr);
    // Writes the whole file; on failure the old file (if any) is left as it was.
    static bool writeTextFile(const std::string& path, const std::string& text);
    // Appends to an existing file, or writes a new one by writeTextFile.
    static bool appendTextFile(const std::string& path, const std::string& text);
};

} // namespace Veltra
