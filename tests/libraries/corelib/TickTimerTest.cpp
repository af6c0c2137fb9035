/*
 * Feeds TickTimer a hand-set 32-bit counter and checks that it is extended to a 64-bit count,
 * which gains 2^32 whenever a reading is lower than the one before. The last reading and the wraps
 * are shared by all timers, so each fixture test installs its source anew, which also restarts the
 * count.
 */
#include "libraries/corelib/source/TickTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using VeltraCorelib::TickTimer;

namespace {

uint32_t fakeNow = 0;

uint32_t fakeTicks() {
    return fakeNow;
}

class TickTimerTest : public ::testing::Test {
protected:
    void SetUp() override { TickTimer::setTickSource(fakeTicks); }
    void TearDown() override { TickTimer::setTickSource(nullptr); }

    uint64_t ticksAt(uint32_t now) {
        fakeNow = now;
        return timer.getTicks();
    }

    TickTimer timer;
};

} // namespace

TEST_F(TickTimerTest, CountsOneWrapWhenTheCounterGoesBack) {
    EXPECT_EQ(ticksAt(4294967000u), 4294967000u);
    // The counter wrapped: 296 ticks to the wrap and 5 after it.
    EXPECT_EQ(ticksAt(5), 4294967301u);
    EXPECT_EQ(ticksAt(6), 4294967302u);
}

TEST_F(TickTimerTest, TicksNeverRepeatOrGoBackAcrossWraps) {
    // A drop of any size counts as one wrap, so 50 to 10 adds 2^32, while the repeated 10 adds
    // nothing.
    const std::vector<uint32_t> counter = {100, UINT32_MAX, 0, 1, 50, 10, 10, UINT32_MAX - 1, 3};
    const std::vector<uint64_t> expected = {
        100,
        UINT32_MAX,
        (uint64_t{1} << 32),
        (uint64_t{1} << 32) + 1,
        (uint64_t{1} << 32) + 50,
        (uint64_t{2} << 32) + 10,
        (uint64_t{2} << 32) + 10,
        (uint64_t{2} << 32) + UINT32_MAX - 1,
        (uint64_t{3} << 32) + 3,
    };
    for (size_t i = 0; i < counter.size(); ++i) {
        EXPECT_EQ(ticksAt(counter[i]), expected[i]) << "step " << i;
    }
}

TEST_F(TickTimerTest, StateIsSharedByEveryInstance) {
    ticksAt(1000);
    TickTimer other;
    // The second timer never read 1000 itself, yet it sees 10 as a wrap.
    fakeNow = 10;
    EXPECT_EQ(other.getTicks(), (uint64_t{1} << 32) + 10);
}

TEST_F(TickTimerTest, ReplacingTheSourceStartsTheCountOver) {
    ticksAt(1000);
    ticksAt(1);
    // The count stood at 2^32 + 1. Installing even the same source forgets the wrap and the last
    // reading.
    TickTimer::setTickSource(fakeTicks);
    EXPECT_EQ(ticksAt(1), 1u);
}

TEST_F(TickTimerTest, TicksAreMilliseconds) {
    EXPECT_EQ(TickTimer::ticksToMilliseconds(1500), 1500u);
    EXPECT_EQ(TickTimer::ticksToMilliseconds(0), 0u);
}

TEST(TickTimerSystemTest, SystemCounterDoesNotGoBack) {
    TickTimer::setTickSource(nullptr);
    TickTimer timer;
    const uint64_t first = timer.getTicks();
    // Two readings can fall in the same tick, so equality is allowed.
    EXPECT_GE(timer.getTicks(), first);
}

TEST(TickTimerUnitTest, ConvertsBeforeAnyTimerExists) {
    // Run on its own (as CTest does) no timer has fixed the unit yet; either way a
    // tick is a millisecond and the conversion must not divide by zero.
    EXPECT_EQ(TickTimer::ticksToMilliseconds(1500), 1500u);
}
