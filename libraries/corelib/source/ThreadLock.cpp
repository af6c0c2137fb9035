/*
 * Gives the lock to one thread at a time and lets that thread take it again. owner_ names the
 * holder, 0 for none, and may be read from any thread; level_ is a plain number that belongs to
 * the holder and changes only with section_ held. Traces run between the steps through
 * process-wide hook pointers, with a per-thread flag against recursion.
 */
#include "ThreadLock.h"

namespace VeltraCorelib {

namespace {

using WantsFunction = bool (*)(int32_t);
using WriteFunction = void (*)(int32_t, const std::string&, const ParamStream&);

std::atomic<WantsFunction> traceWants{nullptr};
std::atomic<WriteFunction> traceWrite{nullptr};

// Set while a trace is being written: the logger itself takes locks, and their
// traces must not recurse into it.
thread_local bool writingTrace = false;

std::atomic<uint32_t> nextThreadId{1};

const int32_t traceLevel = 8;
// Used for a single trace: the try_lock that fails although no owner was seen.
const int32_t infoLevel = 6;

} // namespace

ThreadLock::ThreadLock() = default;

ThreadLock::~ThreadLock() {
    // Only a lock the destroying thread holds is released; one held by another
    // thread is that thread's to release.
    if (owner_.load() == currentThreadId()) {
        // unlock() takes off one level, so a lock nested three deep would stay held; starting from
        // 1 makes that call the final one.
        level_ = 1;
        unlock();
    }
}

uint32_t ThreadLock::currentThreadId() {
    thread_local const uint32_t id = [] {
        uint32_t candidate = 0;
        while (candidate == 0) {
            candidate = nextThreadId.fetch_add(1);
        }
        return candidate;
    }();
    return id;
}

void ThreadLock::setTraceHook(const TraceHook& hook) {
    // The two pointers are stored one after the other, not as a pair, so another thread may
    // briefly combine an old function with a new one.
    traceWants.store(hook.wants);
    traceWrite.store(hook.write);
}

bool ThreadLock::tracing(int32_t level) {
    if (writingTrace) {
        return false;
    }
    const WantsFunction wants = traceWants.load();
    // wants runs with writingTrace still clear, so it must not take a ThreadLock itself: that
    // would lead back here without end.
    return wants != nullptr && traceWrite.load() != nullptr && wants(level);
}

void ThreadLock::trace(int32_t level, const std::string& text, const ParamStream& params) {
    const WriteFunction write = traceWrite.load();
    if (write == nullptr || writingTrace) {
        return;
    }
    writingTrace = true;
    try {
        write(level, text, params);
    } catch (...) {
        // A failed trace must never change the outcome of a lock operation.
    }
    writingTrace = false;
}

void ThreadLock::traceText(int32_t level, const char* text) {
    if (tracing(level)) {
        trace(level, text, ParamStream());
    }
}

template <typename Value>
void ThreadLock::traceValue(int32_t level, const char* text, Value value) {
    if (tracing(level)) {
        ParamStream params;
        params << value;
        trace(level, text, params);
    }
}

uint64_t ThreadLock::address() const {
    return reinterpret_cast<uintptr_t>(this);
}

bool ThreadLock::lock(bool blocking) {
    if (tracing(traceLevel)) {
        ParamStream params;
        params << address() << (blocking ? "blocking" : "non-blocking");
        trace(traceLevel, "ThreadLock::lock: Going to lock % (%)", params);
    }
    initialised_.store(true);
    const uint32_t self = currentThreadId();
    // This needs no mutex: only the calling thread ever stores its own id, so a match can't be
    // outdated.
    if (owner_.load() == self) {
        ++level_;
        traceText(traceLevel, "ThreadLock::lock: Already locked");
        return true;
    }
    const uint32_t holder = owner_.load();
    if (holder != 0 && !blocking) {
        traceValue(traceLevel, "ThreadLock::lock: Failed to lock - lock belongs to thread %",
                   static_cast<uint64_t>(holder));
        return false;
    }
    if (blocking) {
        // An owner of 0 doesn't prove the mutex free: another thread may be between taking it and
        // storing its id. Hence try_lock can still fail below.
        section_.lock();
    } else if (!section_.try_lock()) {
        traceText(infoLevel, "ThreadLock::lock: FAILED TO LOCK");
        return false;
    }
    ++level_;
    owner_.store(self);
    traceText(traceLevel, "ThreadLock::lock: Locked");
    return true;
}

bool ThreadLock::unlock() {
    traceValue(traceLevel, "ThreadLock::unlock: Going to unlock %", address());
    if (!initialised_.load()) {
        return false;
    }
    const uint32_t holder = owner_.load();
    if (holder != currentThreadId()) {
        traceValue(traceLevel, "ThreadLock::unlock: Cannot unlock - locked by other thread %",
                   static_cast<uint64_t>(holder));
        return false;
    }
    --level_;
    if (level_ > 0) {
        traceValue(traceLevel,
                   "ThreadLock::unlock: Nested locking (now at level % - actual unlock at zero)",
                   level_);
        return true;
    }
    // The owner is cleared while the mutex is still held; done afterwards, it could wipe out the
    // id of the next holder.
    owner_.store(0);
    section_.unlock();
    traceText(traceLevel, "ThreadLock::unlock: Unlocked");
    return true;
}

} // namespace VeltraCorelib
