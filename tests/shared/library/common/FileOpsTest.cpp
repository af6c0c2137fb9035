/*
 * Runs the file functions against real files in a scratch directory and checks results together
 * with the error code that getLastError keeps. Paths come with slashes, backslashes and trailing
 * separators, since these forms must reach the same file. Waits between move attempts are recorded
 * in sleeps_, so the retries can be counted.
 */
#include "shared/library/common/FileOps.h"
#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/FileUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using Veltra::DirectoryEntry;
using Veltra::FileInfo;
using Veltra::FileOps;
using VeltraPlatform::FileSystem;

namespace {

class FileOpsTest : public VeltraTest::SleepRecordingTest {};

TEST_F(FileOpsTest, Exists) {
    dir_.write("sub/file.txt", "x");
    struct Case {
        std::string path;
        bool exists;
    };
    // Either separator works, also at the end of a directory path. The empty path and a bare drive
    // name count as missing.
    const Case cases[] = {
        {"/", true},
        {"", false},
        {dir_.path(), true},
        {dir_.path() + "/", true},
        {dir_.path() + "\\sub\\", true},
        {dir_.path() + "/sub/file.txt", true},
        {dir_.path() + "\\sub\\file.txt", true},
        {dir_.path() + "/sub/missing.txt", false},
        {"C:", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.exists, FileOps::exists(c.path)) << c.path;
    }
    EXPECT_FALSE(FileOps::exists(dir_.file("none")));
    EXPECT_EQ(ENOENT, FileOps::getLastError());
    EXPECT_TRUE(FileOps::exists(dir_.path()));
    // A call that succeeds sets the code back to 0, so the ENOENT from the failed call above must
    // be gone.
    EXPECT_EQ(0, FileOps::getLastError());
}

TEST_F(FileOpsTest, FileInfo) {
    std::string file = dir_.write("sub/file.txt", "12345");
    FileInfo info;
    ASSERT_TRUE(FileOps::getFileInfo(dir_.path() + "/sub/../sub/./file.txt", info));
    EXPECT_TRUE(info.found);
    EXPECT_EQ(5, info.size);
    // The dots in the requested path are resolved, so the result names the file directly.
    EXPECT_EQ(Veltra::FileUtils::resolvePath(file), info.fullPath);
    EXPECT_EQ(FileOps::ATTRIBUTE_NORMAL, info.attributes);
    EXPECT_GT(info.writeTime.getSeconds(), 0);

    ASSERT_TRUE(FileOps::setFileAttributes(file, FileOps::ATTRIBUTE_READONLY));
    ASSERT_TRUE(FileOps::getFileInfo(file, info));
    EXPECT_EQ(FileOps::ATTRIBUTE_READONLY, info.attributes);
    // Setting NORMAL has to take the read-only state away again, not merely add a flag.
    ASSERT_TRUE(FileOps::setFileAttributes(file, FileOps::ATTRIBUTE_NORMAL));
    ASSERT_TRUE(FileOps::getFileInfo(file, info));
    EXPECT_EQ(FileOps::ATTRIBUTE_NORMAL, info.attributes);

    // The leading dot alone makes the file hidden; it then no longer reports NORMAL.
    ASSERT_TRUE(FileOps::getFileInfo(dir_.write(".hidden", ""), info));
    EXPECT_EQ(FileOps::ATTRIBUTE_HIDDEN, info.attributes);
    ASSERT_TRUE(FileOps::getFileInfo(dir_.path(), info));
    EXPECT_EQ(FileOps::ATTRIBUTE_DIRECTORY, info.attributes);

    // info still holds the directory's data at this point, so the checks below show that a failed
    // lookup clears it.
    EXPECT_FALSE(FileOps::getFileInfo(dir_.file("missing"), info));
    EXPECT_FALSE(info.found);
    EXPECT_EQ(0, info.size);
}

TEST_F(FileOpsTest, RelativePathsGetAFullPath) {
    std::string old = FileOps::getCurrentDirectory();
    ASSERT_EQ(0, ::chdir(dir_.path().c_str()));
    dir_.write("rel.txt", "x");
    FileInfo info;
    bool found = FileOps::getFileInfo("./rel.txt", info);
    std::string current = FileOps::getCurrentDirectory();
    // The working directory belongs to the whole process, so it is restored before the result is
    // asserted; a failing ASSERT returns at once and would leave later tests in the scratch
    // directory.
    ASSERT_EQ(0, ::chdir(old.c_str()));
    ASSERT_TRUE(found);
    EXPECT_EQ(current + "rel.txt", info.fullPath);
    std::string base = Veltra::FileUtils::getFileName(dir_.path());
    // Compares just the tail, because the system may report the directory under a different
    // leading path when symbolic links are involved. The 2 covers the slashes around the name.
    EXPECT_EQ("/" + base + "/", current.substr(current.size() - base.size() - 2));
}

TEST_F(FileOpsTest, IsDirectory) {
    dir_.write("f", "x");
    EXPECT_TRUE(FileOps::isDirectory(dir_.path()));
    EXPECT_TRUE(FileOps::isDirectory(dir_.path() + "/"));
    EXPECT_TRUE(FileOps::isDirectory("/"));
    EXPECT_FALSE(FileOps::isDirectory(dir_.file("f")));
    EXPECT_FALSE(FileOps::isDirectory(dir_.file("missing")));
    EXPECT_FALSE(FileOps::isDirectory(""));
}

TEST_F(FileOpsTest, ListDirectoryIsSortedAndFiltered) {
    for (const char* name : {"b.conf", "A.CONF", "c.txt", "a.conf"}) {
        dir_.write(name, "x");
    }
    ASSERT_TRUE(FileOps::createDirectory(dir_.file("d.conf")));
    std::vector<DirectoryEntry> list;
    ASSERT_TRUE(FileOps::listDirectory(dir_.path(), "*.conf", list));
    ASSERT_EQ(4u, list.size());
    // The pattern ignores case and lets the directory d.conf through, while c.txt is dropped. The
    // capital A sorts before the small one.
    EXPECT_EQ("A.CONF", list[0].name);
    EXPECT_EQ("a.conf", list[1].name);
    EXPECT_EQ("b.conf", list[2].name);
    EXPECT_EQ("d.conf", list[3].name);
    EXPECT_TRUE(list[0].isFile);
    EXPECT_FALSE(list[3].isFile);

    list.clear();
    ASSERT_TRUE(FileOps::listDirectory(dir_.path() + "\\", "*", list));
    EXPECT_EQ(5u, list.size()) << "no . or ..";
    EXPECT_FALSE(FileOps::listDirectory(dir_.file("missing"), "*", list));
    EXPECT_EQ(ENOENT, FileOps::getLastError());
}

TEST_F(FileOpsTest, MoveRetriesThroughTheSleepSeam) {
    EXPECT_FALSE(FileOps::moveFile(dir_.file("missing"), dir_.file("to"), true));
    EXPECT_EQ(ENOENT, FileOps::getLastError());
    // There is no wait after the last attempt, so the number of waits is one less than the number
    // of attempts; three attempts would mean two waits.
    EXPECT_EQ(std::vector<unsigned>(FileOps::MOVE_ATTEMPTS - 1, FileOps::MOVE_WAIT_MILLISECONDS),
              sleeps_);

    sleeps_.clear();
    std::string from = dir_.write("from", "A");
    std::string to = dir_.write("to", "B");
    // Without permission to overwrite, the existing target makes the move fail; with it, the A
    // from the source replaces the B.
    EXPECT_FALSE(FileOps::moveFile(from, to, false));
    EXPECT_EQ(EEXIST, FileOps::getLastError());
    EXPECT_TRUE(FileOps::moveFile(from, to, true));
    EXPECT_EQ(0, FileOps::getLastError());
    EXPECT_EQ("A", VeltraTest::readFile(to));
}

TEST_F(FileOpsTest, CopyDeleteAndCreate) {
    std::string from = dir_.write("from", "A");
    EXPECT_TRUE(FileOps::copyFile(from, dir_.file("to"), false));
    EXPECT_FALSE(FileOps::copyFile(from, dir_.file("to"), false));
    EXPECT_EQ(EEXIST, FileOps::getLastError());
    EXPECT_TRUE(FileOps::deleteFile(dir_.file("to")));
    EXPECT_FALSE(FileOps::deleteFile(dir_.file("to")));
    EXPECT_TRUE(FileOps::createDirectory(dir_.file("d")));
    EXPECT_FALSE(FileOps::createDirectory(dir_.file("d")));
    // A directory is not removed by deleteFile, even an empty one.
    EXPECT_FALSE(FileOps::deleteFile(dir_.file("d")));
    // The parent x does not exist, and createDirectory does not make it along the way.
    EXPECT_FALSE(FileOps::createDirectory(dir_.file("x/y")));
}

} // namespace
