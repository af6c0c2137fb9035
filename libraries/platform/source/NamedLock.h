#pragma once

#include <string>

namespace VeltraPlatform {

// A lock held across processes: an exclusive flock on <run dir>/locks/<name>.
// It never waits: a second holder, even in the same process, fails at once. The
// kernel frees it when the holder dies; the lock file is never removed. The lock
// file is the effective user's own regular file, mode 0600, so no other user can
// hold it and nothing planted at its name is followed or waited on.
class NamedLock {
public:
    explicit NamedLock(const std::string& name);
    // Releases the lock when held.
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // False when another holder has the lock (error() is then 0) or when the lock
    // file cannot be made, opened or locked (error() is the errno and reason() a
    // sentence naming the path and why).
    bool tryAcquire();
    void release();
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }
    const std::string& reason() const { return reason_; }
    // The directory that holds the lock file.
    static std::string directory();

private:
    bool fail(int error, const std::string& reason);

    std::string name_;
    int fd_ = -1;
    int error_ = 0;
    std::string reason_;
};

} // namespace VeltraPlatform
