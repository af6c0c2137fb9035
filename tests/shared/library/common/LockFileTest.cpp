/*
 * Checks LockFile, which guards a target by creating a file with ".lock" added to its name,
 * holding lock time, expiry, owner token and a word about the target. The constructor reads a lock
 * file that is already there, lock takes a new one, and release removes it if it is the object's
 * own or has expired. The tests play other writers with a second object or with text from
 * ForeignLock, and move time through now_. Where a lock file has no readable times its age on disk
 * counts, so such a test works with real time.
 */
#include "shared/library/common/LockFile.h"
#include "tests/shared/library/common/ForeignLock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

using Veltra::DateTime;
using Veltra::LockFile;
using Veltra::TimeSpan;
using VeltraTest::TempDir;

namespace {

const long long START = 1700000000; // 2023-11-14T22:13:20Z

class LockFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // zone_ has set the variable by now, so the reset makes DateTime use it; tests that change
        // the zone later must call the reset again.
        DateTime::resetProcessZone();
        DateTime::setClock([this] { return now_; });
        target_ = dir_.file("data.txt");
    }
    void TearDown() override {
        DateTime::setClock(DateTime::Clock());
        DateTime::resetProcessZone();
    }

    std::vector<std::string> lockLines() {
        std::vector<std::string> lines;
        std::string content = VeltraTest::readFile(target_ + ".lock");
        std::string line;
        for (char ch : content) {
            if (ch == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += ch;
            }
        }
        // Text after the last line feed would not become a line, so it is reported here and not
        // silently dropped.
        EXPECT_TRUE(line.empty()) << "every line ends in a line feed";
        return lines;
    }

    void writeForeignLock(long long expiry) {
        dir_.write("data.txt.lock", ForeignLock::text(START, expiry));
    }

    VeltraTest::EnvGuard zone_{"VELTRA_TZ", "+00:00"};
    TempDir dir_;
    std::string target_;
    long long now_ = START;
};

TEST_F(LockFileTest, LockWritesFourLines) {
    struct Case {
        bool holdTarget;
        const char* lastLine;
    };
    // data.txt is never created here, so the last line follows the argument and not the disk. The
    // second pass can lock only because the first one released.
    for (const Case& c : {Case{true, "original"}, Case{false, "missing"}}) {
        LockFile lock(target_);
        EXPECT_FALSE(lock.isLocked());
        ASSERT_TRUE(lock.lock(TimeSpan(30), c.holdTarget));
        EXPECT_TRUE(lock.isLocked());
        std::vector<std::string> lines = lockLines();
        ASSERT_EQ(4u, lines.size());
        EXPECT_EQ("2023-11-14T22:13:20Z", lines[0]);
        EXPECT_EQ("2023-11-14T22:13:50Z", lines[1]);
        EXPECT_EQ(lock.getOwnerToken(), lines[2]);
        EXPECT_EQ(c.lastLine, lines[3]);
        EXPECT_TRUE(lock.release());
        EXPECT_FALSE(lock.isLocked());
        EXPECT_FALSE(VeltraTest::fileExists(target_ + ".lock"));
    }
}

TEST_F(LockFileTest, TokensAreUniqueAndCarryTheProcessId) {
    std::set<std::string> tokens;
    // A token is 10 characters, then a dash and the process id; with id 1234 it would be 15
    // characters long. now_ stands still in the loop, so time alone cannot make the tokens differ.
    const std::string pid = "-" + std::to_string(::getpid());
    for (int i = 0; i < 500; ++i) {
        std::string token = LockFile::makeToken();
        ASSERT_EQ(10 + pid.size(), token.size());
        EXPECT_EQ(pid, token.substr(10));
        tokens.insert(token);
    }
    EXPECT_EQ(500u, tokens.size()) << "same second, same process, still different";
}

TEST_F(LockFileTest, ExistingLockFileIsRead) {
    std::string lockTarget = dir_.write("data.txt", "x");
    writeForeignLock(START + 100);
    LockFile lock(lockTarget);
    EXPECT_TRUE(lock.isLocked());
    // isOriginal depends on the target on disk: with the same kind of lock text it is true here,
    // where data.txt exists, and false in the next test, where it does not.
    EXPECT_TRUE(lock.isOriginal());
    EXPECT_TRUE(lock.isTargetHeld());
    EXPECT_EQ("foreign-1", lock.getStoredToken());
    EXPECT_EQ(START + 100, lock.getExpiry().getSeconds());
    EXPECT_FALSE(lock.take(false)) << "locked already";
}

TEST_F(LockFileTest, ForeignLockIsKeptUntilItExpires) {
    writeForeignLock(START + 100);
    LockFile lock(target_);
    EXPECT_FALSE(lock.isOriginal());
    // A live foreign lock makes release fail and the object stay locked. After the expiry the same
    // call removes the file, and the object can then take a lock itself.
    EXPECT_FALSE(lock.release());
    EXPECT_TRUE(lock.isLocked());
    EXPECT_TRUE(VeltraTest::fileExists(target_ + ".lock"));

    now_ = START + 101;
    EXPECT_TRUE(lock.release());
    EXPECT_FALSE(lock.isLocked());
    EXPECT_FALSE(VeltraTest::fileExists(target_ + ".lock"));
    EXPECT_TRUE(lock.lock(TimeSpan(30), false));
}

TEST_F(LockFileTest, TakingIsAtomic) {
    LockFile first(target_);
    // Constructed before the first lock is taken, so it has seen no lock file. Its own attempt
    // must discover the other holder when it creates the file, not from what it read earlier.
    LockFile second(target_);
    EXPECT_TRUE(first.lock(TimeSpan(30), false));
    EXPECT_FALSE(first.isTakenByOther());
    EXPECT_FALSE(second.lock(TimeSpan(30), false));
    EXPECT_FALSE(second.isLocked());
    // The loser learns that another writer holds the lock, not that locking failed.
    EXPECT_TRUE(second.isTakenByOther());
    EXPECT_EQ(first.getOwnerToken(), lockLines()[2]);
}

TEST_F(LockFileTest, ALockFileThatCannotBeMadeIsNoOtherWritersLock) {
    LockFile lock(dir_.file("missing/data.txt"));
    EXPECT_FALSE(lock.lock(TimeSpan(30), false));
    // The directory does not exist, so creating the file fails for another reason than a holder. A
    // caller that took this for a lock would wait for a release that never comes.
    EXPECT_FALSE(lock.isTakenByOther());
}

TEST_F(LockFileTest, ReleaseNeverRemovesAnotherHoldersLock) {
    LockFile mine(target_);
    ASSERT_TRUE(mine.lock(TimeSpan(30), true));
    // Our lock expired, another writer broke it and holds its own now.
    ::unlink((target_ + ".lock").c_str());
    writeForeignLock(START + 1000);
    // The object still believes that it holds the lock, so release has to read the token on disk
    // and compare it before it removes anything.
    EXPECT_FALSE(mine.release());
    EXPECT_EQ("foreign-1", lockLines()[2]);
}

TEST_F(LockFileTest, ReleaseAfterTheLockFileVanished) {
    LockFile mine(target_);
    ASSERT_TRUE(mine.lock(TimeSpan(30), false));
    ::unlink((target_ + ".lock").c_str());
    // A lock file that is already gone counts as released, since nothing is left to remove.
    EXPECT_TRUE(mine.release());
    EXPECT_FALSE(mine.isLocked());
}

TEST_F(LockFileTest, UnreadableLockFileCountsUntilItIsOld) {
    dir_.write("data.txt.lock", "");
    LockFile lock(target_);
    EXPECT_TRUE(lock.isLocked());
    // An empty lock file has no expiry, so its age comes from the file's time on disk, which is
    // real time. now_ therefore has to leave START for the real present before the hour is added.
    now_ = ::time(nullptr);
    EXPECT_FALSE(lock.release()) << "may be a writer creating it right now";
    now_ += 3600;
    EXPECT_TRUE(lock.release());
    EXPECT_FALSE(VeltraTest::fileExists(target_ + ".lock"));
}

TEST_F(LockFileTest, DestructorReleasesOnlyItsOwnLock) {
    {
        LockFile lock(target_);
        ASSERT_TRUE(lock.lock(TimeSpan(30), false));
    }
    EXPECT_FALSE(VeltraTest::fileExists(target_ + ".lock"));

    // This lock has expired, so release would remove it. The destructor must not, because this
    // object never took the lock.
    writeForeignLock(START - 10);
    {
        LockFile expired(target_);
        EXPECT_TRUE(expired.isLocked());
    }
    EXPECT_TRUE(VeltraTest::fileExists(target_ + ".lock")) << "only read, never taken";
}

// A writer in one zone and a writer in another read the same lock and expiry times,
// and so does a lock file of the old form without a zone, read in local time.
TEST_F(LockFileTest, LockTimesMeanTheSameInEveryZone) {
    struct Case {
        const char* writerZone;
        const char* readerZone;
    };
    for (const Case& c :
         {Case{"+10:00", "+00:00"}, Case{"+00:00", "-05:00"}, Case{"-05:00", "+10:00"}}) {
        SCOPED_TRACE(std::string(c.writerZone) + " to " + c.readerZone);
        VeltraTest::EnvGuard writerZone("VELTRA_TZ", c.writerZone);
        DateTime::resetProcessZone();
        LockFile writer(target_);
        ASSERT_TRUE(writer.lock(TimeSpan(30), false));

        VeltraTest::EnvGuard readerZone("VELTRA_TZ", c.readerZone);
        // The variable has changed again, and without a reset the reader would keep using the
        // writer's zone.
        DateTime::resetProcessZone();
        LockFile reader(target_);
        ASSERT_TRUE(reader.isLocked());
        EXPECT_EQ(START, reader.getLockTime().getSeconds());
        EXPECT_EQ(START + 30, reader.getExpiry().getSeconds());
        // The span ends at START + 30, so one second before it the lock is kept and one second
        // after it the lock is broken.
        now_ = START + 29;
        EXPECT_FALSE(reader.release());
        now_ = START + 31;
        EXPECT_TRUE(reader.release());
        EXPECT_FALSE(VeltraTest::fileExists(target_ + ".lock"));
        // The next writer locks at now_ and its times are compared with START, so the clock has to
        // go back.
        now_ = START;
    }
    VeltraTest::EnvGuard oldZone("VELTRA_TZ", "+01:00");
    DateTime::resetProcessZone();
    dir_.write("data.txt.lock", "2023-11-14T23:13:20\n2023-11-14T23:13:50\nforeign-1\nmissing\n");
    LockFile old(target_);
    // 23:13:20 read at +01:00 is 22:13:20Z, which is START.
    EXPECT_EQ(START, old.getLockTime().getSeconds());
    EXPECT_EQ(START + 30, old.getExpiry().getSeconds());
}

// In the hour that is repeated when daylight-saving time ends, a live lock taken in
// its second run stays live for its whole span.
TEST_F(LockFileTest, ALockTakenInTheRepeatedHourLastsItsSpan) {
    VeltraTest::EnvGuard zone("VELTRA_TZ", "+01:00 (+01:00 3M5W6D2H-10M5W6D3H)");
    DateTime::resetProcessZone();
    // 2021-10-31T01:30:00Z is 02:30 local time for the second time that night.
    const long long seam = 1635643800;
    now_ = seam;
    LockFile holder(target_);
    ASSERT_TRUE(holder.lock(TimeSpan(30), false));
    now_ = seam + 5;
    LockFile other(target_);
    // Local time without a zone would be ambiguous here: 02:30 taken as its first run is an hour
    // earlier, so the expiry would read as seam + 30 - 3600 and the live lock would look long
    // expired.
    EXPECT_EQ(seam + 30, other.getExpiry().getSeconds());
    EXPECT_FALSE(other.release());
    EXPECT_TRUE(VeltraTest::fileExists(target_ + ".lock"));
    EXPECT_TRUE(holder.release());
}

} // namespace
