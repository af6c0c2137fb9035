#include "FileSystem.h"

#include "Trust.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

// Brief locks only: the lock file's writers and removers hold it for a few calls.
const unsigned BRIEF_LOCK_ATTEMPTS = 20;
const unsigned BRIEF_LOCK_WAIT_MILLISECONDS = 50;
const unsigned TEMP_NAME_ATTEMPTS = 100;
const std::size_t TEMP_SUFFIX_LENGTH = 6;
const std::size_t READ_CHUNK = 65536;

FileSystem::Sleeper& sleeper() {
    static FileSystem::Sleeper current;
    return current;
}

FileSystem::SteadyClock& steadyClock() {
    static FileSystem::SteadyClock current;
    return current;
}

FileSystem::RandomSource& randomSource() {
    static FileSystem::RandomSource current;
    return current;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result (a close error can mean lost data).
    int closeNow() {
        int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int openDescriptor(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads until the end, handing each chunk to take (which returns 0 or an errno).
int readChunks(int fd, const std::function<int(const char*, std::size_t)>& take) {
    std::string chunk(READ_CHUNK, '\0');
    for (;;) {
        ssize_t got = ::read(fd, &chunk[0], chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        int error = take(chunk.data(), static_cast<std::size_t>(got));
        if (error != 0) {
            return error;
        }
    }
}

int readAll(int fd, std::string& content, std::size_t maxSize = SIZE_MAX) {
    content.clear();
    return readChunks(fd, [&content, maxSize](const char* data, std::size_t count) {
        if (count > maxSize - content.size()) {
            return EFBIG;
        }
        content.append(data, count);
        return 0;
    });
}

int copyDescriptor(int from, int to) {
    return readChunks(from, [to](const char* data, std::size_t count) {
        return FileSystem::writeAll(to, data, count);
    });
}

int lockBriefly(int fd) {
    return FileSystem::lockDescriptor(fd, BRIEF_LOCK_ATTEMPTS, BRIEF_LOCK_WAIT_MILLISECONDS);
}

mode_t creationMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The directory part of a path, for files made beside it.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Links the open file under a new name; false (errno set) when that fails.
bool linkOpenFile(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A file without a name in the target's directory, or -1. Such a file is named
// through /proc; without it, or on a file system that has no such files, the caller
// falls back to a named temporary file.
int openUnnamedBeside(const std::string& target, mode_t mode) {
    if (::access("/proc/self/fd", F_OK) != 0) {
        return -1;
    }
    return openDescriptor(directoryOf(target), O_TMPFILE | O_WRONLY, mode);
}

// The file that takes the target's place: one without a name in the target's
// directory where the file system has such files (named is then false), else one
// made under the temporary name. An empty temporary asks for a fresh name beside the
// target, which temporary then holds; a given one that an earlier, killed writer
// left goes first. -1 (errno set) when no file can be made.
int openReplacement(const std::string& target, std::string& temporary, bool& named) {
    named = false;
    const int fd = openUnnamedBeside(target, 0600);
    if (fd >= 0) {
        return fd;
    }
    named = true;
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        return openDescriptor(temporary, O_WRONLY | O_CREAT | O_EXCL, 0600);
    }
    std::string pattern = target + ".XXXXXX";
    const int made = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (made >= 0) {
        temporary = pattern;
    }
    return made;
}

// Gives a complete file without a name its temporary name, chosen as openReplacement
// chooses it.
int nameReplacement(int fd, const std::string& target, std::string& temporary) {
    if (!temporary.empty()) {
        if (linkOpenFile(fd, temporary)) {
            return 0;
        }
        if (errno != EEXIST || ::unlink(temporary.c_str()) != 0) {
            return errno;
        }
        return linkOpenFile(fd, temporary) ? 0 : errno;
    }
    for (unsigned attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        const std::string name = target + "." + FileSystem::randomToken(TEMP_SUFFIX_LENGTH);
        if (linkOpenFile(fd, name)) {
            temporary = name;
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

// The new content with its mode, on the disk.
int fillAndSync(int fd, mode_t mode, const std::function<int(int)>& fill) {
    int error = fill(fd);
    if (error == 0 && ::fchmod(fd, mode) != 0) {
        error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    return error;
}

// Writes a file beside the target and renames it over the target, so readers see the
// old file or the new one, never a part. Where the file system allows, the new file
// has no name until it is complete: a process that dies while filling it leaves
// nothing behind. temporary is the name it is renamed from (see openReplacement);
// on failure the target is untouched, no temporary is left, and renameFailed tells
// a failed rename from a failed write.
int replaceThroughTemp(const std::string& target, std::string& temporary, mode_t mode,
                       const std::function<int(int)>& fill, bool& renameFailed) {
    renameFailed = false;
    bool named = false;
    const int fd = openReplacement(target, temporary, named);
    if (fd < 0) {
        return errno;
    }
    Descriptor file(fd);
    int error = fillAndSync(fd, mode, fill);
    if (error == 0 && !named) {
        error = nameReplacement(fd, target, temporary);
        named = error == 0;
    }
    if (error == 0) {
        error = file.closeNow();
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        renameFailed = true;
    }
    if (error != 0 && named) {
        ::unlink(temporary.c_str());
    }
    return error;
}

// The same under a fresh temporary name, for callers that need neither the name nor
// which step failed.
int replaceThroughTemp(const std::string& target, mode_t mode,
                       const std::function<int(int)>& fill) {
    std::string temporary;
    bool renameFailed = false;
    return replaceThroughTemp(target, temporary, mode, fill, renameFailed);
}

int copyToNew(int from, const std::string& to, mode_t mode) {
    int fd = openDescriptor(to, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0) {
        return errno;
    }
    Descriptor target(fd);
    int error = copyDescriptor(from, fd);
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = target.closeNow();
    }
    if (error != 0) {
        ::unlink(to.c_str());
    }
    return error;
}

std::uint64_t fallbackMix(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

// Fills the buffer from source (a read-like call); false when it fails or runs dry.
bool fillFrom(unsigned char* buffer, std::size_t count,
              const std::function<ssize_t(unsigned char*, std::size_t)>& source) {
    while (count > 0) {
        ssize_t got = source(buffer, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        buffer += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool systemRandom(unsigned char* buffer, std::size_t count) {
    return fillFrom(buffer, count, [](unsigned char* part, std::size_t size) {
        return ::getrandom(part, size, 0);
    });
}

bool deviceRandom(unsigned char* buffer, std::size_t count) {
    int fd = openDescriptor("/dev/urandom", O_RDONLY);
    if (fd < 0) {
        return false;
    }
    Descriptor device(fd);
    return fillFrom(buffer, count,
                    [fd](unsigned char* part, std::size_t size) { return ::read(fd, part, size); });
}

// Only when the kernel offers no randomness at all: clock, process id and a counter.
void mixedRandom(unsigned char* buffer, std::size_t count) {
    static std::uint64_t counter = 0;
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 40);
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = static_cast<unsigned char>(fallbackMix(seed + ++counter));
    }
}

} // namespace

int FileSystem::writeAll(int fd, const char* data, std::size_t count) {
    while (count > 0) {
        ssize_t written = ::write(fd, data, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return 0;
}

std::string FileSystem::nativePath(const std::string& path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

int FileSystem::status(const std::string& path, Status& status) {
    struct statx info;
    if (::statx(AT_FDCWD, nativePath(path).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) !=
        0) {
        return errno;
    }
    status = Status();
    status.isDirectory = S_ISDIR(info.stx_mode);
    status.isRegular = S_ISREG(info.stx_mode);
    status.isWritable = (info.stx_mode & S_IWUSR) != 0;
    status.size = static_cast<std::int64_t>(info.stx_size);
    status.birthTime =
        (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec;
    status.accessTime = info.stx_atime.tv_sec;
    status.modifyTime = info.stx_mtime.tv_sec;
    return 0;
}

bool FileSystem::exists(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(nativePath(path).c_str(), &info) == 0;
}

int FileSystem::identity(const std::string& path, Identity& identity) {
    struct stat info;
    if (::stat(nativePath(path).c_str(), &info) != 0) {
        return errno;
    }
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return 0;
}

int FileSystem::identity(std::FILE* stream, Identity& identity) {
    struct stat info;
    if (stream == nullptr) {
        return EBADF;
    }
    if (::fstat(::fileno(stream), &info) != 0) {
        return errno;
    }
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return 0;
}

int FileSystem::listDirectory(const std::string& directory, std::vector<Entry>& entries) {
    DIR* dir = ::opendir(nativePath(directory).c_str());
    if (dir == nullptr) {
        return errno;
    }
    std::vector<Entry> found;
    int fd = ::dirfd(dir);
    errno = 0;
    while (const struct dirent* item = ::readdir(dir)) {
        std::string name(item->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        Entry entry;
        entry.name = name;
        struct stat info;
        if (::fstatat(fd, item->d_name, &info, 0) == 0) {
            entry.isDirectory = S_ISDIR(info.st_mode);
            entry.isRegular = S_ISREG(info.st_mode);
        }
        found.push_back(entry);
        errno = 0;
    }
    int error = errno;
    ::closedir(dir);
    if (error != 0) {
        return error;
    }
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    entries.insert(entries.end(), found.begin(), found.end());
    return 0;
}

int FileSystem::copyFile(const std::string& from, const std::string& to, bool overwrite) {
    int fd = openDescriptor(nativePath(from), O_RDONLY);
    if (fd < 0) {
        return errno;
    }
    Descriptor source(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    mode_t mode = info.st_mode & 07777;
    std::string target = nativePath(to);
    if (!overwrite) {
        return copyToNew(fd, target, mode);
    }
    return replaceThroughTemp(target, mode, [fd](int out) { return copyDescriptor(fd, out); });
}

int FileSystem::renameFile(const std::string& from, const std::string& to, bool overwrite) {
    std::string source = nativePath(from);
    std::string target = nativePath(to);
    int result = overwrite ? ::rename(source.c_str(), target.c_str())
                           : ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                                         RENAME_NOREPLACE);
    if (result == 0) {
        return 0;
    }
    int error = errno;
    if (!overwrite && (error == EINVAL || error == ENOSYS)) {
        // The file system cannot rename without replacing: link, then unlink.
        if (::link(source.c_str(), target.c_str()) != 0) {
            return errno == EXDEV ? copyFile(from, to, false) : errno;
        }
        return ::unlink(source.c_str()) == 0 ? 0 : errno;
    }
    if (error != EXDEV) {
        return error;
    }
    error = copyFile(from, to, overwrite);
    if (error != 0) {
        return error;
    }
    return ::unlink(source.c_str()) == 0 ? 0 : errno;
}

int FileSystem::removeFile(const std::string& path) {
    return ::unlink(nativePath(path).c_str()) == 0 ? 0 : errno;
}

int FileSystem::makeDirectory(const std::string& path) {
    return ::mkdir(nativePath(path).c_str(), 0777) == 0 ? 0 : errno;
}

int FileSystem::setWritable(const std::string& path, bool writable) {
    std::string native = nativePath(path);
    struct stat info;
    if (::stat(native.c_str(), &info) != 0) {
        return errno;
    }
    mode_t mode = info.st_mode & 07777;
    mode = writable ? (mode | S_IWUSR) : (mode & ~static_cast<mode_t>(0222));
    return ::chmod(native.c_str(), mode) == 0 ? 0 : errno;
}

int FileSystem::currentDirectory(std::string& directory) {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(&buffer[0], buffer.size()) != nullptr) {
            directory.assign(buffer.c_str());
            return 0;
        }
        if (errno != ERANGE) {
            return errno;
        }
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// An appender never follows a link at the name nor waits on a FIFO there, and in a
// directory that others may write takes only its own file (log files live there).
std::FILE* openAppendStream(const std::string& path, const std::string& mode, int& error) {
    int fd = -1;
    std::string reason;
    error = Trust::openFile(path, Trust::Intent::Append, 0666, fd, reason);
    if (error != 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, mode.c_str());
    if (stream == nullptr) {
        error = errno;
        ::close(fd);
    }
    return stream;
}

} // namespace

std::FILE* FileSystem::openStream(const std::string& path, const std::string& mode, int& error) {
    if (!mode.empty() && mode[0] == 'a') {
        return openAppendStream(path, mode, error);
    }
    std::FILE* stream = std::fopen(nativePath(path).c_str(), (mode + "e").c_str());
    if (stream == nullptr) {
        error = errno;
        return nullptr;
    }
    struct stat info;
    error = ::fstat(::fileno(stream), &info) != 0 ? errno : 0;
    if (error == 0 && S_ISDIR(info.st_mode)) {
        error = EISDIR;
    }
    if (error != 0) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

int FileSystem::seekStream(std::FILE* stream, std::int64_t offset, int origin) {
    static const int WHENCE[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (stream == nullptr) {
        return EBADF;
    }
    if (origin < 0 || origin > 2) {
        return EINVAL;
    }
    return ::fseeko(stream, static_cast<off_t>(offset), WHENCE[origin]) == 0 ? 0 : errno;
}

std::int64_t FileSystem::tellStream(std::FILE* stream) {
    return stream == nullptr ? -1 : static_cast<std::int64_t>(::ftello(stream));
}

int FileSystem::syncStream(std::FILE* stream) {
    if (stream == nullptr) {
        return EBADF;
    }
    if (std::fflush(stream) != 0) {
        return errno;
    }
    return ::fsync(::fileno(stream)) == 0 ? 0 : errno;
}

int FileSystem::lockStream(std::FILE* stream, unsigned attempts, unsigned waitMilliseconds) {
    if (stream == nullptr) {
        return EBADF;
    }
    return lockDescriptor(::fileno(stream), attempts, waitMilliseconds);
}

int FileSystem::lockDescriptor(int fd, unsigned attempts, unsigned waitMilliseconds) {
    for (unsigned attempt = 1;; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK || attempt >= attempts) {
            return errno;
        }
        sleep(waitMilliseconds);
    }
}

int FileSystem::truncateStream(std::FILE* stream, std::int64_t size) {
    if (stream == nullptr) {
        return EBADF;
    }
    if (std::fflush(stream) != 0) {
        return errno;
    }
    return ::ftruncate(::fileno(stream), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int FileSystem::createExclusive(const std::string& path, const std::string& content) {
    std::string native = nativePath(path);
    int fd = openDescriptor(native, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        return errno;
    }
    Descriptor file(fd);
    int error = lockBriefly(fd);
    if (error == 0) {
        error = writeAll(fd, content.data(), content.size());
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(native.c_str());
    }
    return error;
}

int FileSystem::removeIfAccepted(const std::string& path, const RemovalCheck& accept) {
    std::string native = nativePath(path);
    int fd = openDescriptor(native, O_RDONLY);
    if (fd < 0) {
        return errno;
    }
    Descriptor file(fd);
    int error = lockBriefly(fd);
    if (error != 0) {
        return error;
    }
    // Another remover may have taken the file away (and a writer made a new one)
    // between our open and our lock: then this is no longer the file at the path.
    struct stat opened;
    struct stat current;
    if (::fstat(fd, &opened) != 0) {
        return errno;
    }
    if (::stat(native.c_str(), &current) != 0) {
        return errno;
    }
    if (opened.st_dev != current.st_dev || opened.st_ino != current.st_ino) {
        return EWOULDBLOCK;
    }
    std::string content;
    error = readAll(fd, content);
    if (error != 0) {
        return error;
    }
    if (!accept(content, static_cast<std::int64_t>(opened.st_mtime))) {
        return ECANCELED;
    }
    return ::unlink(native.c_str()) == 0 ? 0 : errno;
}

int FileSystem::readFile(const std::string& path, std::string& content) {
    int fd = openDescriptor(nativePath(path), O_RDONLY);
    if (fd < 0) {
        return errno;
    }
    Descriptor file(fd);
    return readAll(fd, content);
}

int FileSystem::readDescriptor(int fd, std::string& content, std::size_t maxSize) {
    return readAll(fd, content, maxSize);
}

void FileSystem::closeDescriptor(int fd) {
    ::close(fd);
}

int FileSystem::writeFileAtomic(const std::string& path, const std::string& content) {
    std::string native = nativePath(path);
    struct stat info;
    mode_t mode = ::stat(native.c_str(), &info) == 0 ? (info.st_mode & 07777) : creationMode();
    return replaceThroughTemp(
        native, mode, [&content](int fd) { return writeAll(fd, content.data(), content.size()); });
}

std::string FileSystem::tempName(const std::string& prefix) {
    const char* variable = std::getenv("TMPDIR");
    return tempNameIn(variable != nullptr && *variable != '\0' ? variable : "/tmp", prefix);
}

std::string FileSystem::tempNameIn(std::string directory, const std::string& prefix) {
    if (directory.empty() || directory.back() != '/') {
        directory += '/';
    }
    std::string name;
    for (unsigned attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        name = directory + prefix + randomToken(10);
        struct stat info;
        if (::lstat(name.c_str(), &info) != 0 && errno == ENOENT) {
            return name;
        }
    }
    return name;
}

std::string FileSystem::randomToken(std::size_t count) {
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const unsigned letters = sizeof alphabet - 1;
    // Bytes at or above the last whole multiple of the alphabet are skipped, so
    // every character is equally likely.
    const unsigned limit = 256 - 256 % letters;
    std::string token;
    unsigned char bytes[32];
    while (token.size() < count) {
        randomBytes(bytes, sizeof bytes);
        for (unsigned char byte : bytes) {
            if (byte < limit && token.size() < count) {
                token += alphabet[byte % letters];
            }
        }
    }
    return token;
}

void FileSystem::randomBytes(unsigned char* buffer, std::size_t count) {
    if (randomSource()) {
        randomSource()(buffer, count);
        return;
    }
    if (systemRandom(buffer, count) || deviceRandom(buffer, count)) {
        return;
    }
    mixedRandom(buffer, count);
}

int FileSystem::processId() {
    return static_cast<int>(::getpid());
}

void FileSystem::sleep(unsigned milliseconds) {
    if (sleeper()) {
        sleeper()(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t FileSystem::steadyMilliseconds() {
    if (steadyClock()) {
        return steadyClock()();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FileSystem::SteadyClock FileSystem::setSteadyClock(SteadyClock replacement) {
    SteadyClock previous = steadyClock();
    steadyClock() = std::move(replacement);
    return previous;
}

FileSystem::Sleeper FileSystem::setSleeper(Sleeper replacement) {
    Sleeper previous = sleeper();
    sleeper() = std::move(replacement);
    return previous;
}

FileSystem::RandomSource FileSystem::setRandomSource(RandomSource replacement) {
    RandomSource previous = randomSource();
    randomSource() = std::move(replacement);
    return previous;
}

namespace {

// The final target of path: links followed; path itself when nothing is there yet.
int finalTarget(const std::string& path, std::string& target) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved != nullptr) {
        target = resolved;
        std::free(resolved);
        return 0;
    }
    const int error = errno;
    struct stat info;
    if (error == ENOENT && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        target = path;
        return 0;
    }
    return error;
}

} // namespace

int FileSystem::replaceFile(const std::string& path, const std::string& content,
                            std::string& temporary, bool& renameFailed) {
    renameFailed = false;
    const std::string native = nativePath(path);
    std::string target;
    const int error = finalTarget(native, target);
    // A failure names the temporary the path itself would have had.
    temporary = (error != 0 ? native : target) + ".tmp";
    if (error != 0) {
        return error;
    }
    struct stat info;
    const bool existing = ::stat(target.c_str(), &info) == 0;
    const mode_t mode = existing ? (info.st_mode & 07777) : creationMode();
    return replaceThroughTemp(
        target, temporary, mode,
        [&](int out) {
            int written = writeAll(out, content.data(), content.size());
            // Ownership before the mode: changing it clears the set-user and set-group bits.
            if (written == 0 && existing && ::fchown(out, info.st_uid, info.st_gid) != 0) {
                written = errno;
            }
            return written;
        },
        renameFailed);
}

} // namespace VeltraPlatform
