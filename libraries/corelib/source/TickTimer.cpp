#include "TickTimer.h"

#include <chrono>
#include <mutex>

namespace VeltraCorelib {

namespace {

// The wrap count, the last counter value and the counter, shared by every instance.
std::mutex stateMutex;
uint64_t wraps = 0;
uint64_t last = 0;
TickTimer::TickSource tickSource = nullptr;

// Milliseconds since the system started, truncated to 32 bits like the system's
// own tick counter.
uint32_t systemTicks() {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

} // namespace

TickTimer::TickTimer() = default;

TickTimer::~TickTimer() = default;

uint64_t TickTimer::getTicks() {
    std::lock_guard<std::mutex> guard(stateMutex);
    const uint32_t now = tickSource != nullptr ? tickSource() : systemTicks();
    if (last > now) {
        ++wraps;
    }
    last = now;
    return (wraps << 32) + now;
}

uint64_t TickTimer::ticksToMilliseconds(uint64_t ticks) {
    // Every counter counts milliseconds, so a tick is one already (and there is no
    // unit to be set up before the first timer exists).
    return ticks;
}

void TickTimer::setTickSource(TickSource source) {
    std::lock_guard<std::mutex> guard(stateMutex);
    tickSource = source;
    wraps = 0;
    last = 0;
}

} // namespace VeltraCorelib
