#pragma once

#include "shared/library/common/TimeSpan.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Veltra {

class LockFile;

// An abstract file opened with a word of access flags. Writers work through the
// "<name>.tmp" companion unless ACCESS_UNSAFE is given, and are guarded by the
// "<name>.lock" lock file unless ACCESS_NOLOCK is given. Every failure is a
// FileException carrying the file name.
class FileBase {
public:
    static constexpr unsigned short ACCESS_READ = 0x01;
    static constexpr unsigned short ACCESS_WRITE = 0x02;
    static constexpr unsigned short ACCESS_TRUNCATE = 0x04;
    // Only checked for its combination with the others in a plain file.
    static constexpr unsigned short ACCESS_CREATE = 0x08;
    static constexpr unsigned short ACCESS_APPEND = 0x10;
    // Write the file itself, without a companion.
    static constexpr unsigned short ACCESS_UNSAFE = 0x20;
    static constexpr unsigned short ACCESS_NOLOCK = 0x40;

    static constexpr int SEEK_FROM_START = 0;
    static constexpr int SEEK_FROM_CURRENT = 1;
    static constexpr int SEEK_FROM_END = 2;

    explicit FileBase(const std::string& name);
    virtual ~FileBase();
    FileBase(const FileBase&) = delete;
    FileBase& operator=(const FileBase&) = delete;

    virtual void open(unsigned short access) = 0;
    // Commits what was written and closes.
    virtual void close() = 0;
    // Closes and throws away what was written.
    virtual void abort() = 0;
    // Replaces text with up to count bytes; returns how many were read.
    virtual std::int64_t read(std::string& text, std::int64_t count) = 0;
    virtual std::int64_t read(char* buffer, std::int64_t count) = 0;
    // True when every byte was written.
    virtual bool write(const std::string& text) = 0;
    virtual std::int64_t write(const char* buffer, std::int64_t count) = 0;
    virtual void readLine(std::string& line) = 0;
    virtual bool writeLine(const std::string& line) = 0;
    virtual void flush() = 0;
    virtual void seek(std::int64_t offset, int origin) = 0;
    virtual std::int64_t tell();
    virtual bool isEof();
    // True when every character is printable (32 and above, bytes 0x80 and above
    // included), tab, line feed or carriage return; otherwise throws code 27.
    virtual bool checkText(const std::string& text) const;

    // Why the last write or close failed, where the file keeps it; else empty.
    virtual std::string getErrorText() const { return std::string(); }

    const std::string& getName() const { return name_; }
    // The size of the named file; 0 when it is missing.
    std::int64_t getSize() const;
    bool isClosed() const { return closed_; }
    unsigned short getAccess() const { return access_; }
    const TimeSpan& getLockSpan() const { return lockSpan_; }
    void setLockSpan(const TimeSpan& span) { lockSpan_ = span; }

protected:
    // "<name>.tmp".
    std::string companionName() const;
    // Makes the lock object and takes "<name>.lock" for the lock span. A foreign
    // lock that has not expired throws FL_IS_LOCKED, an expired one is removed;
    // failing to take the lock throws FL_CANNOT_LOCK.
    void acquireLock(bool holdTarget);
    // Releases and drops the lock object; true when none was held.
    bool releaseLock() noexcept;
    // The state every operation needs: FL_IS_CLOSED, FL_CANNOT_READ, FL_CANNOT_WRITE.
    void checkOpen() const;
    void checkReading() const;
    void checkWriting() const;

    std::string name_;
    bool companionInUse_ = false;
    unsigned short access_ = 0;
    std::int64_t position_ = 0;
    bool eof_ = false;
    bool closed_ = true;
    std::unique_ptr<LockFile> lockFile_;
    TimeSpan lockSpan_{30};
};

} // namespace Veltra
