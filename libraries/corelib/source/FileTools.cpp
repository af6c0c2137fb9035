/*
 * Cleans up path texts and reads file content, sizes, times and environment variables through C
 * stdio and the platform FileSystem. normalizePath() chains variable expansion and dot resolution,
 * and fileTime() runs it before asking for a status, whereas exists(), getFileSize() and
 * readFile() pass the path on as given. readFile() and readByte() share one process-wide flag that
 * decides whether carriage returns are dropped. Functions that take a path by non-const reference
 * edit the caller's string in place.
 */
#include "FileTools.h"

#include "DateTimeDetails.h"
#include "StringTools.h"

#include "libraries/platform/source/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace VeltraCorelib {
namespace FileTools {

namespace {

using VeltraPlatform::FileSystem;

const char separator = '/';
const char carriageReturn = '\r';
// 25568 * 86400000 = 2209075200000 ms, the shift from UNIX time to a core date-time value.
const int64_t unixEpochMilliseconds = DateTimeDetails::unixEpochDay * DateTimeDetails::msPerDay;

// Atomic, so one thread may change it while another is reading a file.
std::atomic<bool> skipCarriageReturnFlag{true};

// Owns an open stream for one scope, so early returns after opening still close it. Copying is
// deleted because two owners would close the same stream twice.
class StreamCloser {
public:
    explicit StreamCloser(std::FILE* file) : file_(file) {}
    ~StreamCloser() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;

private:
    std::FILE* file_;
};

// With HOME set to "/u", "%HOME%/x" becomes "/u/x". An unset or empty name keeps its text, and the
// search goes on after its closing '%'.
void expandPercentVariables(std::string& path) {
    size_t open = path.find('%');
    while (open != std::string::npos) {
        const size_t close = path.find('%', open + 1);
        if (close == std::string::npos) {
            return;
        }
        const std::string name = path.substr(open + 1, close - open - 1);
        std::string value;
        if (!name.empty() && getEnv(name, value)) {
            path.replace(open, close - open + 1, value);
            // Resuming after the inserted value keeps a '%' inside it from being expanded again,
            // which could otherwise loop forever.
            open = path.find('%', open + value.size());
        } else {
            open = path.find('%', close + 1);
        }
    }
}

// A name runs up to the next '/', which itself is kept: with HOME set to "/u", "$HOME/x" becomes
// "/u/x". A '$' with no '/' after it is left alone. Backslashes must already be converted, or they
// would count as part of the name.
void expandDollarVariables(std::string& path) {
    size_t dollar = path.find('$');
    while (dollar != std::string::npos) {
        const size_t end = path.find(separator, dollar + 1);
        if (end == std::string::npos) {
            return;
        }
        const std::string name = path.substr(dollar + 1, end - dollar - 1);
        std::string value;
        if (!name.empty() && getEnv(name, value)) {
            path.replace(dollar, end - dollar, value);
            dollar = path.find('$', dollar + value.size());
        } else {
            dollar = path.find('$', end);
        }
    }
}

// One of the times of the file-system entry for the path, as a core date-time value;
// 0 when the path is empty or names nothing.
int64_t fileTime(const std::string& path, int64_t FileSystem::Status::*time) {
    std::string prepared(path);
    stripTrailingSeparators(prepared);
    normalizePath(prepared);
    FileSystem::Status status;
    // The text can become empty only here, as "a/.." does once its dots are resolved.
    if (prepared.empty() || FileSystem::status(prepared, status) != 0) {
        return 0;
    }
    // Status times are in seconds: a time of 1 gives 2209075200000 + 1000.
    return unixEpochMilliseconds + status.*time * 1000;
}

} // namespace

bool exists(const std::string& path) {
    return FileSystem::exists(path);
}

// Takes the offset of the end without reading content. Carriage returns are counted, so the size
// can exceed the length of what readFile() returns. A result of 0 means an empty file or a
// failure.
int64_t getFileSize(const std::string& path) {
    int error = 0;
    std::FILE* file = FileSystem::openStream(path, "rb", error);
    if (file == nullptr) {
        return 0;
    }
    StreamCloser closer(file);
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const long size = std::ftell(file);
    return size < 0 ? 0 : static_cast<int64_t>(size);
}

std::string getCurrentDirectory() {
    std::string directory;
    if (FileSystem::currentDirectory(directory) != 0) {
        return std::string();
    }
    return directory;
}

bool readFile(const std::string& path, std::string& out) {
    out.clear();
    int error = 0;
    std::FILE* file = FileSystem::openStream(path, "rb", error);
    if (file == nullptr) {
        return false;
    }
    StreamCloser closer(file);
    // Read once per call, so a change of the flag midway cannot leave the content half filtered.
    const bool skip = skipCarriageReturns();
    std::vector<char> buffer(65536);
    size_t count = 0;
    // fread() gives 0 both at the end and on an error; the ferror() check after the loop tells
    // them apart.
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(count);
        if (skip) {
            std::remove_copy(buffer.begin(), end, std::back_inserter(out), carriageReturn);
        } else {
            out.append(buffer.begin(), end);
        }
    }
    // A read error is not the end of the file: report it rather than half the content.
    if (std::ferror(file) != 0) {
        out.clear();
        return false;
    }
    return true;
}

bool readByte(std::FILE* file, char& byte) {
    if (file == nullptr) {
        return false;
    }
    for (;;) {
        // Kept as an int, so that a 0xFF byte is not mistaken for EOF.
        const int c = std::fgetc(file);
        if (c == EOF) {
            return false;
        }
        // The flag is consulted only for a carriage return. While it is set, "a\r\nb" is delivered
        // as 'a', '\n', 'b'.
        if (c != carriageReturn || !skipCarriageReturns()) {
            byte = static_cast<char>(c);
            return true;
        }
    }
}

void setSkipCarriageReturns(bool skip) {
    skipCarriageReturnFlag.store(skip);
}

bool skipCarriageReturns() {
    return skipCarriageReturnFlag.load();
}

void toSeparators(std::string& path) {
    StringTools::replaceChar(path, '\\', separator);
}

void stripTrailingSeparators(std::string& path) {
    toSeparators(path);
    // "a/b//" becomes "a/b" and "///" becomes "/"; an empty path stays empty because the minimum
    // is then 0.
    const size_t last = path.find_last_not_of(separator);
    // The root directory keeps its one separator.
    path.erase(last == std::string::npos ? std::min<size_t>(path.size(), 1) : last + 1);
}

// "/a/b" gives "/a", "a/b/" gives "a", "/a" gives "/", and "/" gives an empty string.
std::string getParentPath(const std::string& path) {
    std::string native(path);
    toSeparators(native);
    size_t last = native.rfind(separator);
    if (last != std::string::npos && last + 1 == native.size()) {
        // A separator at position 0 means the path is just "/"; last - 1 would wrap around there.
        last = last == 0 ? std::string::npos : native.rfind(separator, last - 1);
    }
    if (last == std::string::npos) {
        return std::string();
    }
    // The parent of a name directly under the root is the root.
    return last == 0 ? std::string(1, separator) : native.substr(0, last);
}

std::string getFileName(const std::string& path, bool stripTrailing) {
    std::string native(path);
    toSeparators(native);
    if (stripTrailing) {
        // When the path is all separators, npos + 1 wraps to 0 and everything is erased, so the
        // name of "/" is empty.
        native.erase(native.find_last_not_of(separator) + 1);
    }
    const size_t last = native.rfind(separator);
    return last == std::string::npos ? native : native.substr(last + 1);
}

// Separators come first because a '$' name ends at '/'. The dollar pass runs over the result of
// the percent pass, so a "$NAME/" brought in by a percent value is expanded too.
void expandPath(std::string& path) {
    toSeparators(path);
    expandPercentVariables(path);
    expandDollarVariables(path);
}

// Rebuilds the path from its pieces: "a/./b/../c" keeps a, adds b, drops it at "..", then adds c,
// giving "a/c".
void resolveDots(std::string& path) {
    toSeparators(path);
    // The leading and trailing separators are noted before the split, since the join below puts
    // separators only between pieces.
    const bool rooted = !path.empty() && path[0] == separator;
    const bool network = path.size() > 1 && path[0] == separator && path[1] == separator;
    const bool trailing = !path.empty() && path.back() == separator;

    std::vector<std::string> kept;
    for (const std::string& piece : StringTools::split(path, std::string(1, separator), 0, true)) {
        if (piece == ".") {
            continue;
        }
        // A ".." with no name before it to cancel is kept, so "../../a" comes through unchanged.
        if (piece == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        kept.push_back(piece);
    }

    std::string resolved = network ? "//" : (rooted ? "/" : "");
    for (size_t i = 0; i < kept.size(); ++i) {
        resolved += (i == 0 ? "" : "/") + kept[i];
    }
    // With nothing kept, the root prefix already ends in a separator and another would double it.
    if (trailing && !kept.empty()) {
        resolved += separator;
    }
    // Nothing left of a relative path is empty; of a rooted one, the root.
    path = kept.empty() && !rooted ? std::string() : resolved;
}

void normalizePath(std::string& path) {
    if (path.empty()) {
        return;
    }
    // Expansion goes first so that dot pieces inside a variable's value are resolved as well.
    expandPath(path);
    resolveDots(path);
}

int64_t getCreationTime(const std::string& path) {
    return fileTime(path, &FileSystem::Status::birthTime);
}

int64_t getModificationTime(const std::string& path) {
    return fileTime(path, &FileSystem::Status::modifyTime);
}

// A variable set to an empty text still counts as set. When it is not set, out keeps its old
// content.
bool getEnv(const std::string& name, std::string& out) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return false;
    }
    out = value;
    return true;
}

} // namespace FileTools
} // namespace VeltraCorelib
