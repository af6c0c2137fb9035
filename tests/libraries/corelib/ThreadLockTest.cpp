/*
 * Drives ThreadLock from one or more threads and checks its return values, owner, nesting level
 * and traces. The fixture installs a pair of hooks: one decides by level whether a trace is
 * wanted, the other stores it in a shared list that the tests compare with the expected steps. The
 * hooks are set for the whole class and not for one lock, so they are installed before each test
 * and removed after it. The list is written under a mutex and read without it only when no helper
 * thread is running.
 */
#include "libraries/corelib/source/ThreadLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using VeltraCorelib::ParamStream;
using VeltraCorelib::ThreadLock;

namespace {

// One trace as the hook received it. The text keeps its % placeholders, and the parameters are
// sorted by kind into numbers and texts, so the order between the two kinds is lost.
struct TraceRecord {
    int32_t level;
    std::string text;
    std::vector<uint64_t> numbers;
    std::vector<std::string> texts;
};

std::mutex recordsMutex;
std::vector<TraceRecord> records;
// The lock's traces carry level 8, so 8 lets them through and 7 holds them back.
std::atomic<int32_t> tracedLevel{8};
std::atomic<int> wantsCalls{0};
// When set, write takes and frees this lock on each call, as a logger that uses ThreadLock itself
// would.
ThreadLock* lockTakenWhileTracing = nullptr;

// Refused levels are counted too, which lets a test prove that the hook was asked although nothing
// was written.
bool wants(int32_t level) {
    ++wantsCalls;
    return level <= tracedLevel.load();
}

void write(int32_t level, const std::string& text, const ParamStream& params) {
    // This runs before recordsMutex is taken. A nested trace would enter write again on the same
    // thread, and a std::mutex locked twice by one thread is undefined behaviour.
    if (lockTakenWhileTracing != nullptr) {
        lockTakenWhileTracing->lock(true);
        lockTakenWhileTracing->unlock();
    }
    TraceRecord record{level, text, {}, {}};
    for (const VeltraCorelib::Param& param : params.params()) {
        if (param.code == VeltraCorelib::Param::String) {
            record.texts.push_back(param.text);
        } else {
            // Parameters arrive as text; std::stoull throws if one that is not marked as a string
            // does not start with a number.
            record.numbers.push_back(std::stoull(param.text));
        }
    }
    std::lock_guard<std::mutex> guard(recordsMutex);
    records.push_back(record);
}

class ThreadLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        records.clear();
        tracedLevel = 8;
        wantsCalls = 0;
        lockTakenWhileTracing = nullptr;
        ThreadLock::setTraceHook({wants, write});
    }
    void TearDown() override { ThreadLock::setTraceHook({}); }

    static std::vector<std::string> texts() {
        std::lock_guard<std::mutex> guard(recordsMutex);
        std::vector<std::string> result;
        for (const TraceRecord& record : records) {
            result.push_back(record.text);
        }
        return result;
    }

    // Ownership belongs to a thread, so contention needs a real second one; a deferred task would
    // run in the caller and merely nest. The lock is freed inside the task because only its owner
    // can do so. The call waits for the result, so it must not be made with blocking set while the
    // caller holds the lock.
    static bool lockFromOtherThread(ThreadLock& lock, bool blocking) {
        return std::async(std::launch::async,
                          [&lock, blocking] {
                              const bool locked = lock.lock(blocking);
                              if (locked) {
                                  lock.unlock();
                              }
                              return locked;
                          })
            .get();
    }
};

} // namespace

TEST_F(ThreadLockTest, SameThreadNestsAndFreesAtLevelZero) {
    ThreadLock lock;
    ASSERT_TRUE(lock.lock());
    ASSERT_TRUE(lock.lock());
    // A non-blocking attempt by the owner nests just like a blocking one.
    ASSERT_TRUE(lock.lock(false));
    EXPECT_EQ(lock.getOwner(), ThreadLock::currentThreadId());
    EXPECT_EQ(lock.getLevel(), 3u);

    EXPECT_TRUE(lock.unlock());
    EXPECT_TRUE(lock.unlock());
    EXPECT_EQ(lock.getOwner(), ThreadLock::currentThreadId());
    // Two of three levels are gone, yet the lock still keeps other threads out.
    EXPECT_FALSE(lockFromOtherThread(lock, false));
    EXPECT_TRUE(lock.unlock());
    EXPECT_EQ(lock.getOwner(), 0u);
    EXPECT_TRUE(lockFromOtherThread(lock, false));

    // The three unlocks go from level 3 to 2, 1 and 0. Only the first two are traced as nested,
    // since the last one frees the lock.
    std::vector<uint64_t> nestedLevels;
    for (const TraceRecord& record : records) {
        if (record.text.find("Nested locking") != std::string::npos) {
            nestedLevels.push_back(record.numbers.at(0));
        }
    }
    EXPECT_EQ(nestedLevels, (std::vector<uint64_t>{2, 1}));
}

TEST_F(ThreadLockTest, TracesEachStepWithItsParameters) {
    ThreadLock lock;
    // The traces identify a lock by its address, passed as a number.
    const uint64_t address = reinterpret_cast<uintptr_t>(&lock);
    ASSERT_TRUE(lock.lock(false));
    ASSERT_TRUE(lock.lock());
    ASSERT_TRUE(lock.unlock());
    ASSERT_TRUE(lock.unlock());

    const std::vector<std::string> expected = {
        "ThreadLock::lock: Going to lock % (%)",
        "ThreadLock::lock: Locked",
        "ThreadLock::lock: Going to lock % (%)",
        "ThreadLock::lock: Already locked",
        "ThreadLock::unlock: Going to unlock %",
        "ThreadLock::unlock: Nested locking (now at level % - actual unlock at zero)",
        "ThreadLock::unlock: Going to unlock %",
        "ThreadLock::unlock: Unlocked",
    };
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(records[0].numbers, std::vector<uint64_t>{address});
    EXPECT_EQ(records[0].texts, std::vector<std::string>{"non-blocking"});
    EXPECT_EQ(records[2].texts, std::vector<std::string>{"blocking"});
    EXPECT_EQ(records[4].numbers, std::vector<uint64_t>{address});
    for (const TraceRecord& record : records) {
        EXPECT_EQ(record.level, 8);
    }
}

TEST_F(ThreadLockTest, NoTraceIsBuiltBelowTheLoggersLevel) {
    tracedLevel = 7;
    ThreadLock lock;
    ASSERT_TRUE(lock.lock());
    ASSERT_TRUE(lock.unlock());
    EXPECT_TRUE(records.empty());
    // Shows that the list is empty because the level was refused, not because the hook was never
    // reached.
    EXPECT_GT(wantsCalls.load(), 0);
}

TEST_F(ThreadLockTest, NonBlockingLockFailsAtOnceWhileAnotherThreadHoldsIt) {
    ThreadLock lock;
    ASSERT_TRUE(lock.lock());
    // Drops the traces of the holder's own lock call, so the two records left belong to the failed
    // attempt.
    records.clear();
    EXPECT_FALSE(lockFromOtherThread(lock, false));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].text, "ThreadLock::lock: Failed to lock - lock belongs to thread %");
    EXPECT_EQ(records[1].numbers, std::vector<uint64_t>{ThreadLock::currentThreadId()});
    EXPECT_TRUE(lock.unlock());
}

TEST_F(ThreadLockTest, BlockingLockWaitsForTheHolder) {
    ThreadLock lock;
    ASSERT_TRUE(lock.lock());
    std::atomic<bool> released{false};
    // This only tells that the other thread has started, not that it is already blocked. The test
    // holds either way, because released is set before the unlock and so must be true by the time
    // the other thread gets the lock.
    std::promise<void> waiting;
    auto other = std::async(std::launch::async, [&] {
        waiting.set_value();
        const bool locked = lock.lock(true);
        const bool sawRelease = released.load();
        lock.unlock();
        return locked && sawRelease;
    });
    waiting.get_future().wait();
    released = true;
    ASSERT_TRUE(lock.unlock());
    EXPECT_TRUE(other.get());
}

TEST_F(ThreadLockTest, UnlockFailsForNonOwners) {
    // A lock that was never taken fails after the first trace, without one that names an owner.
    ThreadLock never;
    EXPECT_FALSE(never.unlock());
    EXPECT_EQ(texts(), std::vector<std::string>{"ThreadLock::unlock: Going to unlock %"});

    ThreadLock freed;
    ASSERT_TRUE(freed.lock());
    ASSERT_TRUE(freed.unlock());
    records.clear();
    EXPECT_FALSE(freed.unlock());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].text, "ThreadLock::unlock: Cannot unlock - locked by other thread %");
    // A lock that was taken and freed has no owner, so the thread in the trace is 0.
    EXPECT_EQ(records[1].numbers, std::vector<uint64_t>{0});

    ThreadLock held;
    ASSERT_TRUE(held.lock());
    // The refused unlock must leave the owner and the level of the holder untouched.
    const bool unlockedByOther =
        std::async(std::launch::async, [&held] { return held.unlock(); }).get();
    EXPECT_FALSE(unlockedByOther);
    EXPECT_EQ(held.getOwner(), ThreadLock::currentThreadId());
    EXPECT_EQ(held.getLevel(), 1u);
    EXPECT_TRUE(held.unlock());
}

TEST_F(ThreadLockTest, DestroyingAHeldLockReleasesItWhole) {
    auto lock = std::make_unique<ThreadLock>();
    ASSERT_TRUE(lock->lock());
    // Held at level 2, so that destruction has something to unwind. It shows as one "Unlocked"
    // with no nested step, which means both levels are dropped at once.
    ASSERT_TRUE(lock->lock());
    records.clear();
    lock.reset();
    const std::vector<std::string> expected = {"ThreadLock::unlock: Going to unlock %",
                                               "ThreadLock::unlock: Unlocked"};
    EXPECT_EQ(texts(), expected);
}

TEST_F(ThreadLockTest, TracesDoNotRecurseThroughLocksTakenByTheLogger) {
    ThreadLock loggerLock;
    lockTakenWhileTracing = &loggerLock;
    ThreadLock lock;
    ASSERT_TRUE(lock.lock());
    ASSERT_TRUE(lock.unlock());
    // Two records for lock and two for unlock. The logger's lock is also taken and freed during
    // each write, but those steps must add no records, or tracing would call itself without end.
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(loggerLock.getOwner(), 0u);
}

TEST_F(ThreadLockTest, WorksWithoutAHook) {
    ThreadLock::setTraceHook({});
    ThreadLock lock;
    ASSERT_TRUE(lock.lock());
    ASSERT_TRUE(lock.unlock());
    EXPECT_TRUE(records.empty());
}

TEST_F(ThreadLockTest, ThreadIdsAreDistinctAndNonZero) {
    const uint32_t mine = ThreadLock::currentThreadId();
    const uint32_t theirs =
        std::async(std::launch::async, [] { return ThreadLock::currentThreadId(); }).get();
    // Zero marks a free lock in getOwner, so no thread may have it as its id.
    EXPECT_NE(mine, 0u);
    EXPECT_NE(theirs, 0u);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(ThreadLock::currentThreadId(), mine);
}

TEST_F(ThreadLockTest, GuardsACounterBetweenThreads) {
    ThreadLock lock;
    // A plain int, so 2 times 2000 increments add up to 4000 reliably only if the lock keeps the
    // threads apart.
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            lock.lock();
            lock.lock();
            ++counter;
            lock.unlock();
            lock.unlock();
        }
    };
    // The hook is removed before the threads start, so it does not change while they use the lock.
    ThreadLock::setTraceHook({});
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(counter, 4000);
    EXPECT_EQ(lock.getOwner(), 0u);
}
