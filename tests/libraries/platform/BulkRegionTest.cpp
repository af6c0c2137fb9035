/*
 * Checks a block of memory handed out in whole units of BulkRegion::GRAIN and owned by one object
 * at a time. A request that cannot be met shows as a null pointer with size 0, so callers test
 * data() before use.
 */
#include "libraries/platform/source/BulkRegion.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

using VeltraPlatform::BulkRegion;

namespace {

// Regions start on a large-page boundary, cover at least what was asked in whole
// large pages, come zeroed and are writable to their last byte.
TEST(BulkRegionTest, RegionsAreAlignedZeroedAndWritableInWholeGrains) {
    // Sizes on both sides of a grain boundary catch rounding mistakes: GRAIN + 1 must give 2 *
    // GRAIN, while GRAIN itself must not grow.
    const std::size_t sizes[] = {1, BulkRegion::GRAIN - 1, BulkRegion::GRAIN, BulkRegion::GRAIN + 1,
                                 3 * BulkRegion::GRAIN + 4096};
    for (const std::size_t size : sizes) {
        BulkRegion region(size);
        ASSERT_NE(region.data(), nullptr) << size;
        EXPECT_GE(region.size(), size);
        EXPECT_EQ(region.size() % BulkRegion::GRAIN, 0u) << size;
        // The slack stays below one grain, so no spare grain is added.
        EXPECT_LT(region.size() - size, BulkRegion::GRAIN) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(region.data()) % BulkRegion::GRAIN, 0u);
        EXPECT_EQ(region.data()[0], 0);
        EXPECT_EQ(region.data()[region.size() - 1], 0);
        std::memset(region.data(), 'x', region.size());
        EXPECT_EQ(region.data()[region.size() - 1], 'x');
    }
}

TEST(BulkRegionTest, NothingAskedOrTooMuchGivesAnEmptyRegion) {
    // Rounding SIZE_MAX up to a whole grain would wrap round to a small size; the request has to
    // fail rather than return too little memory.
    for (const std::size_t size : {std::size_t(0), SIZE_MAX, SIZE_MAX - BulkRegion::GRAIN}) {
        BulkRegion region(size);
        EXPECT_EQ(region.data(), nullptr) << size;
        EXPECT_EQ(region.size(), 0u) << size;
    }
}

TEST(BulkRegionTest, MovingHandsTheMemoryOn) {
    BulkRegion first(100);
    char* const data = first.data();
    data[0] = 'a';
    BulkRegion second(std::move(first));
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(second.data(), data);
    // The target of this assignment already owns memory, unlike the freshly constructed one above,
    // and must take over the other pointer unchanged.
    BulkRegion third(10);
    third = std::move(second);
    EXPECT_EQ(third.data(), data);
    EXPECT_EQ(third.data()[0], 'a');
    EXPECT_EQ(second.size(), 0u);
}

} // namespace
