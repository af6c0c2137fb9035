#pragma once

#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/BasicFile.h"
#include "shared/library/common/FileBase.h"

#include <cstdint>
#include <string>

namespace Veltra {

// A plain file on stdio. Writers work through "<name>.tmp" (moved over the file by
// close) and hold "<name>.lock" while open, as FileBase describes.
class FilePlain : public FileBase {
public:
    // Attempts and wait of the commit that moves the companion over the file.
    static constexpr int COMMIT_ATTEMPTS = 10;
    static constexpr unsigned COMMIT_WAIT_MILLISECONDS = 2000;

    explicit FilePlain(const std::string& name);
    // An open file is aborted: the target is left as it was. Never throws.
    ~FilePlain() override;

    void open(unsigned short access) override;
    void close() override;
    void abort() override;
    std::int64_t read(std::string& text, std::int64_t count) override;
    std::int64_t read(char* buffer, std::int64_t count) override;
    bool write(const std::string& text) override;
    std::int64_t write(const char* buffer, std::int64_t count) override;
    void readLine(std::string& line) override;
    bool writeLine(const std::string& line) override;
    void flush() override;
    void seek(std::int64_t offset, int origin) override;
    std::int64_t tell() override;
    bool isEof() override;

private:
    void checkAccess(unsigned short access) const;
    static int basicMode(unsigned short access);
    void prepareCompanion(bool targetExists);
    void openWorkFile(unsigned short access, const std::string& workName);
    void commitCompanion();
    bool companionIsOurs() const;
    // Closes without committing and removes what this object made: its companion and
    // a file it created in place. Releases the lock; false when that fails.
    bool discardWork() noexcept;
    [[noreturn]] void throwWriteError() const;
    [[noreturn]] void fail(int code, const std::string& message, int line) const;

    BasicFile file_;
    VeltraPlatform::FileSystem::Identity companionIdentity_;
    bool createdTarget_ = false;
};

} // namespace Veltra
