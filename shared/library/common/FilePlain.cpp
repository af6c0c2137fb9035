#include "FilePlain.h"

#include "FileException.h"
#include "FileOps.h"

#include <string>

namespace Veltra {

using VeltraPlatform::FileSystem;

FilePlain::FilePlain(const std::string& name) : FileBase(name) {}

FilePlain::~FilePlain() {
    discardWork();
}

void FilePlain::open(unsigned short access) {
    try {
        if (!closed_) {
            fail(FileException::FL_IS_OPEN, name_, __LINE__);
        }
        checkAccess(access);
        bool reading = (access & ACCESS_READ) != 0;
        bool writing = (access & ACCESS_WRITE) != 0;
        if (reading && !writing && !FileSystem::exists(name_)) {
            fail(FileException::FL_EXISTS_NOT, name_ + "-->File does not exist.", __LINE__);
        }
        bool useCompanion = writing && (access & ACCESS_UNSAFE) == 0;
        companionInUse_ = false;
        createdTarget_ = false;
        // The lock comes first, so no second writer touches the companion meanwhile.
        if (writing && (access & ACCESS_NOLOCK) == 0) {
            acquireLock(useCompanion);
        }
        bool targetExisted = FileSystem::exists(name_);
        if (useCompanion) {
            prepareCompanion(targetExisted);
        }
        openWorkFile(access, useCompanion ? companionName() : name_);
        // Only a locked writer owns a file it made in place; without a lock (log
        // files) what was written stays.
        createdTarget_ = lockFile_ && !useCompanion && !targetExisted;
    } catch (FileException& error) {
        error.addTrace(__FILE__, __LINE__);
        throw;
    }
}

void FilePlain::close() {
    if (closed_) {
        return;
    }
    bool writing = (access_ & ACCESS_WRITE) != 0;
    if (writing && !file_.sync()) {
        // What was written may not have reached the disk: never commit it.
        discardWork();
        fail(FileException::FL_CANNOT_CLOSE, name_, __LINE__);
    }
    // The companion moves while its stream is still open: the open stream keeps its
    // inode from being reused, so a companion that another writer made meanwhile can
    // never pass for ours. Its content is on the disk already.
    bool committed = companionInUse_;
    if (committed) {
        commitCompanion();
    }
    bool closedCleanly = file_.close();
    closed_ = true;
    if (writing && !closedCleanly && !committed) {
        discardWork();
        fail(FileException::FL_CANNOT_CLOSE, name_, __LINE__);
    }
    createdTarget_ = false;
    if (!releaseLock()) {
        fail(FileException::FL_CANNOT_UNLOCK, name_, __LINE__);
    }
}

void FilePlain::abort() {
    if (closed_) {
        return;
    }
    if (!discardWork()) {
        fail(FileException::FL_CANNOT_UNLOCK, name_, __LINE__);
    }
}

std::int64_t FilePlain::read(std::string& text, std::int64_t count) {
    checkOpen();
    checkReading();
    std::int64_t got = file_.read(text, count);
    if (file_.hasReadError()) {
        fail(FileException::FL_READ, name_, __LINE__);
    }
    return got;
}

std::int64_t FilePlain::read(char* buffer, std::int64_t count) {
    checkOpen();
    checkReading();
    std::int64_t got = file_.read(buffer, count);
    if (file_.hasReadError()) {
        fail(FileException::FL_READ, name_, __LINE__);
    }
    if (got == 0 && count > 0) {
        fail(FileException::FL_EOF, name_, __LINE__);
    }
    return got;
}

bool FilePlain::write(const std::string& text) {
    return write(text.data(), static_cast<std::int64_t>(text.size())) ==
           static_cast<std::int64_t>(text.size());
}

std::int64_t FilePlain::write(const char* buffer, std::int64_t count) {
    checkOpen();
    checkWriting();
    if (count <= 0) {
        return 0;
    }
    if (!file_.write(buffer, static_cast<std::size_t>(count))) {
        throwWriteError();
    }
    return count;
}

void FilePlain::readLine(std::string& line) {
    checkOpen();
    checkReading();
    if (file_.isEof() && !file_.hasReadError()) {
        fail(FileException::FL_EOF, name_, __LINE__);
    }
    if (!file_.readLine(line)) {
        fail(file_.hasReadError() ? FileException::FL_READ : FileException::FL_EOF, name_,
             __LINE__);
    }
}

bool FilePlain::writeLine(const std::string& line) {
    return write(line + "\n");
}

void FilePlain::flush() {
    checkOpen();
    checkWriting();
    if (!file_.flush()) {
        fail(FileException::FL_FLUSH, name_, __LINE__);
    }
}

void FilePlain::seek(std::int64_t offset, int origin) {
    checkOpen();
    if (!file_.seek(offset, origin)) {
        fail(FileException::FL_POSITION, name_, __LINE__);
    }
}

std::int64_t FilePlain::tell() {
    return closed_ ? position_ : file_.tell();
}

bool FilePlain::isEof() {
    return file_.isEof();
}

void FilePlain::checkAccess(unsigned short access) const {
    bool reading = (access & ACCESS_READ) != 0;
    bool writing = (access & ACCESS_WRITE) != 0;
    bool readOnly = reading && !writing;
    bool truncate = (access & ACCESS_TRUNCATE) != 0;
    bool append = (access & ACCESS_APPEND) != 0;
    if ((readOnly && (truncate || append || (access & ACCESS_CREATE) != 0)) ||
        (truncate && append) || (!reading && !writing)) {
        fail(FileException::FL_ACCESS_COMB, name_, __LINE__);
    }
}

int FilePlain::basicMode(unsigned short access) {
    bool reading = (access & ACCESS_READ) != 0;
    bool writing = (access & ACCESS_WRITE) != 0;
    bool append = (access & ACCESS_APPEND) != 0;
    if (reading && writing) {
        if (append) {
            return BasicFile::MODE_APPEND_UPDATE;
        }
        return (access & ACCESS_TRUNCATE) != 0 ? BasicFile::MODE_WRITE_UPDATE
                                               : BasicFile::MODE_READ_UPDATE;
    }
    if (reading) {
        return BasicFile::MODE_READ;
    }
    return append ? BasicFile::MODE_APPEND : BasicFile::MODE_WRITE;
}

void FilePlain::prepareCompanion(bool targetExists) {
    std::string companion = companionName();
    companionIdentity_ = FileSystem::Identity();
    // A fresh companion every time: a copy of the file, or none yet for a new file.
    // One left behind by a writer that died is never written into. The copy goes
    // straight into it: the lock keeps other writers away, and a writer that dies
    // while copying leaves no other file behind.
    FileSystem::removeFile(companion);
    if (targetExists) {
        if (FileSystem::copyFile(name_, companion, false) != 0) {
            releaseLock();
            fail(FileException::FL_CANNOT_COPY, name_, __LINE__);
        }
        FileSystem::identity(companion, companionIdentity_);
    }
    companionInUse_ = true;
}

void FilePlain::openWorkFile(unsigned short access, const std::string& workName) {
    if (!file_.open(workName, basicMode(access))) {
        std::string message = workName + " (#" + std::to_string(file_.getErrorNumber()) + ")";
        discardWork();
        fail(FileException::FL_CANNOT_OPEN, message, __LINE__);
    }
    if (companionInUse_) {
        FileSystem::identity(workName, companionIdentity_);
    }
    closed_ = false;
    access_ = access;
    eof_ = false;
    position_ = 0;
    if ((access & ACCESS_APPEND) != 0) {
        file_.seek(0, SEEK_FROM_END);
        position_ = file_.tell();
    }
}

void FilePlain::commitCompanion() {
    std::string companion = companionName();
    // Asked before every attempt: failing moves can outlast the lock span, and then
    // another writer may have taken the lock and put its own companion in place.
    for (int attempt = 1; attempt <= COMMIT_ATTEMPTS && companionIsOurs(); ++attempt) {
        if (FileOps::moveFile(companion, name_, true)) {
            companionInUse_ = false;
            return;
        }
        if (attempt < COMMIT_ATTEMPTS) {
            FileSystem::sleep(COMMIT_WAIT_MILLISECONDS);
        }
    }
    // Not moved, or the companion is no longer ours (our lock expired and another
    // writer took over): the file stays as it was and the caller learns it.
    discardWork();
    fail(FileException::FL_RENAME, "Failed to update the file \"" + name_ + "\"", __LINE__);
}

bool FilePlain::companionIsOurs() const {
    FileSystem::Identity current;
    return FileSystem::identity(companionName(), current) == 0 && current == companionIdentity_;
}

bool FilePlain::discardWork() noexcept {
    try {
        // Decided while our stream still keeps the companion's inode from reuse.
        bool ours = companionInUse_ && companionIsOurs();
        if (!closed_) {
            file_.close();
            closed_ = true;
        }
        if (ours) {
            FileSystem::removeFile(companionName());
        }
        if (createdTarget_) {
            FileSystem::removeFile(name_);
        }
    } catch (...) {
        // Only allocation can fail here; what is left behind is harmless.
    }
    companionInUse_ = false;
    createdTarget_ = false;
    return releaseLock();
}

void FilePlain::throwWriteError() const {
    fail(FileException::FL_WRITE,
         name_ + " - BFile error: " + std::to_string(file_.getErrorNumber()) +
             " - Access: " + std::to_string(access_),
         __LINE__);
}

void FilePlain::fail(int code, const std::string& message, int line) const {
    throw FileException(code, message, __FILE__, line);
}

} // namespace Veltra
