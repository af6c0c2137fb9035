/*
 * Runs BasicFile against real files in a temporary directory and compares lines, positions, states
 * and the bytes left on disk. Many of the checks turn on the gap between where the caller stands
 * and how far the buffer has read ahead. Methods report success by their return value and the
 * reason through getState(), so a test asks for the state right after the call, before another
 * call replaces it.
 */
#include "shared/library/common/BasicFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

using Veltra::BasicFile;
using VeltraTest::TempDir;

namespace {

// isEof() has to turn true right after the last line is delivered, or the loop would run once more
// and its readLine() would fail. An empty file is at its end at once and yields no lines.
std::vector<std::string> readAllLines(const std::string& path) {
    BasicFile file;
    EXPECT_TRUE(file.open(path, BasicFile::MODE_READ));
    std::vector<std::string> lines;
    std::string line;
    while (!file.isEof()) {
        EXPECT_TRUE(file.readLine(line));
        lines.push_back(line);
    }
    EXPECT_FALSE(file.readLine(line));
    return lines;
}

TEST(BasicFileTest, ReadLineAcrossTheBufferAndWithoutFinalLineFeed) {
    TempDir dir;
    const std::string longLine(3000, 'x');
    // One byte short of the buffer, so the byte after it is the buffer's last. A line feed there
    // ends the line exactly on the edge, and the next line starts with a fresh fill.
    const std::string nearEdge(BasicFile::BUFFER_SIZE - 1, 'y');
    struct Case {
        const char* title;
        std::string content;
        std::vector<std::string> lines;
    };
    // Carriage returns are dropped wherever they stand, not just before a line feed, so "a\rb\r\n"
    // gives "ab".
    const std::vector<Case> cases = {
        {"short lines", "a\nbb\nccc\n", {"a", "bb", "ccc"}},
        {"no final line feed", "a\nlast", {"a", "last"}},
        {"line longer than the buffer", longLine + "\nend\n", {longLine, "end"}},
        // The carriage return is the last byte of one buffer, its line feed the first of the next.
        {"CR LF split by the buffer", nearEdge + "\r\nnext\r\n", {nearEdge, "next"}},
        {"line feed on the buffer edge", nearEdge + "\n" + longLine, {nearEdge, longLine}},
        {"empty lines", "\n\nx", {"", "", "x"}},
        {"carriage returns inside", "a\rb\r\n", {"ab"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        std::string path = dir.write("f.txt", c.content);
        EXPECT_EQ(c.lines, readAllLines(path)) << c.title;
    }
}

TEST(BasicFileTest, OpenModesAndStates) {
    TempDir dir;
    BasicFile file;
    EXPECT_EQ(BasicFile::STATE_NOT_OPEN, file.getState());
    // MODE_NONE succeeds without opening anything, so a true result alone does not mean isOpen().
    EXPECT_TRUE(file.open(dir.file("x"), BasicFile::MODE_NONE));
    EXPECT_FALSE(file.isOpen());

    EXPECT_FALSE(file.open(dir.file("x"), 7));
    EXPECT_EQ(BasicFile::STATE_BAD_MODE, file.getState());

    EXPECT_FALSE(file.open(dir.file("missing"), BasicFile::MODE_READ));
    EXPECT_EQ(BasicFile::STATE_CANNOT_OPEN, file.getState());
    EXPECT_EQ(ENOENT, file.getErrorNumber());

    // Linux lets a directory be opened for reading, so this refusal takes more than the plain open
    // call.
    EXPECT_FALSE(file.open(dir.path(), BasicFile::MODE_READ)) << "a directory is no file";
    EXPECT_EQ(EISDIR, file.getErrorNumber());

    std::string first = dir.write("first", "1");
    ASSERT_TRUE(file.open(first, BasicFile::MODE_APPEND));
    // The second open fails before it touches the disk: the first file stays attached and "second"
    // is not created.
    EXPECT_FALSE(file.open(dir.file("second"), BasicFile::MODE_WRITE));
    EXPECT_EQ(BasicFile::STATE_ALREADY_OPEN, file.getState());
    EXPECT_EQ(first, file.getPath());
    EXPECT_FALSE(VeltraTest::fileExists(dir.file("second")));

    std::string line;
    EXPECT_FALSE(file.readLine(line));
    EXPECT_EQ(BasicFile::STATE_NOT_READING, file.getState());
    EXPECT_TRUE(file.isEof()) << "not open for reading";
    EXPECT_TRUE(file.writeLine("2"));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(BasicFile::STATE_CLOSED, file.getState());
    EXPECT_EQ("12\n", VeltraTest::readFile(first));

    // STATE_CLOSED lasts until the next call that needs an open file, which replaces it with
    // STATE_NOT_OPEN.
    EXPECT_FALSE(file.seek(0, 0));
    EXPECT_EQ(BasicFile::STATE_NOT_OPEN, file.getState());
}

TEST(BasicFileTest, SeekOriginsAndSize) {
    TempDir dir;
    BasicFile file;
    ASSERT_TRUE(file.open(dir.write("f", "line1\nline2\nline3\n"), BasicFile::MODE_READ));
    EXPECT_EQ(18, file.getSize());
    std::string line;
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ(6, file.tell()) << "the reader's position, not the buffer's";
    // Origin 1 counts from the reader's position: 6 + 6 = 12, the start of "line3". Counted from
    // the end of the buffered bytes, the seek would land elsewhere.
    EXPECT_TRUE(file.seek(6, 1));
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ("line3", line);
    EXPECT_TRUE(file.isEof());
    // Origin 2 counts from the end, 18 - 6 = 12, and moving back clears the end state.
    EXPECT_TRUE(file.seek(-6, 2));
    EXPECT_FALSE(file.isEof());
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ("line3", line);
    EXPECT_TRUE(file.seek(0, 0));
    std::string text;
    EXPECT_EQ(8, file.read(text, 8));
    EXPECT_EQ("line1\nli", text);
    // The count is an upper limit: 18 - 8 = 10 bytes are left, and they replace the old text.
    EXPECT_EQ(10, file.read(text, 100));
    EXPECT_EQ("ne2\nline3\n", text);
    EXPECT_FALSE(file.seek(0, 3));
    EXPECT_EQ(BasicFile::STATE_BAD_ORIGIN, file.getState());
}

TEST(BasicFileTest, WriteAfterReadLandsWhereTheReaderStopped) {
    TempDir dir;
    std::string path = dir.write("f", "aaaa\nbbbb\ncccc\n");
    BasicFile file;
    ASSERT_TRUE(file.open(path, BasicFile::MODE_READ_UPDATE));
    std::string line;
    ASSERT_TRUE(file.readLine(line));
    // The first line takes 5 bytes, so the write covers bytes 5 to 8 even if the buffer has read
    // further. The next read starts at byte 9, the line feed left over from "bbbb", and gives an
    // empty line.
    ASSERT_TRUE(file.write("XXXX"));
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ("", line);
    ASSERT_TRUE(file.readLine(line));
    EXPECT_EQ("cccc", line);
    EXPECT_TRUE(file.close());
    EXPECT_EQ("aaaa\nXXXX\ncccc\n", VeltraTest::readFile(path));
}

TEST(BasicFileTest, LargeReadIntoAString) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 100000; ++i) {
        content += static_cast<char>('a' + i % 26);
    }
    BasicFile file;
    ASSERT_TRUE(file.open(dir.write("big", content), BasicFile::MODE_READ));
    std::string text;
    EXPECT_EQ(100000, file.read(text, file.getSize()));
    EXPECT_EQ(content, text);
    EXPECT_TRUE(file.isEof());
}

TEST(BasicFileTest, ReadErrorEndsTheFile) {
    // Reading this process's memory at address 0 fails with an I/O error.
    BasicFile file;
    if (!file.open("/proc/self/mem", BasicFile::MODE_READ)) {
        GTEST_SKIP() << "no process memory file";
    }
    std::string line;
    EXPECT_FALSE(file.readLine(line));
    EXPECT_EQ("", line);
    EXPECT_EQ(BasicFile::STATE_READ_ERROR, file.getState());
    // isEof() is true here as well, so hasReadError() is what tells a failure from a real end.
    EXPECT_TRUE(file.hasReadError());
    EXPECT_TRUE(file.isEof()) << "a read loop must stop";
}

// Writing may go to a stream that cannot seek; appending never goes through a link or
// to anything but a regular file, so the same stream is refused for it.
TEST(BasicFileTest, WritesToAStreamThatCannotSeek) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    const std::string writeEnd = "/proc/self/fd/" + std::to_string(fds[1]);
    BasicFile file;
    if (!file.open(writeEnd, BasicFile::MODE_WRITE)) {
        ::close(fds[0]);
        ::close(fds[1]);
        GTEST_SKIP() << "no descriptor files";
    }
    EXPECT_TRUE(file.writeLine("wb"));
    EXPECT_TRUE(file.close());
    BasicFile appending;
    EXPECT_FALSE(appending.open(writeEnd, BasicFile::MODE_APPEND));
    ::close(fds[1]);
    char buffer[16] = {};
    // Both write ends are closed by now, so this read would return 0 instead of waiting if nothing
    // had been written.
    EXPECT_EQ(3, ::read(fds[0], buffer, sizeof buffer));
    EXPECT_EQ("wb\n", std::string(buffer));
    ::close(fds[0]);
}

TEST(BasicFileTest, LockAndTruncateForAppendingWriters) {
    TempDir dir;
    std::string path = dir.write("data", "block1\n");
    BasicFile first;
    ASSERT_TRUE(first.open(path, BasicFile::MODE_APPEND));
    ASSERT_TRUE(first.lockExclusive());
    ASSERT_TRUE(first.write("half a blo"));
    // Cuts back to the 7 bytes of "block1\n". Append mode puts the next write at the new end; at
    // the old offset 17 it would leave a gap of zero bytes.
    ASSERT_TRUE(first.truncate(7));
    ASSERT_TRUE(first.write("block2\n"));
    EXPECT_TRUE(first.close());
    EXPECT_EQ("block1\nblock2\n", VeltraTest::readFile(path));
}

} // namespace
