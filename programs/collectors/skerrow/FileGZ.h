#pragma once

#include "shared/library/common/FileBase.h"

#include <cstdint>
#include <string>

struct gzFile_s;

namespace Veltra {

// A gzip-compressed file read or written through zlib as plain uncompressed data.
// Writers work through "<name>.tmp" unless ACCESS_UNSAFE is given and hold
// "<name>.lock" unless ACCESS_NOLOCK is given. Every failure is a FileException.
class FileGZ : public FileBase {
public:
    // With ACCESS_WRITE: the old uncompressed content stays at the start of the file,
    // carried over through a copy named "<file>.orig.copy".
    static constexpr unsigned short ACCESS_KEEP_CONTENT = ACCESS_APPEND;
    // Attempts and wait of the commit that moves the companion over the file.
    static constexpr int COMMIT_ATTEMPTS = 10;
    static constexpr unsigned COMMIT_WAIT_MILLISECONDS = 2000;
    // Piece size of the carry-over copy.
    static constexpr std::int64_t COPY_PIECE = 1024;

    explicit FileGZ(const std::string& name);
    // An open file is closed (committed); nothing is thrown.
    ~FileGZ() override;

    void open(unsigned short access) override;
    void close() override;
    void abort() override;
    std::int64_t read(std::string& text, std::int64_t count) override;
    std::int64_t read(char* buffer, std::int64_t count) override;
    bool write(const std::string& text) override;
    std::int64_t write(const char* buffer, std::int64_t count) override;
    void readLine(std::string& line) override;
    bool writeLine(const std::string& line) override;
    // Does nothing: zlib keeps its own buffer until close.
    void flush() override;
    // Reading: anywhere within the uncompressed size. Writing: only the current position.
    void seek(std::int64_t offset, int origin) override;
    std::int64_t tell() override;
    bool isEof() override;

    // zlib's text for the last failure; empty when there was none.
    std::string getErrorText() const override { return errorText_; }
    // Uncompressed size: for a reader from the gzip trailer (-1 when unknown), for a
    // writer what was written so far.
    std::int64_t getUncompressedSize() const { return size_; }

private:
    void checkAccess(unsigned short access) const;
    void openForReading();
    void openForWriting(unsigned short access);
    int openWorkFile(int& old);
    int createWorkFile(int old);
    int truncateOld(int old);
    void prepareCompanion(unsigned short access);
    std::string setAsideOldContent(int old);
    void restoreOldContent(const std::string& originalCopy, int old);
    void carryOver(const std::string& originalCopy, int old);
    void commitCompanion();
    std::int64_t trailerSize(int fd) const;
    // Closes zlib, removes the companion (and, with removeCreated, a file this open
    // made) and releases the lock; false when the lock could not be released.
    bool discardWork(bool removeCreated) noexcept;
    bool closeHandle() noexcept;
    std::int64_t readSome(char* buffer, std::int64_t count);
    void noteZlibError();
    [[noreturn]] void fail(int code, const std::string& message, int line) const;

    gzFile_s* handle_ = nullptr;
    std::string errorText_;
    std::string workPath_;
    bool usable_;
    bool createdByOpen_ = false;
    std::int64_t size_ = -1;
};

} // namespace Veltra
