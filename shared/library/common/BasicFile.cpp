/*
 * Wraps a stdio stream and keeps a read buffer of its own in front of it, so the stream usually
 * stands further on than the reader. Reads drain that buffer and refill it through fillBuffer(),
 * while writes pass through prepareWrite(), which first moves the stream back to where the reader
 * stopped. The flag lastWasWrite_ records which direction was used last, because C requires a
 * repositioning between reading and writing on an update stream. The size is cached and becomes
 * unknown again after a write or a truncate.
 */
#include "BasicFile.h"

#include "libraries/platform/source/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Veltra {

using VeltraPlatform::FileSystem;

namespace {

// Indexed by the MODE_ constants, so the order must match theirs; the empty entry stands for
// MODE_NONE, which open() handles before the lookup.
const char* const MODE_TEXT[] = {"", "rb", "wb", "ab", "r+b", "w+b", "a+b"};

// Another writer appends one block at a time, so a few seconds is plenty.
const unsigned LOCK_ATTEMPTS = 50;
// With 50 attempts this gives about 5 seconds in all.
const unsigned LOCK_WAIT_MILLISECONDS = 100;

// Reading into a string grows it by at most this much at a time, so a huge count does not allocate
// its full size up front.
const std::size_t STRING_CHUNK = 65536;

} // namespace

BasicFile::~BasicFile() {
    // A failure of this fclose is lost; a caller that must know whether the last buffered bytes
    // were written calls close() itself.
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool BasicFile::open(const std::string& path, int mode) {
    if (file_ != nullptr) {
        state_ = STATE_ALREADY_OPEN;
        return false;
    }
    if (mode == MODE_NONE) {
        return true;
    }
    // This check also keeps the index into MODE_TEXT within its bounds.
    if (mode < MODE_READ || mode > MODE_APPEND_UPDATE) {
        state_ = STATE_BAD_MODE;
        return false;
    }
    int error = 0;
    file_ = FileSystem::openStream(path, MODE_TEXT[mode], error);
    if (file_ == nullptr) {
        fail(STATE_CANNOT_OPEN, error);
        return false;
    }
    path_ = path;
    mode_ = mode;
    fill_ = 0;
    index_ = 0;
    size_ = -1;
    readFailed_ = false;
    lastWasWrite_ = false;
    errorNumber_ = 0;
    state_ = STATE_OK;
    // A file that cannot be measured still counts as opened: size_ stays -1 and the state becomes
    // STATE_NO_SIZE.
    if (canRead()) {
        measureSize();
    }
    return true;
}

bool BasicFile::close() {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return false;
    }
    bool closed = std::fclose(file_) == 0;
    if (!closed) {
        errorNumber_ = errno;
    }
    // The stream is gone after fclose even when it reports an error, so the pointer is cleared in
    // both cases and never closed twice.
    file_ = nullptr;
    fill_ = 0;
    index_ = 0;
    state_ = STATE_CLOSED;
    return closed;
}

std::int64_t BasicFile::read(std::string& text, std::int64_t count) {
    text.clear();
    std::string chunk;
    while (count > 0) {
        chunk.resize(static_cast<std::size_t>(std::min<std::int64_t>(count, STRING_CHUNK)));
        std::int64_t got = read(&chunk[0], static_cast<std::int64_t>(chunk.size()));
        text.append(chunk, 0, static_cast<std::size_t>(got));
        // A short read means the end of the file or an error, so the loop stops. A count of 100000
        // asks for 65536 bytes and then for 34464.
        if (got < static_cast<std::int64_t>(chunk.size())) {
            break;
        }
        count -= got;
    }
    return static_cast<std::int64_t>(text.size());
}

std::int64_t BasicFile::read(char* buffer, std::int64_t count) {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return 0;
    }
    if (!canRead()) {
        state_ = STATE_NOT_READING;
        return 0;
    }
    std::int64_t done = 0;
    while (done < count) {
        // When no more bytes come, the count so far is returned; hasReadError() tells an error
        // from the end of the file.
        if (index_ == fill_ && !fillBuffer()) {
            break;
        }
        std::size_t take = static_cast<std::size_t>(
            std::min<std::int64_t>(count - done, static_cast<std::int64_t>(fill_ - index_)));
        std::memcpy(buffer + done, buffer_ + index_, take);
        index_ += take;
        done += static_cast<std::int64_t>(take);
    }
    return done;
}

bool BasicFile::readLine(std::string& line) {
    line.clear();
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return false;
    }
    if (!canRead()) {
        state_ = STATE_NOT_READING;
        return false;
    }
    bool consumed = false;
    for (;;) {
        if (index_ == fill_ && !fillBuffer()) {
            break;
        }
        const char* start = buffer_ + index_;
        const char* end = buffer_ + fill_;
        const char* feed = static_cast<const char*>(std::memchr(start, '\n', end - start));
        const char* stop = feed != nullptr ? feed : end;
        for (const char* ch = start; ch != stop; ++ch) {
            if (*ch != '\r') {
                line += *ch;
            }
        }
        // Set even if only carriage returns were dropped, so a last line without a line feed still
        // counts. For "a\nb" the calls give "a", "b" and then false.
        consumed = true;
        index_ = static_cast<std::size_t>(stop - buffer_);
        if (feed != nullptr) {
            ++index_;
            return true;
        }
    }
    // The part of a line read before an error is discarded, so it cannot pass for a whole line.
    if (readFailed_) {
        line.clear();
        return false;
    }
    return consumed;
}

bool BasicFile::write(const std::string& text) {
    return write(text.data(), text.size());
}

bool BasicFile::write(const char* buffer, std::size_t count) {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return false;
    }
    if (!prepareWrite()) {
        return false;
    }
    // Forgotten before the write, because a failed write may also have changed the file's length.
    size_ = -1;
    if (std::fwrite(buffer, 1, count, file_) != count) {
        fail(STATE_WRITE_ERROR, errno);
        return false;
    }
    return true;
}

bool BasicFile::writeLine(const std::string& line) {
    return write(line + "\n");
}

bool BasicFile::flush() {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return false;
    }
    if (std::fflush(file_) != 0) {
        fail(STATE_WRITE_ERROR, errno);
        return false;
    }
    return true;
}

bool BasicFile::sync() {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return false;
    }
    int error = FileSystem::syncStream(file_);
    if (error != 0) {
        fail(STATE_WRITE_ERROR, error);
        return false;
    }
    return true;
}

bool BasicFile::seek(std::int64_t offset, int origin) {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return false;
    }
    if (origin < 0 || origin > 2) {
        state_ = STATE_BAD_ORIGIN;
        return false;
    }
    // The caller's offset counts from the reader, not from the stream. With 1024 bytes buffered
    // and 10 consumed, seek(5, 1) moves the stream by 5 - 1014 = -1009, from 1024 to 15.
    if (origin == 1) {
        offset -= static_cast<std::int64_t>(fill_ - index_);
    }
    fill_ = 0;
    index_ = 0;
    lastWasWrite_ = false;
    int error = FileSystem::seekStream(file_, offset, origin);
    if (error != 0) {
        errorNumber_ = error;
        return false;
    }
    // Only a successful seek lifts the read error.
    readFailed_ = false;
    return true;
}

std::int64_t BasicFile::tell() {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return -1;
    }
    std::int64_t raw = FileSystem::tellStream(file_);
    if (raw < 0) {
        errorNumber_ = errno;
        return -1;
    }
    return raw - static_cast<std::int64_t>(fill_ - index_);
}

bool BasicFile::measureSize() {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return false;
    }
    // Goes to the end and back to the same stream position. The read buffer is left alone, so its
    // unread bytes still match the stream afterwards.
    std::int64_t position = FileSystem::tellStream(file_);
    int error = position < 0 ? errno : FileSystem::seekStream(file_, 0, 2);
    std::int64_t end = error == 0 ? FileSystem::tellStream(file_) : -1;
    if (error == 0 && end < 0) {
        error = errno;
    }
    if (error == 0) {
        error = FileSystem::seekStream(file_, position, 0);
    }
    if (error != 0) {
        fail(STATE_NO_SIZE, error);
        size_ = -1;
        return false;
    }
    // The seeks above already did the repositioning that a read after a write needs.
    lastWasWrite_ = false;
    size_ = end;
    return true;
}

std::int64_t BasicFile::getSize() {
    if (size_ < 0) {
        measureSize();
    }
    return size_;
}

bool BasicFile::isEof() {
    if (file_ == nullptr || !canRead() || readFailed_) {
        return true;
    }
    // Unread bytes settle the answer without asking the stream.
    if (index_ < fill_) {
        return false;
    }
    // A size that cannot be measured counts as the end, so that read loops stop.
    if (size_ < 0 && !measureSize()) {
        return true;
    }
    return tell() >= size_;
}

bool BasicFile::lockExclusive() {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return false;
    }
    int error = FileSystem::lockStream(file_, LOCK_ATTEMPTS, LOCK_WAIT_MILLISECONDS);
    if (error != 0) {
        errorNumber_ = error;
        return false;
    }
    return true;
}

bool BasicFile::truncate(std::int64_t size) {
    if (file_ == nullptr) {
        state_ = STATE_NOT_OPEN;
        return false;
    }
    // Bytes read ahead may lie beyond the new end, so they are dropped.
    fill_ = 0;
    index_ = 0;
    size_ = -1;
    int error = FileSystem::truncateStream(file_, size);
    if (error != 0) {
        fail(STATE_WRITE_ERROR, error);
        return false;
    }
    return true;
}

bool BasicFile::canRead() const {
    return mode_ == MODE_READ || mode_ == MODE_READ_UPDATE || mode_ == MODE_WRITE_UPDATE ||
           mode_ == MODE_APPEND_UPDATE;
}

bool BasicFile::fillBuffer() {
    index_ = 0;
    fill_ = 0;
    if (readFailed_) {
        return false;
    }
    // An update stream must be positioned between a write and a read.
    if (lastWasWrite_) {
        // A seek by 0 from the current position changes nothing but satisfies the rule for
        // switching to reading.
        int error = FileSystem::seekStream(file_, 0, 1);
        if (error != 0) {
            fail(STATE_READ_ERROR, error);
            readFailed_ = true;
            return false;
        }
    }
    lastWasWrite_ = false;
    fill_ = std::fread(buffer_, 1, BUFFER_SIZE, file_);
    // Bytes that arrived before an error are handed out first; only an empty result with the error
    // flag set counts as a failure.
    if (fill_ == 0 && std::ferror(file_) != 0) {
        fail(STATE_READ_ERROR, errno);
        readFailed_ = true;
        return false;
    }
    return fill_ > 0;
}

bool BasicFile::prepareWrite() {
    // A write-only stream has nothing read ahead and may not be seekable (a pipe).
    if (lastWasWrite_ || !canRead()) {
        // Consecutive writes need no seek between them.
        lastWasWrite_ = true;
        return true;
    }
    // Bytes read ahead into our buffer were not consumed: step the stream back to
    // the logical position so the write lands where the reader stopped.
    std::int64_t unread = static_cast<std::int64_t>(fill_ - index_);
    fill_ = 0;
    index_ = 0;
    // With 1024 bytes buffered and 10 consumed this steps back 1014. It also runs when nothing is
    // unread, since the switch from reading to writing needs a seek.
    int error = FileSystem::seekStream(file_, -unread, 1);
    if (error != 0) {
        fail(STATE_WRITE_ERROR, error);
        return false;
    }
    lastWasWrite_ = true;
    return true;
}

void BasicFile::fail(int state, int errorNumber) {
    state_ = state;
    errorNumber_ = errorNumber;
}

} // namespace Veltra
