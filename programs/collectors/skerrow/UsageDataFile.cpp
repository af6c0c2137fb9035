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

} // namespace

UsageDataFile::UsageDataFile(const std::string& path) : path_(path) {}

UsageDataFile::~UsageDataFile() = default;

bool UsageDataFile::open(unsigned lockWaitMilliseconds, bool sealed) {
    errorText_.clear();
    lockTimedOut_ = false;
    tornBytes_ = 0;
    int error = file_.open(path_);
    if (error != 0) {
        return fail("cannot open", error);
    }
    error = file_.lock(lockWaitMilliseconds / LOCK_WAIT_MILLISECONDS + 1, LOCK_WAIT_MILLISECONDS);
    if (error != 0) {
        file_.close();
        lockTimedOut_ = error == EWOULDBLOCK;
        return fail(lockTimedOut_ ? "timed out after " + std::to_string(lockWaitMilliseconds) +
                                        " ms waiting for the lock of"
                                  : "cannot lock",
                    error);
    }
    std::int64_t size = 0;
    error = file_.size(size);
    if (error != 0) {
        file_.close();
        return fail("cannot measure", error);
    }
    if (!cutTornTail(size, sealed)) {
        file_.close();
        return false;
    }
    isNew_ = size == 0;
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
    error = keepTornBytes(end, size);
    if (error != 0) {
        return fail("cannot keep the unfinished block in \"" + getTornPath() + "\" of", error);
    }
    error = file_.truncate(end);
    if (error != 0) {
        return fail("cannot cut the unfinished block off", error);
    }
    tornBytes_ = size - end;
    size = end;
    return true;
}

// Appended, never overwritten: what earlier writers kept there stays. A copy that
// cannot be completed is taken back.
int UsageDataFile::keepTornBytes(std::int64_t from, std::int64_t to) {
    VeltraPlatform::AppendFile torn;
    int error = torn.open(getTornPath());
    std::int64_t before = 0;
    if (error == 0) {
        error = torn.size(before);
    }
    if (error != 0) {
        // Without its size, a failed copy could not be taken back.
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
    return error != 0 ? error : closeError;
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
    errorText_ = what + " \"" + path_ + "\": " + std::strerror(error);
    return false;
}

} // namespace Veltra
