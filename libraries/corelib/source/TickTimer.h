#pragma once

#include <cstdint>

namespace VeltraCorelib {

// A millisecond tick count widened from the system's 32-bit counter to 64 bits by
// counting its wrap-arounds. All state is class-wide, shared by every instance.
class TickTimer {
public:
    // A 32-bit millisecond counter (the system's by default).
    using TickSource = uint32_t (*)();

    TickTimer();
    virtual ~TickTimer();

    // Wraps seen so far x 2^32 + the counter now. A wrap is counted by a call that
    // sees a smaller counter value than the call before it.
    virtual uint64_t getTicks();
    static uint64_t ticksToMilliseconds(uint64_t ticks);

    // Replaces the counter (null restores the system one) and starts the wrap
    // count and the last value seen over at zero.
    static void setTickSource(TickSource source);
};

} // namespace VeltraCorelib
