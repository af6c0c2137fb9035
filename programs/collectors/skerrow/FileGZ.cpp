#include "FileGZ.h"

#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/Trust.h"
#include "shared/library/common/FileException.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace Veltra {

using VeltraPlatform::FileSystem;
using VeltraPlatform::Trust;

namespace {

const char* const ORIGINAL_COPY_SUFFIX = ".orig.copy";
// The descriptors come from Trust, close-on-exec like every one of the suite. '1':
// the fastest compression: the input-data log takes whole status texts, and a
// higher level would cost each poll about twice the time for a quarter less size.
const char* const READ_MODE = "rb";
const char* const WRITE_MODE = "wb1";
// Less the process's umask, as for any new file.
const unsigned NEW_FILE_MODE = 0666;
// Bytes of the gzip trailer field that holds the uncompressed size (mod 2^32).
const std::int64_t TRAILER_SIZE_BYTES = 4;
// zlib takes at most this many bytes per call.
const std::int64_t ZLIB_CHUNK = INT_MAX;

std::size_t stripLineEnd(std::string& text) {
    std::size_t count = 0;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
        ++count;
    }
    return count;
}

} // namespace

FileGZ::FileGZ(const std::string& name) : FileBase(name), usable_(!name.empty()) {}

FileGZ::~FileGZ() {
    if (closed_) {
        return;
    }
    try {
        close();
    } catch (...) {
        // close() has cleaned up and released the lock before throwing.
    }
}

void FileGZ::open(unsigned short access) {
    errorText_.clear();
    if (!usable_) {
        fail(FileException::FL_ERROR, "Unusable gzip file without a name", __LINE__);
    }
    if (!closed_) {
        fail(FileException::FL_IS_OPEN, name_, __LINE__);
    }
    checkAccess(access);
    if ((access & ACCESS_READ) != 0) {
        openForReading();
    } else {
        // ACCESS_UNSAFE alone is a writer of the file itself.
        access = static_cast<unsigned short>(access | ACCESS_WRITE);
        openForWriting(access);
    }
    access_ = access;
}

void FileGZ::close() {
    checkOpen();
    bool writing = (access_ & ACCESS_WRITE) != 0;
    bool closedWell = closeHandle();
    if (writing && !closedWell) {
        // What was written may be incomplete: never commit it over the file.
        discardWork(false);
        fail(FileException::FL_CANNOT_CLOSE, name_ + ": " + errorText_, __LINE__);
    }
    if (companionInUse_) {
        commitCompanion();
    }
    createdByOpen_ = false;
    if (!releaseLock()) {
        fail(FileException::FL_CANNOT_UNLOCK, name_, __LINE__);
    }
}

void FileGZ::abort() {
    if (closed_) {
        return;
    }
    if (!discardWork(true)) {
        fail(FileException::FL_CANNOT_UNLOCK, name_, __LINE__);
    }
}

std::int64_t FileGZ::read(std::string& text, std::int64_t count) {
    checkOpen();
    checkReading();
    text.clear();
    if (count <= 0) {
        return 0;
    }
    try {
        text.resize(static_cast<std::size_t>(count));
    } catch (const std::exception&) {
        fail(FileException::FL_MEM, name_, __LINE__);
    }
    std::int64_t got = readSome(&text[0], count);
    text.resize(static_cast<std::size_t>(got));
    return got;
}

std::int64_t FileGZ::read(char* buffer, std::int64_t count) {
    checkOpen();
    checkReading();
    if (count <= 0) {
        return 0;
    }
    return readSome(buffer, count);
}

bool FileGZ::write(const std::string& text) {
    try {
        return write(text.data(), static_cast<std::int64_t>(text.size())) ==
               static_cast<std::int64_t>(text.size());
    } catch (FileException& error) {
        error.addTrace(__FILE__, __LINE__);
        throw;
    }
}

std::int64_t FileGZ::write(const char* buffer, std::int64_t count) {
    checkOpen();
    checkWriting();
    std::int64_t total = 0;
    while (total < count) {
        unsigned chunk = static_cast<unsigned>(std::min(count - total, ZLIB_CHUNK));
        int written = gzwrite(handle_, buffer + total, chunk);
        if (written <= 0) {
            noteZlibError();
            break;
        }
        total += written;
    }
    position_ += total;
    size_ = position_;
    return total;
}

void FileGZ::readLine(std::string& line) {
    checkOpen();
    checkReading();
    line.clear();
    bool gotAny = false;
    int c;
    while ((c = gzgetc(handle_)) != -1) {
        gotAny = true;
        ++position_;
        line += static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    if (c == -1) {
        int code = Z_OK;
        gzerror(handle_, &code);
        // Z_BUF_ERROR: the file ends inside a stream (a writer that died); what was
        // readable has been read.
        if (code != Z_OK && code != Z_BUF_ERROR) {
            noteZlibError();
            fail(FileException::FL_READ, "Unable to read from the file: " + name_, __LINE__);
        }
        eof_ = true;
    }
    if (!gotAny) {
        fail(FileException::FL_EOF, name_, __LINE__);
    }
    stripLineEnd(line);
}

bool FileGZ::writeLine(const std::string& line) {
    // A line may be a whole status text: it is not copied to add the line feed.
    return write(line) && write(std::string(1, '\n'));
}

void FileGZ::flush() {}

void FileGZ::seek(std::int64_t offset, int origin) {
    checkOpen();
    std::int64_t base = 0;
    switch (origin) {
    case SEEK_FROM_START:
        break;
    case SEEK_FROM_CURRENT:
        base = position_;
        break;
    case SEEK_FROM_END:
        if (size_ < 0) {
            fail(FileException::FL_POSITION, "FileGZ seek overflow.", __LINE__);
        }
        base = size_;
        break;
    default:
        fail(FileException::FL_POSITION, name_ + ": unknown seek origin", __LINE__);
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) {
        fail(FileException::FL_POSITION,
             offset < 0 ? "FileGZ seek underflow." : "FileGZ seek overflow.", __LINE__);
    }
    if (target < 0) {
        fail(FileException::FL_POSITION, "FileGZ seek underflow.", __LINE__);
    }
    if (size_ >= 0 && target > size_) {
        fail(FileException::FL_POSITION, "FileGZ seek overflow.", __LINE__);
    }
    if ((access_ & ACCESS_WRITE) != 0 && target < position_) {
        fail(FileException::FL_POSITION, "FileGZ negative seek for FILE_WRITE.", __LINE__);
    }
    if (gzseek(handle_, static_cast<z_off_t>(target), SEEK_SET) < 0) {
        noteZlibError();
        fail(FileException::FL_POSITION, name_ + ": " + errorText_, __LINE__);
    }
    position_ = target;
    eof_ = false;
}

std::int64_t FileGZ::tell() {
    return position_;
}

bool FileGZ::isEof() {
    if (closed_ || (access_ & ACCESS_READ) == 0 || eof_) {
        return true;
    }
    int c = gzgetc(handle_);
    if (c == -1) {
        eof_ = true;
        return true;
    }
    gzungetc(c, handle_);
    return false;
}

void FileGZ::checkAccess(unsigned short access) const {
    bool reading = (access & ACCESS_READ) != 0;
    bool writing = (access & ACCESS_WRITE) != 0;
    if (reading && writing) {
        fail(FileException::FL_ACCESS_COMB,
             "Cannot open gzip file: " + name_ + "\tfor both reading and writing.", __LINE__);
    }
    if (!reading && !writing && (access & ACCESS_UNSAFE) == 0) {
        fail(FileException::FL_ACCESS_COMB,
             "Only ACCESS_READ or ACCESS_WRITE or ACCESS_WRITE + ACCESS_UNSAFE allowed for gzip "
             "file: " +
                 name_,
             __LINE__);
    }
}

void FileGZ::openForReading() {
    int fd = -1;
    std::string reason;
    const int error = Trust::openFile(name_, Trust::Intent::Read, 0, fd, reason);
    if (error == ENOENT) {
        fail(FileException::FL_EXISTS_NOT, name_ + "-->File does not exist.", __LINE__);
    }
    if (error != 0) {
        fail(FileException::FL_CANNOT_OPEN, reason, __LINE__);
    }
    size_ = trailerSize(fd);
    workPath_ = name_;
    handle_ = gzdopen(fd, READ_MODE);
    if (handle_ == nullptr) {
        ::close(fd);
        fail(FileException::FL_CANNOT_OPEN, name_, __LINE__);
    }
    closed_ = false;
    eof_ = false;
    position_ = 0;
}

void FileGZ::openForWriting(unsigned short access) {
    bool useCompanion = (access & ACCESS_UNSAFE) == 0;
    companionInUse_ = false;
    createdByOpen_ = false;
    // The lock comes first, so no second writer touches the companion meanwhile.
    if ((access & ACCESS_NOLOCK) == 0) {
        acquireLock(useCompanion);
    }
    workPath_ = useCompanion ? companionName() : name_;
    if (useCompanion) {
        prepareCompanion(access);
    }
    int old = -1;
    int fd = openWorkFile(old);
    std::string originalCopy;
    if (old >= 0 && (access & ACCESS_KEEP_CONTENT) != 0) {
        originalCopy = setAsideOldContent(old);
        fd = createWorkFile(old);
    } else if (old >= 0) {
        fd = truncateOld(old);
        old = -1;
    }
    handle_ = gzdopen(fd, WRITE_MODE);
    if (handle_ == nullptr) {
        ::close(fd);
        restoreOldContent(originalCopy, old);
        fail(FileException::FL_CANNOT_OPEN, workPath_, __LINE__);
    }
    closed_ = false;
    eof_ = false;
    position_ = 0;
    size_ = 0;
    access_ = access;
    if (!originalCopy.empty()) {
        carryOver(originalCopy, old);
    }
}

// The work file's name may hold a link or a file that someone planted: a new file
// is made only where there was none, and an existing one is taken only when it is
// a regular file that may be written (no link followed, ours where others may
// write the directory). The descriptor of the new file is returned, or -1 with
// that of the existing one in old.
int FileGZ::openWorkFile(int& old) {
    int fd = -1;
    std::string reason;
    int error = Trust::openFile(workPath_, Trust::Intent::Create, NEW_FILE_MODE, fd, reason);
    if (error == 0) {
        createdByOpen_ = true;
        return fd;
    }
    if (error == EEXIST) {
        error = Trust::openFile(workPath_, Trust::Intent::Append, NEW_FILE_MODE, old, reason);
    }
    if (error != 0) {
        discardWork(false);
        fail(FileException::FL_CANNOT_OPEN, reason, __LINE__);
    }
    return -1;
}

// A fresh file in place of the one set aside, never readable by more users than it.
int FileGZ::createWorkFile(int old) {
    struct stat info;
    const unsigned mode = ::fstat(old, &info) == 0 ? (info.st_mode & NEW_FILE_MODE) : 0600;
    int fd = -1;
    std::string reason;
    if (Trust::openFile(workPath_, Trust::Intent::Create, mode, fd, reason) != 0) {
        restoreOldContent(workPath_ + ORIGINAL_COPY_SUFFIX, old);
        fail(FileException::FL_CANNOT_OPEN, reason, __LINE__);
    }
    createdByOpen_ = true;
    return fd;
}

int FileGZ::truncateOld(int old) {
    if (::ftruncate(old, 0) != 0) {
        const std::string reason = workPath_ + ": " + std::strerror(errno);
        ::close(old);
        discardWork(false);
        fail(FileException::FL_CANNOT_OPEN, reason, __LINE__);
    }
    return old;
}

void FileGZ::prepareCompanion(unsigned short access) {
    std::string companion = companionName();
    // A fresh companion every time: one left behind by a writer that died is never
    // written into.
    FileSystem::removeFile(companion);
    companionInUse_ = true;
    if ((access & ACCESS_KEEP_CONTENT) == 0 || !FileSystem::exists(name_)) {
        return;
    }
    // Straight into the companion, under the lock: nothing else to leave behind.
    if (FileSystem::copyFile(name_, companion, false) != 0) {
        discardWork(false);
        fail(FileException::FL_CANNOT_COPY, name_, __LINE__);
    }
}

// The old file moves aside under its own name; it must still be the file that
// was opened and checked, not whatever the name holds by then.
std::string FileGZ::setAsideOldContent(int old) {
    std::string originalCopy = workPath_ + ORIGINAL_COPY_SUFFIX;
    if (FileSystem::renameFile(workPath_, originalCopy, true) != 0) {
        ::close(old);
        discardWork(false);
        fail(FileException::FL_CANNOT_OPEN, name_ + ": cannot keep the old content", __LINE__);
    }
    struct stat opened;
    struct stat moved;
    if (::fstat(old, &opened) != 0 || ::lstat(originalCopy.c_str(), &moved) != 0 ||
        opened.st_dev != moved.st_dev || opened.st_ino != moved.st_ino) {
        restoreOldContent(originalCopy, old);
        fail(FileException::FL_CANNOT_OPEN, name_ + ": changed while it was opened", __LINE__);
    }
    return originalCopy;
}

// The old content goes back where it was, when it was set aside; nothing is lost.
void FileGZ::restoreOldContent(const std::string& originalCopy, int old) {
    if (old >= 0) {
        ::close(old);
    }
    if (!originalCopy.empty()) {
        if (createdByOpen_) {
            FileSystem::removeFile(workPath_);
        }
        FileSystem::renameFile(originalCopy, workPath_, true);
        createdByOpen_ = false;
    }
    discardWork(true);
}

// The old content is read through the descriptor that was checked when opened.
void FileGZ::carryOver(const std::string& originalCopy, int old) {
    gzFile source = gzdopen(old, READ_MODE);
    if (source == nullptr) {
        ::close(old);
    }
    char piece[COPY_PIECE];
    int got = 0;
    bool copied = source != nullptr;
    while (copied && (got = gzread(source, piece, static_cast<unsigned>(COPY_PIECE))) > 0) {
        copied = write(piece, got) == got;
    }
    if (copied && got < 0) {
        // Z_BUF_ERROR: the old file ends inside a stream (a writer that died); what
        // was readable has been carried over.
        int code = Z_OK;
        gzerror(source, &code);
        copied = code == Z_BUF_ERROR;
    }
    if (source != nullptr) {
        gzclose(source);
    }
    if (!copied) {
        closeHandle();
        closed_ = true;
        restoreOldContent(originalCopy, -1);
        fail(FileException::FL_CANNOT_COPY, originalCopy + ": the old content cannot be carried over",
             __LINE__);
    }
    FileSystem::removeFile(originalCopy);
}

void FileGZ::commitCompanion() {
    std::string companion = companionName();
    for (int attempt = 1; attempt <= COMMIT_ATTEMPTS; ++attempt) {
        if (FileSystem::renameFile(companion, name_, true) == 0) {
            companionInUse_ = false;
            return;
        }
        if (attempt < COMMIT_ATTEMPTS) {
            FileSystem::sleep(COMMIT_WAIT_MILLISECONDS);
        }
    }
    discardWork(false);
    fail(FileException::FL_RENAME, "Failed to update the file: " + name_, __LINE__);
}

std::int64_t FileGZ::trailerSize(int fd) const {
    struct stat info;
    unsigned char trailer[TRAILER_SIZE_BYTES] = {};
    if (::fstat(fd, &info) != 0 || info.st_size < TRAILER_SIZE_BYTES ||
        ::pread(fd, trailer, TRAILER_SIZE_BYTES, info.st_size - TRAILER_SIZE_BYTES) !=
            TRAILER_SIZE_BYTES) {
        return -1;
    }
    return static_cast<std::int64_t>(trailer[0]) | (static_cast<std::int64_t>(trailer[1]) << 8) |
           (static_cast<std::int64_t>(trailer[2]) << 16) |
           (static_cast<std::int64_t>(trailer[3]) << 24);
}

bool FileGZ::discardWork(bool removeCreated) noexcept {
    closeHandle();
    closed_ = true;
    if (companionInUse_) {
        FileSystem::removeFile(companionName());
    } else if (removeCreated && createdByOpen_) {
        FileSystem::removeFile(workPath_);
    }
    companionInUse_ = false;
    createdByOpen_ = false;
    return releaseLock();
}

bool FileGZ::closeHandle() noexcept {
    if (handle_ == nullptr) {
        return true;
    }
    errno = 0;
    int result = gzclose(handle_);
    handle_ = nullptr;
    closed_ = true;
    if (result == Z_ERRNO && errno != 0) {
        errorText_ = std::strerror(errno);
        return false;
    }
    if (result != Z_OK) {
        errorText_ = "gzclose failed (" + std::to_string(result) + ")";
        return false;
    }
    return true;
}

std::int64_t FileGZ::readSome(char* buffer, std::int64_t count) {
    std::int64_t total = 0;
    while (total < count) {
        unsigned chunk = static_cast<unsigned>(std::min(count - total, ZLIB_CHUNK));
        int got = gzread(handle_, buffer + total, chunk);
        if (got < 0) {
            noteZlibError();
            fail(FileException::FL_READ, "Unable to read from the file: " + name_, __LINE__);
        }
        if (got == 0) {
            eof_ = true;
            break;
        }
        total += got;
    }
    position_ += total;
    return total;
}

void FileGZ::noteZlibError() {
    int code = Z_OK;
    const char* text = handle_ != nullptr ? gzerror(handle_, &code) : nullptr;
    errorText_ = text != nullptr ? text : "";
}

void FileGZ::fail(int code, const std::string& message, int line) const {
    throw FileException(code, message, __FILE__, line);
}

} // namespace Veltra
