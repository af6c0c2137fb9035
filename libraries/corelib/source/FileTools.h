#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace VeltraCorelib {

// Path and file helpers of the core library. The path separator is '/'; every path
// operation first turns each '\\' into '/', so paths written either way work.
// Nothing here throws: failures give false, 0, an empty string or the input unchanged.
namespace FileTools {

bool exists(const std::string& path);
// Size of a readable regular file; 0 when it cannot be opened.
int64_t getFileSize(const std::string& path);
std::string getCurrentDirectory();

// Whole file, binary; carriage-return bytes are skipped while that flag is set.
// False when the file cannot be opened or read (out is then empty).
bool readFile(const std::string& path, std::string& out);
// The next byte of an open file; false at the end, on an error or for no file.
bool readByte(std::FILE* file, char& byte);
// Process-wide: while true (the default) the readers skip carriage returns.
void setSkipCarriageReturns(bool skip);
bool skipCarriageReturns();

void toSeparators(std::string& path);
void stripTrailingSeparators(std::string& path);
// The text before the last separator (before the one before it when the path ends
// with a separator); empty when there is none.
std::string getParentPath(const std::string& path);
// The text after the last separator; empty when the path ends with one (after
// removing trailing separators first when stripTrailing is set).
std::string getFileName(const std::string& path, bool stripTrailing = false);

// %NAME% and $NAME/ environment references replaced by their values.
void expandPath(std::string& path);
// "." pieces dropped, ".." cancelling the name before it; leading "/" or "//" and a
// trailing "/" kept.
void resolveDots(std::string& path);
// Expand, then resolve dots; an empty path stays empty.
void normalizePath(std::string& path);

// Creation and last-modification time as core date-time values (milliseconds on
// the day count that starts in 1900, UTC); 0 when the path is empty or not found.
int64_t getCreationTime(const std::string& path);
int64_t getModificationTime(const std::string& path);

// False when the variable is not set.
bool getEnv(const std::string& name, std::string& out);

} // namespace FileTools
} // namespace VeltraCorelib
