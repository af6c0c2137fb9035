#include "UsageDataFile.h"

#include "libraries/platform/source/FileSystem.h"
#include "programs/collectors/skerrow/BlockTail.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace Veltra {

namespace {

const std::int64_t COPY_CHUNK = 1 << 20;
// Enough of the start of a file or a tail to see which line it starts with.
const std::int64_t HEAD_BYTES = 64;
// How often a file renamed or removed under a waiting writer is opened again.
const unsigned MAX_REOPENS = 16;
const std::string VERSION_LINE = "LogVersion=";
const std::string TYPE_LINE = "Type=";

} // namespace

UsageDataFile::UsageDataFile(const std::string& path) : path_(path) {}

UsageDataFile::~UsageDataFile() = default;

bool UsageDataFile::open(unsigned lockWaitMilliseconds) {
    errorText_.clear();
    lockTimedOut_ = false;
    tornBytes_ = 0;
    unsigned attemptsLeft = lockWaitMilliseconds / LOCK_WAIT_MILLISECONDS + 1;
    if (!openAtPath(attemptsLeft)) {
        if (lockTimedOut_) {
            errorText_ = "timed out after " + std::to_string(lockWaitMilliseconds) +
                         " ms waiting for the lock of \"" + path_ + "\"";
        }
        return false;
    }
    std::int64_t size = 0;
    const int error = file_.size(size);
    if (error != 0) {
        file_.close();
        return fail("cannot measure", error);
    }
    bool sealed = false;
    if (!readDialect(size, sealed) || !cutTornTail(size, sealed)) {
        file_.close();
        return false;
    }
    isNew_ = size == 0;
    return true;
}

// A reader may lock the file, ship it and rename or remove it while this writer
// waits for the lock: the block must land in the file that has the name now.
bool UsageDataFile::openAtPath(unsigned& attemptsLeft) {
    for (unsigned reopened = 0; reopened <= MAX_REOPENS; ++reopened) {
        if (!openLocked(attemptsLeft)) {
            return false;
        }
        bool same = false;
        const int error = file_.isAt(path_, same);
        if (same) {
            return true;
        }
        file_.close();
        if (error != 0) {
            return fail("cannot look up", error);
        }
    }
    return fail("cannot keep hold of", EAGAIN);
}

bool UsageDataFile::openLocked(unsigned& attemptsLeft) {
    std::string reason;
    const int error = file_.open(path_, reason);
    if (error != 0) {
        return failWith(reason);
    }
    return takeLock(attemptsLeft);
}

bool UsageDataFile::takeLock(unsigned& attemptsLeft) {
    for (;;) {
        const int error = file_.lock(1, 0);
        if (error == 0) {
            return true;
        }
        if (error != EWOULDBLOCK || --attemptsLeft == 0) {
            file_.close();
            lockTimedOut_ = error == EWOULDBLOCK;
            return fail("cannot lock", error);
        }
        VeltraPlatform::FileSystem::sleep(LOCK_WAIT_MILLISECONDS);
    }
}

// The first line says whether the file's blocks end with a seal line, whatever
// the log version of this writer: "LogVersion=N" (N > 1) is written only by
// writers that seal, "Type=" starts the header of those that do not.
bool UsageDataFile::readDialect(std::int64_t size, bool& sealed) {
    sealed = false;
    if (size == 0) {
        return true;
    }
    std::string head;
    const int error = file_.readAt(0, static_cast<std::size_t>(std::min(size, HEAD_BYTES)), head);
    if (error != 0) {
        return fail("cannot read", error);
    }
    if (head.rfind(TYPE_LINE, 0) == 0) {
        return true;
    }
    const std::size_t lineEnd = head.find('\n');
    if (lineEnd == std::string::npos) {
        // Nothing but the start of a first line: what a writer killed at once left.
        const bool onlyAStart = static_cast<std::int64_t>(head.size()) == size;
        return (onlyAStart && BlockTail::startsABlock(head, true)) || notUsageData(0);
    }
    if (head.rfind(VERSION_LINE, 0) != 0) {
        return notUsageData(0);
    }
    const std::string digits = head.substr(VERSION_LINE.size(), lineEnd - VERSION_LINE.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return notUsageData(0);
    }
    const std::size_t significant = digits.find_first_not_of('0');
    sealed = significant != std::string::npos &&
             (digits.size() - significant > 1 || digits[significant] > '1');
    return true;
}

bool UsageDataFile::cutTornTail(std::int64_t& size, bool sealed) {
    std::int64_t end = 0;
    int error = BlockTail::findWholeEnd(file_, size, sealed, end);
    if (error != 0) {
        return fail("cannot read", error);
    }
    if (end == size) {
        return true;
    }
    if (!startsABlock(end, size)) {
        return false;
    }
    std::string reason;
    error = keepTornBytes(end, size, reason);
    if (error != 0) {
        return failWith("cannot keep the unfinished block of \"" + path_ + "\" in \"" +
                        getTornPath() + "\": " + reason);
    }
    error = file_.truncate(end);
    if (error != 0) {
        return fail("cannot cut the unfinished block off", error);
    }
    tornBytes_ = size - end;
    size = end;
    return true;
}

// Only what this writer itself could have left is cut: a block begun at the start
// of the file or right after the end of a whole block. Anything else came from
// elsewhere and is neither cut nor copied.
bool UsageDataFile::startsABlock(std::int64_t from, std::int64_t size) {
    std::string tail;
    const std::size_t count = static_cast<std::size_t>(std::min(size - from, HEAD_BYTES));
    const int error = file_.readAt(from, count, tail);
    if (error != 0) {
        return fail("cannot read", error);
    }
    return BlockTail::startsABlock(tail, from == 0) || notUsageData(from);
}

// Appended, never overwritten: what earlier writers kept there stays. A copy that
// cannot be completed is taken back.
int UsageDataFile::keepTornBytes(std::int64_t from, std::int64_t to, std::string& reason) {
    VeltraPlatform::AppendFile torn;
    int error = openTorn(torn, reason);
    std::int64_t before = 0;
    if (error == 0) {
        error = torn.size(before);
    }
    if (error != 0) {
        // Without its size, a failed copy could not be taken back.
        reason = reason.empty() ? std::strerror(error) : reason;
        return error;
    }
    std::string chunk;
    for (std::int64_t at = from; error == 0 && at < to; at += COPY_CHUNK) {
        const std::size_t count = static_cast<std::size_t>(std::min(COPY_CHUNK, to - at));
        error = file_.readAt(at, count, chunk);
        if (error == 0 && chunk.size() != count) {
            error = EIO;
        }
        if (error == 0) {
            error = torn.append(chunk);
        }
    }
    if (error != 0) {
        torn.truncate(before);
    }
    const int closeError = torn.close();
    error = error != 0 ? error : closeError;
    if (error != 0) {
        reason = std::strerror(error);
    }
    return error;
}

// A new companion gets no wider permissions than the data file's: the cut bytes are
// no more readable there than where they came from. A link planted at its name is
// never followed.
int UsageDataFile::openTorn(VeltraPlatform::AppendFile& torn, std::string& reason) {
    unsigned mode = 0;
    int error = file_.mode(mode);
    if (error != 0) {
        reason = std::strerror(error);
        return error;
    }
    return torn.open(getTornPath(), reason, mode & 0666);
}

bool UsageDataFile::looksNew(const std::string& path) {
    VeltraPlatform::FileSystem::Status status;
    return VeltraPlatform::FileSystem::status(path, status) != 0 || status.size == 0;
}

bool UsageDataFile::append(const std::vector<std::string_view>& pieces) {
    const int error = file_.append(pieces);
    return error == 0 || fail("cannot write", error);
}

bool UsageDataFile::close() {
    const int error = file_.close();
    return error == 0 || fail("cannot close", error);
}

bool UsageDataFile::fail(const std::string& what, int error) {
    return failWith(what + " \"" + path_ + "\": " + std::strerror(error));
}

bool UsageDataFile::failWith(const std::string& reason) {
    errorText_ = reason;
    return false;
}

bool UsageDataFile::notUsageData(std::int64_t at) {
    return failWith("\"" + path_ + "\" holds something that is not usage data (from byte " +
                    std::to_string(at) + "); nothing was cut, copied or written");
}

} // namespace Veltra
