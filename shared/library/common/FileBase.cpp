/*
 * Holds what concrete files share: name, access and position state, the checks made before an
 * operation, and the writer's lock. A null lockFile_ stands for no lock, so acquireLock resets it
 * on each failure after creating it, and releaseLock can be called repeatedly.
 */
#include "FileBase.h"

#include "FileException.h"
#include "FileOps.h"
#include "LockFile.h"

#include <new>

namespace Veltra {

namespace {

// Code of a text that a text file must not hold; the code table has no row for it.
const int CODE_BAD_TEXT = 27;

} // namespace

FileBase::FileBase(const std::string& name) : name_(name) {}

FileBase::~FileBase() {
    releaseLock();
}

std::int64_t FileBase::tell() {
    return position_;
}

bool FileBase::isEof() {
    return eof_;
}

bool FileBase::checkText(const std::string& text) const {
    for (char ch : text) {
        // Without the cast, bytes from 0x80 on could be negative and count as control characters.
        unsigned char byte = static_cast<unsigned char>(ch);
        if (byte < 32 && ch != '\t' && ch != '\n' && ch != '\r') {
            throw FileException(CODE_BAD_TEXT, name_, __FILE__, __LINE__);
        }
    }
    return true;
}

std::int64_t FileBase::getSize() const {
    FileInfo info;
    // Asks by name, so data still in the companion is not counted.
    return FileOps::getFileInfo(name_, info) ? info.size : 0;
}

std::string FileBase::companionName() const {
    return name_ + ".tmp";
}

void FileBase::acquireLock(bool holdTarget) {
    try {
        lockFile_.reset(new LockFile(name_));
    } catch (const std::bad_alloc&) {
        throw FileException(FileException::FL_MEM, name_, __FILE__, __LINE__);
    }
    // release() is tried on a lock that is already there; only when it fails is the file reported
    // as locked.
    if (lockFile_->isLocked() && !lockFile_->release()) {
        lockFile_.reset();
        throw FileException(FileException::FL_IS_LOCKED, name_, __FILE__, __LINE__);
    }
    if (!lockFile_->lock(lockSpan_, holdTarget)) {
        // A writer that made the lock file between our look and our take holds the
        // file; anything else is a failure to lock.
        const int code = lockFile_->isTakenByOther() ? FileException::FL_IS_LOCKED
                                                     : FileException::FL_CANNOT_LOCK;
        lockFile_.reset();
        throw FileException(code, name_, __FILE__, __LINE__);
    }
}

bool FileBase::releaseLock() noexcept {
    if (!lockFile_) {
        return true;
    }
    // The destructor calls this, so an exception must not escape; it counts as a failed release.
    // The lock object is dropped either way.
    bool released = false;
    try {
        released = lockFile_->release();
    } catch (...) {
        released = false;
    }
    lockFile_.reset();
    return released;
}

void FileBase::checkOpen() const {
    if (closed_) {
        throw FileException(FileException::FL_IS_CLOSED, name_, __FILE__, __LINE__);
    }
}

void FileBase::checkReading() const {
    if ((access_ & ACCESS_READ) == 0) {
        throw FileException(FileException::FL_CANNOT_READ, name_, __FILE__, __LINE__);
    }
}

void FileBase::checkWriting() const {
    if ((access_ & ACCESS_WRITE) == 0) {
        throw FileException(FileException::FL_CANNOT_WRITE, name_, __FILE__, __LINE__);
    }
}

} // namespace Veltra
