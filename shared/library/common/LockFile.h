#pragma once

#include "shared/library/common/DateTime.h"
#include "shared/library/common/TimeSpan.h"

#include <string>

namespace Veltra {

// The lock file "<target>.lock" that serialises writers of one file between
// processes. Four lines: lock time and expiry time (in UTC, "...Z"), owner token,
// and "original" when the writer works through a companion, else "missing". The file is created
// atomically, so of two writers exactly one gets it.
class LockFile {
public:
    // Reads an existing lock file (the lock then counts as locked).
    explicit LockFile(const std::string& target);
    // Releases a lock this object took; never throws.
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Expiry := now + span, then take().
    bool lock(const TimeSpan& span, bool holdTarget);
    // Creates the lock file; false when locked already or when it cannot be made.
    bool take(bool holdTarget);
    // The last take() failed because another writer made the lock file first.
    bool isTakenByOther() const { return takenByOther_; }
    // Removes this holder's lock file, or a foreign one whose expiry has passed;
    // false for a foreign lock that has not expired or a file that cannot be removed.
    bool release();

    bool isLocked() const { return locked_; }
    // The target existed when this object was made.
    bool isOriginal() const { return original_; }
    bool isTargetHeld() const { return targetHeld_; }

    const std::string& getTarget() const { return target_; }
    std::string getLockName() const { return target_ + ".lock"; }
    const std::string& getOwnerToken() const { return ownerToken_; }
    const std::string& getStoredToken() const { return storedToken_; }
    const DateTime& getLockTime() const { return lockTime_; }
    const DateTime& getExpiry() const { return expiry_; }

    // Ten random characters and the process id: unique across processes and calls.
    static std::string makeToken();

private:
    struct Content {
        DateTime lockTime;
        DateTime expiry;
        std::string token;
        bool targetHeld = false;
    };

    bool readLockFile(Content& content) const;
    static bool parse(const std::string& text, Content& content);
    std::string format(bool holdTarget) const;

    std::string target_;
    DateTime lockTime_;
    DateTime expiry_;
    std::string ownerToken_;
    std::string storedToken_;
    bool locked_ = false;
    bool original_ = false;
    bool targetHeld_ = false;
    bool ownLock_ = false;
    bool takenByOther_ = false;
};

} // namespace Veltra
