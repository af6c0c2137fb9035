#pragma once

#include "libraries/corelib/source/ParamStream.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace VeltraCorelib {

// A re-entrant lock with an owner thread and a nesting level. The owner enters the
// underlying mutex once per ownership, not once per nesting level. Every step is
// traced through the trace hook (the core logger fills it).
class ThreadLock {
public:
    // How the lock's traces reach a logger: `wants` is the logger's level test and
    // is asked before a trace text is built; `write` logs the text with its
    // parameters. Either may be null, which drops the traces.
    struct TraceHook {
        bool (*wants)(int32_t level) = nullptr;
        void (*write)(int32_t level, const std::string& text, const ParamStream& params) = nullptr;
    };

    ThreadLock();
    ThreadLock(const ThreadLock&) = delete;
    ThreadLock& operator=(const ThreadLock&) = delete;
    // Releases the lock whole when the destroying thread holds it.
    virtual ~ThreadLock();

    // True when the calling thread now holds the lock (possibly nested). A
    // non-blocking call fails at once when another thread holds it.
    bool lock(bool blocking = true);
    // Releases one nesting level; false when the calling thread does not hold the lock.
    bool unlock();

    uint32_t getOwner() const { return owner_.load(); }
    // Meaningful to the owner only.
    uint32_t getLevel() const { return level_; }

    // A small non-zero id of the calling thread, fixed for its lifetime.
    static uint32_t currentThreadId();
    // Installs the process-wide trace hook of every ThreadLock.
    static void setTraceHook(const TraceHook& hook);

private:
    static bool tracing(int32_t level);
    static void trace(int32_t level, const std::string& text, const ParamStream& params);
    // Trace with no or one parameter; nothing is built unless the level is wanted.
    static void traceText(int32_t level, const char* text);
    template <typename Value> static void traceValue(int32_t level, const char* text, Value value);
    uint64_t address() const;

    std::atomic<bool> initialised_{false};
    std::atomic<uint32_t> owner_{0};
    uint32_t level_ = 0;
    std::mutex section_;
};

} // namespace VeltraCorelib
