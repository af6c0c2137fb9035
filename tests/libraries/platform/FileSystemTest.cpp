/*
 * Exercises the file helpers against a real temporary directory: status, listing, copy, rename,
 * streams, locks, atomic writes, random names and time. Most calls return 0 or an errno value and
 * fill an output argument, so a test checks the code first and the result after it. Sleeping,
 * random bytes and the steady clock go through replaceable functions shared by the whole process,
 * which the fixture puts back after each test. One test forks a writer and kills it midway to see
 * what is left on disk.
 */
#include "libraries/platform/source/FileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using VeltraPlatform::FileSystem;

namespace {

class FileSystemTest : public VeltraTest::SleepRecordingTest {
protected:
    void TearDown() override {
        SleepRecordingTest::TearDown();
        // An empty function brings back the built-in source. The setting is static, so a fake left
        // in place would leak into the tests that follow.
        FileSystem::setRandomSource(FileSystem::RandomSource());
        FileSystem::setSteadyClock(FileSystem::SteadyClock());
    }

    // Follows links and keeps the nine permission bits, leaving out the file type and the set-id
    // bits.
    unsigned permissions(const std::string& path) {
        struct stat info;
        EXPECT_EQ(0, ::stat(path.c_str(), &info));
        return info.st_mode & 0777;
    }
};

TEST_F(FileSystemTest, BackslashesBecomeSlashes) {
    EXPECT_EQ("/a/b/c", FileSystem::nativePath("\\a\\b/c"));
    dir_.write("sub/file.txt", "x");
    EXPECT_TRUE(FileSystem::exists(dir_.path() + "\\sub\\file.txt"));
    // An empty path must not be taken for the current directory or the root.
    EXPECT_FALSE(FileSystem::exists(""));
    EXPECT_TRUE(FileSystem::exists("/"));
}

TEST_F(FileSystemTest, StatusTellsKindSizeAndWritability) {
    std::string file = dir_.write("data.bin", "12345");
    FileSystem::Status status;
    ASSERT_EQ(0, FileSystem::status(file, status));
    EXPECT_TRUE(status.isRegular);
    EXPECT_FALSE(status.isDirectory);
    EXPECT_TRUE(status.isWritable);
    EXPECT_EQ(5, status.size);
    EXPECT_GT(status.modifyTime, 0);

    ASSERT_EQ(0, FileSystem::setWritable(file, false));
    ASSERT_EQ(0, FileSystem::status(file, status));
    EXPECT_FALSE(status.isWritable);
    // Taking writability away clears the write bit for owner, group and others alike.
    EXPECT_EQ(0u, permissions(file) & 0222);

    ASSERT_EQ(0, FileSystem::status(dir_.path(), status));
    EXPECT_TRUE(status.isDirectory);
    EXPECT_EQ(ENOENT, FileSystem::status(dir_.file("missing"), status));
}

TEST_F(FileSystemTest, ListingIsSortedAndSkipsDots) {
    // Written out of order, so the sorted result cannot come from the order of creation.
    for (const char* name : {"b.conf", "a.conf", "C.conf", "z"}) {
        dir_.write(name, "x");
    }
    ASSERT_EQ(0, FileSystem::makeDirectory(dir_.file("m")));
    std::vector<FileSystem::Entry> entries;
    ASSERT_EQ(0, FileSystem::listDirectory(dir_.path(), entries));
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    // The order is by byte value, which puts the capital C before the small letters; files and
    // directories are mixed.
    EXPECT_EQ((std::vector<std::string>{"C.conf", "a.conf", "b.conf", "m", "z"}), names);
    EXPECT_TRUE(entries[3].isDirectory);
    EXPECT_TRUE(entries[4].isRegular);
    EXPECT_EQ(ENOENT, FileSystem::listDirectory(dir_.file("none"), entries));
}

TEST_F(FileSystemTest, CopyKeepsOrReplacesTheTarget) {
    std::string from = dir_.write("from", "new content");
    std::string to = dir_.write("to", "old");
    ::chmod(from.c_str(), 0640);

    // Without leave to replace, an existing target is an error and keeps its content.
    EXPECT_EQ(EEXIST, FileSystem::copyFile(from, to, false));
    EXPECT_EQ("old", VeltraTest::readFile(to));

    ASSERT_EQ(0, FileSystem::copyFile(from, to, true));
    EXPECT_EQ("new content", VeltraTest::readFile(to));
    // The replaced file takes the mode of the source, not the one it had before.
    EXPECT_EQ(0640u, permissions(to));

    ASSERT_EQ(0, FileSystem::copyFile(from, dir_.file("fresh"), false));
    EXPECT_EQ("new content", VeltraTest::readFile(dir_.file("fresh")));

    EXPECT_EQ(EISDIR, FileSystem::copyFile(dir_.path(), dir_.file("dircopy"), true));
    EXPECT_EQ(ENOENT, FileSystem::copyFile(dir_.file("missing"), dir_.file("x"), true));

    std::vector<FileSystem::Entry> entries;
    FileSystem::listDirectory(dir_.path(), entries);
    // The three are from, to and fresh; the two failed copies above must not have made a target
    // either.
    EXPECT_EQ(3u, entries.size()) << "no temporary copy is left behind";
}

TEST_F(FileSystemTest, RenameWithAndWithoutReplacing) {
    std::string from = dir_.write("from", "A");
    std::string to = dir_.write("to", "B");
    // Plain rename replaces silently, so the refusal has to be asked for and must leave both files
    // alone.
    EXPECT_EQ(EEXIST, FileSystem::renameFile(from, to, false));
    EXPECT_EQ("B", VeltraTest::readFile(to));
    ASSERT_EQ(0, FileSystem::renameFile(from, to, true));
    EXPECT_EQ("A", VeltraTest::readFile(to));
    EXPECT_FALSE(FileSystem::exists(from));
    ASSERT_EQ(0, FileSystem::renameFile(to, dir_.file("moved"), false));
    EXPECT_EQ("A", VeltraTest::readFile(dir_.file("moved")));
    EXPECT_EQ(ENOENT, FileSystem::renameFile(from, to, true));
}

TEST_F(FileSystemTest, RemoveRefusesDirectories) {
    std::string file = dir_.write("f", "x");
    EXPECT_EQ(0, FileSystem::removeFile(file));
    EXPECT_EQ(ENOENT, FileSystem::removeFile(file));
    ASSERT_EQ(0, FileSystem::makeDirectory(dir_.file("d")));
    // Which error a directory gives differs between systems, so the test asks only that there is
    // one.
    EXPECT_NE(0, FileSystem::removeFile(dir_.file("d")));
    EXPECT_EQ(EEXIST, FileSystem::makeDirectory(dir_.file("d")));
}

TEST_F(FileSystemTest, StreamsAreCloseOnExecAndNeverDirectories) {
    int error = 0;
    // The C library can open a directory for reading and fail only at the first read, so the
    // refusal has to come at opening.
    std::FILE* stream = FileSystem::openStream(dir_.path(), "rb", error);
    EXPECT_EQ(nullptr, stream);
    EXPECT_EQ(EISDIR, error);

    stream = FileSystem::openStream(dir_.file("missing"), "rb", error);
    EXPECT_EQ(nullptr, stream);
    EXPECT_EQ(ENOENT, error);

    stream = FileSystem::openStream(dir_.file("new"), "w+b", error);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(0, error);
    // The flag keeps the descriptor from being inherited by programs this process starts.
    EXPECT_NE(0, ::fcntl(::fileno(stream), F_GETFD) & FD_CLOEXEC);
    std::fputs("0123456789", stream);
    EXPECT_EQ(0, FileSystem::syncStream(stream));
    // Origin 2 is the end of the stream: 10 bytes less 4 gives position 6.
    EXPECT_EQ(0, FileSystem::seekStream(stream, -4, 2));
    EXPECT_EQ(6, FileSystem::tellStream(stream));
    // 3 is none of the standard origins (0, 1 and 2), so it is refused as an invalid argument.
    EXPECT_EQ(EINVAL, FileSystem::seekStream(stream, 0, 3));
    // The position, 6, lies past the new end, and closing must not stretch the file back to it.
    EXPECT_EQ(0, FileSystem::truncateStream(stream, 3));
    std::fclose(stream);
    EXPECT_EQ("012", VeltraTest::readFile(dir_.file("new")));
}

TEST_F(FileSystemTest, SecondStreamLockFailsAfterItsAttempts) {
    std::string file = dir_.write("data", "");
    int error = 0;
    std::FILE* first = FileSystem::openStream(file, "ab", error);
    // Two streams of one process must still shut each other out, so the lock has to belong to the
    // open file. Classic per-process record locks would let the second one through.
    std::FILE* second = FileSystem::openStream(file, "ab", error);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0, FileSystem::lockStream(first, 3, 10));
    EXPECT_EQ(EWOULDBLOCK, FileSystem::lockStream(second, 3, 10));
    EXPECT_EQ((std::vector<unsigned>{10, 10}), sleeps_);
    // Closing the stream releases its lock; there is no separate unlock here.
    std::fclose(first);
    EXPECT_EQ(0, FileSystem::lockStream(second, 3, 10));
    std::fclose(second);
}

TEST_F(FileSystemTest, ExclusiveCreateHasOneWinner) {
    std::string path = dir_.file("x.lock");
    ASSERT_EQ(0, FileSystem::createExclusive(path, "first\n"));
    // The loser gets an error and must not touch the winner's content.
    EXPECT_EQ(EEXIST, FileSystem::createExclusive(path, "second\n"));
    EXPECT_EQ("first\n", VeltraTest::readFile(path));
    EXPECT_EQ(ENOENT, FileSystem::createExclusive(dir_.file("no/dir/x.lock"), "a"));
}

TEST_F(FileSystemTest, RemoveIfAcceptedDecidesOnTheContent) {
    std::string path = dir_.write("x.lock", "token-1\n");
    std::string seen;
    auto keep = [&seen](const std::string& content, std::int64_t modifyTime) {
        seen = content;
        // False for a file of today, so the file is kept and the call reports ECANCELED. The
        // content is stored on the way to show that the callback saw the real text.
        return modifyTime < 0;
    };
    EXPECT_EQ(ECANCELED, FileSystem::removeIfAccepted(path, keep));
    EXPECT_EQ("token-1\n", seen);
    EXPECT_TRUE(FileSystem::exists(path));

    auto remove = [](const std::string& content, std::int64_t) { return content == "token-1\n"; };
    EXPECT_EQ(0, FileSystem::removeIfAccepted(path, remove));
    EXPECT_FALSE(FileSystem::exists(path));
    // With the file gone, the answer is ENOENT and not the callback's verdict.
    EXPECT_EQ(ENOENT, FileSystem::removeIfAccepted(path, remove));
}

TEST_F(FileSystemTest, AtomicWriteKeepsTheModeAndLeavesNoTemporary) {
    std::string path = dir_.write("text", "old");
    ::chmod(path.c_str(), 0600);
    ASSERT_EQ(0, FileSystem::writeFileAtomic(path, "new text"));
    EXPECT_EQ("new text", VeltraTest::readFile(path));
    EXPECT_EQ(0600u, permissions(path));

    // The failed write is followed by a listing, so a temporary left by either call would show.
    EXPECT_NE(0, FileSystem::writeFileAtomic(dir_.file("missing/text"), "x"));
    std::vector<FileSystem::Entry> entries;
    FileSystem::listDirectory(dir_.path(), entries);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("text", entries[0].name);
}

// Whether the process has a file of the directory open for writing, other than
// `except`: its work file, named or not.
bool writesInto(pid_t pid, const std::string& directory, const std::string& except) {
    // On Linux this directory holds one link per open descriptor, and an unnamed work file still
    // shows a path inside its directory.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<FileSystem::Entry> entries;
    FileSystem::listDirectory(fds, entries);
    for (const FileSystem::Entry& entry : entries) {
        char target[4096];
        const ssize_t size =
            ::readlink((fds + "/" + entry.name).c_str(), target, sizeof target - 1);
        // readlink adds no terminator, so the length must be given. A descriptor closed since the
        // listing gives -1, which becomes an empty string and matches nothing.
        const std::string link(target, size > 0 ? static_cast<std::size_t>(size) : 0);
        // The slash keeps a sibling directory with a longer name from matching. The copy's source
        // is excepted because it is open too, but for reading.
        if (link.rfind(directory + "/", 0) == 0 && link != except) {
            return true;
        }
    }
    return false;
}

// A writer killed while it replaces a file (or makes it anew) leaves the old file or
// the new one, and no temporary file beside it.
TEST_F(FileSystemTest, AWriterKilledWhileReplacingLeavesNoTemporary) {
    // 8 MiB makes each write last long enough to be caught halfway.
    const std::string big(8 << 20, 'x');
    const std::string path = dir_.file("text");
    const std::string source = dir_.write("source/big", big);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Even rounds write from memory and odd rounds copy, so both ways of replacing a file are
        // interrupted.
        const bool copying = round % 2 == 1;
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The child never leaves this loop by itself, so it cannot run on into the rest of the
            // test; the kill below ends it.
            for (;;) {
                if (copying) {
                    FileSystem::copyFile(source, path, true);
                } else {
                    FileSystem::writeFileAtomic(path, big);
                }
            }
        }
        // The sign: the writer fills its work file.
        for (int look = 0; look < 1000000 && !writesInto(writer, dir_.path(), source); ++look) {
        }
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);

        std::vector<FileSystem::Entry> entries;
        FileSystem::listDirectory(dir_.path(), entries);
        std::set<std::string> names;
        for (const FileSystem::Entry& entry : entries) {
            names.insert(entry.name);
        }
        // Both outcomes are right: a writer killed before its first finished round leaves no
        // target. "source" is the directory that holds the file to copy.
        const std::set<std::string> expected = VeltraTest::fileExists(path)
                                                   ? std::set<std::string>{"source", "text"}
                                                   : std::set<std::string>{"source"};
        EXPECT_EQ(expected, names);
        if (VeltraTest::fileExists(path)) {
            // A target that exists must have its full length, since a half-written one may never
            // appear under the final name.
            EXPECT_EQ(big.size(), VeltraTest::readFile(path).size());
        }
        if (round == 2) {
            ::unlink(path.c_str()); // the next writer makes it anew
        }
    }
}

TEST_F(FileSystemTest, TempNamesAreFreshAndInTmpdir) {
    VeltraTest::EnvGuard tmpdir("TMPDIR", dir_.path());
    std::string name = FileSystem::tempName("veltra");
    // The 7 is the length of "/veltra", the separator and the prefix.
    EXPECT_EQ(dir_.path() + "/veltra", name.substr(0, dir_.path().size() + 7));
    EXPECT_FALSE(FileSystem::exists(name));
    // The names differ although neither file was created, so the difference comes from the random
    // part and not from a check on disk.
    EXPECT_NE(name, FileSystem::tempName("veltra"));

    // A source that repeats itself: the name it gives first is taken, so the next differs.
    int calls = 0;
    FileSystem::setRandomSource([&calls](unsigned char* buffer, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            // Halving the count makes calls come in equal pairs: 0 and 1 fill the buffer with 0, 2
            // and 3 with 1.
            buffer[i] = static_cast<unsigned char>(calls / 2);
        }
        ++calls;
    });
    std::string first = FileSystem::tempName("t");
    // The write helper takes a name relative to the directory, so the directory and its slash are
    // cut off.
    dir_.write(first.substr(dir_.path().size() + 1), "taken");
    // Starting the source over makes it offer the same bytes again. That name now exists on disk,
    // so tempName has to notice and draw once more.
    calls = 0;
    std::string second = FileSystem::tempName("t");
    EXPECT_NE(first, second);
    EXPECT_FALSE(FileSystem::exists(second));
}

TEST_F(FileSystemTest, TempNamesWithoutTmpdirGoToTmp) {
    VeltraTest::EnvGuard tmpdir("TMPDIR");
    // Six characters cover "/tmp/p"; the random part after them is not compared.
    EXPECT_EQ("/tmp/p", FileSystem::tempName("p").substr(0, 6));
}

TEST_F(FileSystemTest, RandomTokensUseLettersAndDigits) {
    std::set<std::string> tokens;
    for (int i = 0; i < 200; ++i) {
        std::string token = FileSystem::randomToken(10);
        ASSERT_EQ(10u, token.size());
        EXPECT_EQ(std::string::npos,
                  token.find_first_not_of(
                      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        tokens.insert(token);
    }
    // There are 62 possible characters in each of ten places, so a repeat among 200 tokens points
    // to a poor source and not to bad luck.
    EXPECT_EQ(200u, tokens.size());
}

TEST_F(FileSystemTest, SleepAndTheSteadyClockGoThroughSeams) {
    FileSystem::sleep(2000);
    // The wait is recorded in milliseconds, just as it was asked for.
    EXPECT_EQ((std::vector<unsigned>{2000}), sleeps_);
    FileSystem::Sleeper previous = FileSystem::setSleeper(FileSystem::Sleeper());
    // Setting a sleeper returns the one it replaces, here the fixture's recorder, so a caller can
    // put it back.
    EXPECT_TRUE(static_cast<bool>(previous));

    FileSystem::setSteadyClock([] { return std::int64_t{42}; });
    EXPECT_EQ(42, FileSystem::steadyMilliseconds());
    // Replaces the fixed clock with an empty one, which brings back the real clock. The readings
    // after it may be equal but must not go backwards.
    EXPECT_TRUE(static_cast<bool>(FileSystem::setSteadyClock(FileSystem::SteadyClock())));
    std::int64_t first = FileSystem::steadyMilliseconds();
    EXPECT_LE(first, FileSystem::steadyMilliseconds());
}

} // namespace
