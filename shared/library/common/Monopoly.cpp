#include "Monopoly.h"

#include "libraries/platform/source/RunDirectory.h"

#include <cerrno>

namespace Veltra {

Monopoly::Monopoly() = default;

Monopoly::Monopoly(const std::string& name) {
    setName(name);
}

// The named lock is given back whole, whatever the nesting count; an in-process
// lock still held by the destroying thread is left as often as it was entered.
Monopoly::~Monopoly() {
    if (named_) {
        lock_.reset();
        count_ = 0;
        return;
    }
    if (count_ > 0 && owner_.load() == std::this_thread::get_id()) {
        for (; count_ > 0; --count_) {
            section_.unlock();
        }
    }
}

bool Monopoly::setName(const std::string& name) {
    if (count_ > 0 || lock_) {
        return false;
    }
    name_ = name;
    for (char& c : name_) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    named_ = true;
    return true;
}

bool Monopoly::enforce() {
    return named_ ? enforceNamed() : enforceInProcess();
}

bool Monopoly::relax() {
    return named_ ? relaxNamed() : relaxInProcess();
}

// Never waits: while any holder, in this process or another, has the name, the
// lock is refused at once.
bool Monopoly::enforceNamed() {
    error_ = 0;
    reason_.clear();
    if (count_ > 0) {
        ++count_;
        return true;
    }
    if (name_.empty() || lock_) {
        error_ = EINVAL;
        return false;
    }
    auto lock = std::make_unique<VeltraPlatform::NamedLock>(name_);
    if (!lock->tryAcquire()) {
        error_ = lock->error();
        reason_ = lock->reason();
        return false;
    }
    lock_ = std::move(lock);
    count_ = 1;
    return true;
}

std::string Monopoly::getLocation() {
    return VeltraPlatform::NamedLock::directory();
}

std::string Monopoly::whyLocationRefused() {
    return VeltraPlatform::RunDirectory::whyRefused();
}

bool Monopoly::enforceInProcess() {
    section_.lock();
    ++count_;
    owner_ = std::this_thread::get_id();
    return true;
}

bool Monopoly::relaxNamed() {
    if (count_ == 0) {
        return true;
    }
    if (--count_ == 0) {
        lock_.reset();
    }
    return true;
}

// A thread that does not hold the section has nothing to give back.
bool Monopoly::relaxInProcess() {
    if (owner_.load() != std::this_thread::get_id()) {
        return true;
    }
    if (--count_ == 0) {
        owner_ = std::thread::id();
    }
    section_.unlock();
    return true;
}

} // namespace Veltra
