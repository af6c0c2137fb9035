/*
 * Drives an append-only file writer through the order it expects: open, lock, then size, append,
 * readAt or truncate, then close. Each call returns 0 or an errno value, so the tests compare
 * error codes directly and read the file back after closing to see what reached the disk. The
 * fixture supplies a temporary directory, dir_, and a record of requested waits, sleeps_.
 * FileSizeLimit makes real writes fall short, which shows that a failed append is rolled back.
 */
#include "libraries/platform/source/AppendFile.h"
#include "libraries/platform/source/FileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

using VeltraPlatform::AppendFile;
using VeltraPlatform::FileSystem;

namespace {

class AppendFileTest : public VeltraTest::SleepRecordingTest {};

// Lowers the file-size limit for the test's lifetime, so writes past it come up short
// (and SIGXFSZ, ignored here, would otherwise end the process).
class FileSizeLimit {
public:
    // The old limit is read before it is changed, and the signal is ignored before the lower limit
    // takes effect, so no write can meet the limit while SIGXFSZ still has its default action.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        // Only the soft limit moves. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

TEST_F(AppendFileTest, CreatesAMissingFileAndAppendsBlocks) {
    const std::string path = dir_.file("usage.data");
    {
        AppendFile file;
        ASSERT_EQ(0, file.open(path));
        ASSERT_EQ(0, file.lock(1, 10));
        // Starts at -1 so that the 0 expected below must have been written by the call.
        std::int64_t size = -1;
        ASSERT_EQ(0, file.size(size));
        EXPECT_EQ(0, size);
        ASSERT_EQ(0, file.append("first\n"));
        ASSERT_EQ(0, file.close());
    }
    AppendFile file;
    ASSERT_EQ(0, file.open(path));
    ASSERT_EQ(0, file.lock(1, 10));
    std::int64_t size = -1;
    ASSERT_EQ(0, file.size(size));
    EXPECT_EQ(6, size);
    ASSERT_EQ(0, file.append("second\n"));
    file.close();
    EXPECT_EQ("first\nsecond\n", VeltraTest::readFile(path));
}

TEST_F(AppendFileTest, RefusesDirectoriesMissingParentsAndDoubleOpens) {
    AppendFile file;
    EXPECT_EQ(EISDIR, file.open(dir_.path()));
    EXPECT_EQ(ENOENT, file.open(dir_.file("missing/usage.data")));
    EXPECT_FALSE(file.isOpen());
    ASSERT_EQ(0, file.open(dir_.file("usage.data")));
    // An object that is already open refuses before touching the second path, so other.data is not
    // even created.
    EXPECT_EQ(EBUSY, file.open(dir_.file("other.data")));
    EXPECT_FALSE(VeltraTest::fileExists(dir_.file("other.data")));
}

TEST_F(AppendFileTest, CallsOnAClosedFileFail) {
    AppendFile file;
    std::int64_t size = 0;
    EXPECT_EQ(EBADF, file.lock(1, 10));
    EXPECT_EQ(EBADF, file.size(size));
    EXPECT_EQ(EBADF, file.append("x"));
    // A failed read must clear the buffer, so a caller cannot take old bytes for new ones.
    std::string data = "stale";
    EXPECT_EQ(EBADF, file.readAt(0, 1, data));
    EXPECT_EQ("", data);
    EXPECT_EQ(EBADF, file.truncate(0));
    EXPECT_EQ(0, file.close());
}

TEST_F(AppendFileTest, ASecondWriterWaitsForTheLockAndGivesUp) {
    const std::string path = dir_.file("usage.data");
    AppendFile holder;
    ASSERT_EQ(0, holder.open(path));
    ASSERT_EQ(0, holder.lock(1, 10));

    AppendFile other;
    ASSERT_EQ(0, other.open(path));
    EXPECT_EQ(EWOULDBLOCK, other.lock(3, 25));
    // Three attempts have two waits between them; there is none after the last failure.
    EXPECT_EQ((std::vector<unsigned>{25, 25}), sleeps_);

    holder.close();
    EXPECT_EQ(0, other.lock(3, 25));
}

TEST_F(AppendFileTest, AShortWriteIsCutBackToTheOldSize) {
    const std::string path = dir_.write("usage.data", "whole block\n");
    AppendFile file;
    ASSERT_EQ(0, file.open(path));
    ASSERT_EQ(0, file.lock(1, 10));
    {
        // The file holds 12 bytes, so 8 of the 100 fit under the limit of 20. Those 8 have to be
        // cut off again.
        FileSizeLimit limit(20);
        EXPECT_EQ(EFBIG, file.append(std::string(100, 'x')));
    }
    file.close();
    EXPECT_EQ("whole block\n", VeltraTest::readFile(path));
}

// A block in pieces: either every piece is written, or none stays.
TEST_F(AppendFileTest, APieceThatDoesNotFitTakesTheEarlierPiecesBack) {
    const std::string path = dir_.write("usage.data", "whole block\n");
    AppendFile file;
    ASSERT_EQ(0, file.open(path));
    ASSERT_EQ(0, file.lock(1, 10));
    ASSERT_EQ(0, file.append({"head\n", "body\n", ""}));
    {
        // The file holds 12 + 10 = 22 bytes, which leaves 18 below the limit. The first two pieces
        // take 15 and the third gets at most 3, yet all of them must go.
        FileSizeLimit limit(40);
        EXPECT_EQ(EFBIG, file.append({"head\n", std::string(10, 'b'), std::string(100, 's')}));
    }
    file.close();
    EXPECT_EQ("whole block\nhead\nbody\n", VeltraTest::readFile(path));
}

TEST_F(AppendFileTest, ReadsAndCutsBackUnderTheLock) {
    const std::string path = dir_.write("usage.data", "0123456789");
    AppendFile file;
    ASSERT_EQ(0, file.open(path));
    ASSERT_EQ(0, file.lock(1, 10));
    std::string data;
    ASSERT_EQ(0, file.readAt(3, 4, data));
    EXPECT_EQ("3456", data);
    // Reading past the end is no error: offset 8 of 10 bytes gives the last two, and offset 20
    // gives an empty string.
    ASSERT_EQ(0, file.readAt(8, 100, data));
    EXPECT_EQ("89", data);
    ASSERT_EQ(0, file.readAt(20, 5, data));
    EXPECT_EQ("", data);
    // The next append must land at the new end, offset 4, without a gap up to the old size of 10.
    ASSERT_EQ(0, file.truncate(4));
    ASSERT_EQ(0, file.append("x"));
    file.close();
    EXPECT_EQ("0123x", VeltraTest::readFile(path));
}

} // namespace
