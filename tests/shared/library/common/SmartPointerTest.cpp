#include "shared/library/common/SmartPointer.h"

#include <gtest/gtest.h>

namespace {

using Veltra::SmartPointer;

// Counts live instances so a test can see exactly when the object is deleted.
class Tracked {
public:
    explicit Tracked(int* alive) : alive_(alive) { ++*alive_; }
    virtual ~Tracked() { --*alive_; }

    SmartPointer<Tracked> next;

private:
    int* alive_;
};

TEST(SmartPointerTest, EmptyAndNullHandlesHoldNothing) {
    SmartPointer<Tracked> empty;
    SmartPointer<Tracked> fromNull(nullptr);
    EXPECT_TRUE(empty.isNull());
    EXPECT_TRUE(fromNull.isNull());
    EXPECT_EQ(nullptr, empty.get());
    EXPECT_TRUE(empty == fromNull);
    empty.destroy();
    empty.release();
    EXPECT_TRUE(empty.isNull());
}

TEST(SmartPointerTest, LastReleaseDeletesTheObject) {
    int alive = 0;
    SmartPointer<Tracked> first(new Tracked(&alive));
    SmartPointer<Tracked> second(first);
    EXPECT_TRUE(first == second);
    first.release();
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second.isNull());
    EXPECT_EQ(1, alive);
    second.release();
    EXPECT_EQ(0, alive);
}

TEST(SmartPointerTest, DestroyWithThreeHoldersDeletesOnceAndOthersSeeNull) {
    int alive = 0;
    SmartPointer<Tracked> a(new Tracked(&alive));
    SmartPointer<Tracked> b(a);
    SmartPointer<Tracked> c;
    c = b;

    b.destroy();
    EXPECT_EQ(0, alive);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(c.isNull());
    // Another holder's destroy leaves no dangling pointer behind.
    EXPECT_EQ(nullptr, a.get());
    EXPECT_EQ(nullptr, c.operator->());

    // Copies and assignments of a dead handle are dead handles too.
    SmartPointer<Tracked> copy(a);
    SmartPointer<Tracked> assigned(new Tracked(&alive));
    assigned = c;
    EXPECT_EQ(0, alive);
    EXPECT_TRUE(copy.isNull());
    EXPECT_TRUE(assigned.isNull());
    EXPECT_EQ(nullptr, assigned.get());

    // destroy on a dead handle acts as release; the count block goes with the
    // last holder (the sanitizer build checks for leaks and double frees).
    a.destroy();
    copy.destroy();
    EXPECT_TRUE(a.isNull());
    c.release();
    assigned.release();
    EXPECT_EQ(0, alive);
}

TEST(SmartPointerTest, DestroyOnSoleHolderDeletesAndEmpties) {
    int alive = 0;
    SmartPointer<Tracked> only(new Tracked(&alive));
    only.destroy();
    EXPECT_EQ(0, alive);
    EXPECT_TRUE(only.isNull());
}

TEST(SmartPointerTest, SelfAssignmentKeepsTheObject) {
    int alive = 0;
    SmartPointer<Tracked> handle(new Tracked(&alive));
    SmartPointer<Tracked>& same = handle;
    handle = same;
    EXPECT_FALSE(handle.isNull());
    EXPECT_EQ(1, alive);
}

TEST(SmartPointerTest, AssignmentFromAHandleOwnedByTheReleasedObject) {
    int alive = 0;
    SmartPointer<Tracked> head(new Tracked(&alive));
    head->next = SmartPointer<Tracked>(new Tracked(&alive));
    Tracked* second = head->next.get();
    ASSERT_EQ(2, alive);

    // The source lives inside the object this assignment releases.
    head = head->next;
    EXPECT_EQ(1, alive);
    EXPECT_EQ(second, head.get());
    head.release();
    EXPECT_EQ(0, alive);
}

TEST(SmartPointerTest, DestroyAfterReassignmentLeavesOtherObjectsAlone) {
    int alive = 0;
    SmartPointer<Tracked> a(new Tracked(&alive));
    SmartPointer<Tracked> b(a);
    SmartPointer<Tracked> other(new Tracked(&alive));
    b = other;
    a.destroy();
    EXPECT_EQ(1, alive);
    EXPECT_FALSE(b.isNull());
    EXPECT_FALSE(other.isNull());
    EXPECT_TRUE(b == other);
}

} // namespace
