/*
 * Checks that string handles with equal text share one reference-counted slot, and that narrow and
 * wide text live in separate pools. The tests watch index() and usedSlots() to see slots being
 * taken, given back and reused. The pools are process-wide, so counts are compared with a figure
 * taken at the start of a test.
 */
#include "libraries/corelib/source/SharedStringPool.h"
#include "libraries/corelib/source/SharedString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace VeltraCorelib;
using namespace std::string_literals;

TEST(SharedStringPoolTest, EqualTextsShareOneSlot) {
    const size_t before = NarrowStringPool::instance().usedSlots();
    {
        SharedString first("shared-text"s);
        SharedString second("shared-text"s);
        SharedString other("other-text"s);
        EXPECT_EQ(first.index(), second.index());
        EXPECT_NE(first.index(), other.index());
        EXPECT_EQ(first.length(), 11u);
        EXPECT_EQ(second.str(), "shared-text");
        // Three handles hold two distinct texts, so the count rises by two.
        EXPECT_EQ(NarrowStringPool::instance().usedSlots(), before + 2);
    }
    EXPECT_EQ(NarrowStringPool::instance().usedSlots(), before);
}

TEST(SharedStringPoolTest, ReleasedSlotsAreReused) {
    SharedString kept("kept-text"s);
    int32_t freedIndex = -1;
    {
        SharedString gone("gone-text"s);
        freedIndex = gone.index();
    }
    SharedString next("next-text"s);
    // The slot given up by "gone-text" is handed to the next new text.
    EXPECT_EQ(next.index(), freedIndex);
    EXPECT_EQ(next.str(), "next-text");
    EXPECT_EQ(kept.str(), "kept-text");
}

TEST(SharedStringPoolTest, CopiesHoldTheirOwnReference) {
    auto original = std::make_unique<SharedString>("copied-text"s);
    SharedString copy(*original);
    SharedString assigned;
    assigned = *original;
    // The text must survive its first handle, because both copies hold references.
    original.reset();
    EXPECT_EQ(copy.str(), "copied-text");
    EXPECT_EQ(assigned.str(), "copied-text");
    copy.reset();
    // Index -1 marks a handle that holds no slot.
    EXPECT_EQ(copy.index(), -1);
    EXPECT_EQ(copy.str(), "");
    EXPECT_EQ(assigned.str(), "copied-text");
}

TEST(SharedStringPoolTest, HandlesReadOnlyTheirOwnPool) {
    SharedString narrow("both"s);
    SharedString wide(L"both"s);
    EXPECT_FALSE(narrow.isWide());
    EXPECT_TRUE(wide.isWide());
    // Reading with the wrong width gives empty text instead of an entry of the other pool.
    EXPECT_EQ(narrow.wstr(), L"");
    EXPECT_EQ(wide.str(), "");
    EXPECT_EQ(NarrowStringPool::instance().get(wide), "");
    EXPECT_EQ(WideStringPool::instance().get(wide), L"both");

    SharedString empty;
    EXPECT_EQ(empty.index(), -1);
    EXPECT_EQ(empty.str(), "");
}

TEST(SharedStringPoolTest, ReassigningReleasesTheOldText) {
    const size_t narrowBefore = NarrowStringPool::instance().usedSlots();
    const size_t wideBefore = WideStringPool::instance().usedSlots();
    SharedString handle("first-value"s);
    handle.assign(L"second-value"s);
    EXPECT_EQ(NarrowStringPool::instance().usedSlots(), narrowBefore);
    EXPECT_EQ(WideStringPool::instance().usedSlots(), wideBefore + 1);
    EXPECT_EQ(handle.wstr(), L"second-value");
    // This handle holds the sole reference, so releasing before acquiring would lose the text.
    handle = handle;
    EXPECT_EQ(handle.wstr(), L"second-value");
}
