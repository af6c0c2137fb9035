#pragma once

#include "libraries/platform/source/AppendFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Veltra {

class DateTime;

// One usage data file: its name, and appending one whole block to it. Under the
// file's lock the writer decides "new file", cuts off an unfinished block that a
// killed writer left, and writes its own block in one go, so two pollers writing
// one file never interleave their blocks or both write a header.
class UsageDataFile {
public:
    // Pause between two attempts to take the lock.
    static constexpr unsigned LOCK_WAIT_MILLISECONDS = 100;

    // workingDir (with its trailing separator) + prefix-product-source-YYYYMMDDTHH.suffix,
    // the date and hour of start in the process-wide zone. Every '/' and '\' of the
    // product name becomes '_', so a product name never reaches into other directories.
    static std::string makeName(const std::string& workingDir, const std::string& prefix,
                                const std::string& productName, const std::string& sourceName,
                                const DateTime& start, const std::string& suffix);
    // Whether the file looks new now, before its lock is taken: missing or empty.
    // Only the look under the lock (isNew) decides.
    static bool looksNew(const std::string& path);

    explicit UsageDataFile(const std::string& path);
    ~UsageDataFile();
    UsageDataFile(const UsageDataFile&) = delete;
    UsageDataFile& operator=(const UsageDataFile&) = delete;

    // Opens the file for appending (creating it; by the trust rule, so nothing
    // another user planted is followed or waited on), waits up to
    // lockWaitMilliseconds for its exclusive lock, and cuts an unfinished last block
    // back to the end of the last whole one. Whether blocks end with a seal line is
    // the file's own: its first line "LogVersion=N" (N > 1) says so, "Type=" says
    // not. A file renamed or removed while this writer waited is let go and the
    // name opened again within the same wait. Only a tail that starts where a block
    // starts is cut; the cut bytes are appended to the file's ".torn" companion
    // first, and when they cannot be kept there, nothing is cut and open fails. A
    // file whose start or tail is not usage data is left as it is and open fails.
    bool open(unsigned lockWaitMilliseconds);
    // Under the lock: true when the file holds nothing (or held only an unfinished block).
    bool isNew() const { return isNew_; }
    // The bytes open cut off (0 when the file ended with a whole block).
    std::int64_t getTornBytes() const { return tornBytes_; }
    std::string getTornPath() const { return path_ + ".torn"; }
    // open failed because another writer held the lock all the time.
    bool lockTimedOut() const { return lockTimedOut_; }
    // Writes the block, given in pieces, at the end in one go; false (the file as it
    // was) on failure.
    bool append(const std::vector<std::string_view>& pieces);
    bool append(std::string_view header, std::string_view body, std::string_view seal) {
        return append(std::vector<std::string_view>{header, body, seal});
    }
    // Closes and unlocks; false when closing reported an error.
    bool close();

    const std::string& getPath() const { return path_; }
    // The reason of the last failure; empty when there was none.
    const std::string& getErrorText() const { return errorText_; }

private:
    bool openAtPath(unsigned& attemptsLeft);
    bool openLocked(unsigned& attemptsLeft);
    bool takeLock(unsigned& attemptsLeft);
    bool readDialect(std::int64_t size, bool& sealed);
    bool cutTornTail(std::int64_t& size, bool sealed);
    bool startsABlock(std::int64_t from, std::int64_t size);
    int keepTornBytes(std::int64_t from, std::int64_t to, std::string& reason);
    int openTorn(VeltraPlatform::AppendFile& torn, std::string& reason);
    bool fail(const std::string& what, int error);
    bool failWith(const std::string& reason);
    bool notUsageData(std::int64_t at);

    std::string path_;
    VeltraPlatform::AppendFile file_;
    bool isNew_ = false;
    bool lockTimedOut_ = false;
    std::int64_t tornBytes_ = 0;
    std::string errorText_;
};

} // namespace Veltra
