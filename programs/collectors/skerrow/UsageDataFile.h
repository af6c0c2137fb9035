#pragma once

#include "libraries/platform/source/AppendFile.h"

#include <string>

namespace Veltra {

class DateTime;

// One usage data file: its name, and appending one whole block to it. The file
// is opened and locked before the block is built, so "new file" is decided
// under the lock, and two pollers writing one file never interleave their
// blocks or both write a header.
class UsageDataFile {
public:
    // Attempts and wait for the lock: another poller holds it only for one write.
    static constexpr unsigned LOCK_ATTEMPTS = 100;
    static constexpr unsigned LOCK_WAIT_MILLISECONDS = 100;

    // workingDir (with its trailing separator) + prefix-product-source-YYYYMMDDTHH.suffix,
    // the date and hour of start in the process-wide zone. Every '/' and '\' of the
    // product name becomes '_', so a product name never reaches into other directories.
    static std::string makeName(const std::string& workingDir, const std::string& prefix,
                                const std::string& productName, const std::string& sourceName,
                                const DateTime& start, const std::string& suffix);

    explicit UsageDataFile(const std::string& path);
    ~UsageDataFile();
    UsageDataFile(const UsageDataFile&) = delete;
    UsageDataFile& operator=(const UsageDataFile&) = delete;

    // Opens the file for appending (creating it) and takes the exclusive lock.
    bool open();
    // Under the lock: true when the file holds nothing yet.
    bool isNew() const { return isNew_; }
    // Writes the block at the end in one go; false (the file as it was) on failure.
    bool append(const std::string& block);
    // Closes and unlocks; false when closing reported an error.
    bool close();

    const std::string& getPath() const { return path_; }
    // The reason of the last failure; empty when there was none.
    const std::string& getErrorText() const { return errorText_; }

private:
    bool fail(const char* what, int error);

    std::string path_;
    VeltraPlatform::AppendFile file_;
    bool isNew_ = false;
    std::string errorText_;
};

} // namespace Veltra
