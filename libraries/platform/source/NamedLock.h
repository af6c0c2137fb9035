#pragma once

#include <string>

namespace VeltraPlatform {

// A lock held across processes: an exclusive flock on <run dir>/locks/<name>.
// It never waits: a second holder, even in the same process, fails at once. The
// kernel frees it when the holder dies; the lock file is never removed.
class NamedLock {
public:
    explicit NamedLock(const std::string& name);
    // Releases the lock when held.
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool tryAcquire();
    void release();
    bool held() const { return fd_ >= 0; }

private:
    std::string name_;
    int fd_ = -1;
};

} // namespace VeltraPlatform
