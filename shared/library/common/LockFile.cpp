#include "LockFile.h"

#include "libraries/platform/source/FileSystem.h"

#include <cerrno>
#include <vector>

namespace Veltra {

using VeltraPlatform::FileSystem;

namespace {

const std::size_t TOKEN_LENGTH = 10;
const char* const HELD_TEXT = "original";
const char* const NOT_HELD_TEXT = "missing";

// A lock file without its four lines is either being written this instant or the
// remains of a writer that died while creating it; after this many seconds it is
// taken to be the latter.
const int UNREADABLE_LOCK_GRACE_SECONDS = 60;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char ch : text) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (ch != '\r') {
            line += ch;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

LockFile::LockFile(const std::string& target)
    : target_(target), ownerToken_(makeToken()), original_(FileSystem::exists(target)) {
    Content content;
    if (!readLockFile(content)) {
        return;
    }
    lockTime_ = content.lockTime;
    expiry_ = content.expiry;
    storedToken_ = content.token;
    targetHeld_ = content.targetHeld;
    locked_ = true;
}

LockFile::~LockFile() {
    if (!ownLock_ || !locked_) {
        return;
    }
    try {
        release();
    } catch (...) {
        // A destructor never throws; the lock file expires on its own.
    }
}

bool LockFile::lock(const TimeSpan& span, bool holdTarget) {
    lockTime_.setNow();
    expiry_ = lockTime_ + span;
    return take(holdTarget);
}

bool LockFile::take(bool holdTarget) {
    if (locked_) {
        return false;
    }
    // Holding the target open guards nothing on this system (locks are advisory),
    // so only the fourth line records that the writer works through a companion.
    const int error = FileSystem::createExclusive(getLockName(), format(holdTarget));
    takenByOther_ = error == EEXIST;
    if (error != 0) {
        return false;
    }
    storedToken_ = ownerToken_;
    targetHeld_ = holdTarget;
    ownLock_ = true;
    locked_ = true;
    return true;
}

bool LockFile::release() {
    if (!locked_) {
        return true;
    }
    // Decided on what the lock file holds now, not on what it held when this object
    // was made: an expired lock of ours may have been broken and taken by another
    // writer, whose lock must then stay.
    const std::string& mine = ownerToken_;
    auto removable = [&mine](const std::string& text, std::int64_t modifyTime) {
        Content content;
        DateTime now;
        if (!parse(text, content)) {
            return modifyTime + UNREADABLE_LOCK_GRACE_SECONDS < now.getSeconds();
        }
        return content.token == mine || content.expiry < now;
    };
    int error = FileSystem::removeIfAccepted(getLockName(), removable);
    if (error != 0 && error != ENOENT) {
        return false;
    }
    locked_ = false;
    ownLock_ = false;
    return true;
}

std::string LockFile::makeToken() {
    return FileSystem::randomToken(TOKEN_LENGTH) + "-" + std::to_string(FileSystem::processId());
}

bool LockFile::readLockFile(Content& content) const {
    std::string text;
    if (FileSystem::readFile(getLockName(), text) != 0) {
        return false;
    }
    // An unreadable lock file still counts as a lock; release() decides about it.
    parse(text, content);
    return true;
}

bool LockFile::parse(const std::string& text, Content& content) {
    std::vector<std::string> lines = splitLines(text);
    if (lines.size() < 3 || lines[2].empty()) {
        return false;
    }
    content.lockTime = DateTime(lines[0]);
    content.expiry = DateTime(lines[1]);
    content.token = lines[2];
    content.targetHeld = lines.size() > 3 && lines[3] == HELD_TEXT;
    return true;
}

std::string LockFile::format(bool holdTarget) const {
    // In UTC: writers in other zones, and the hour repeated when the clocks go back,
    // read the same instants. Lock files without a zone are still read in local time.
    return lockTime_.toUtcString() + "\n" + expiry_.toUtcString() + "\n" + ownerToken_ + "\n" +
           (holdTarget ? HELD_TEXT : NOT_HELD_TEXT) + "\n";
}

} // namespace Veltra
