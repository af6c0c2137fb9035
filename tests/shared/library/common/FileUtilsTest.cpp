/*
 * Checks the path functions of FileUtils with tables of input and expected output, and its file
 * functions on real files in a TempDir. The path tests are pure string work and never touch the
 * disk, so they can use drive letters and server names freely. The file tests look at the disk
 * after a call as well as at its result, because failures come back as false or 0.
 */
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/FileOps.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using Veltra::FileUtils;
using VeltraTest::TempDir;

namespace {

struct PathCase {
    const char* input;
    const char* expected;
};

TEST(FileUtilsPaths, NormalizePath) {
    // Backslashes become slashes and runs shrink to one, except that a path may begin with two, as
    // server names do. "///x" therefore becomes "//x" and not "/x".
    const PathCase cases[] = {
        {"", ""},
        {"a", "a"},
        {"\\", "/"},
        {"\\\\srv//share\\x", "//srv/share/x"},
        {"/a//b///c/", "/a/b/c/"},
        {"C:\\dir\\\\file.txt", "C:/dir/file.txt"},
        {"a\\b/c", "a/b/c"},
        {"///x", "//x"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(c.expected, FileUtils::normalizePath(c.input)) << c.input;
    }
}

TEST(FileUtilsPaths, ResolvePath) {
    // A ".." removes the name before it. With none left it stays in a relative path, so
    // "a/../../b" gives "../b", but it is dropped at the root, so "/../a" gives "/a".
    const PathCase cases[] = {
        {"C:\\a\\b\\..\\c\\.\\", "C:/a/c/"},
        {"/a/b/../c/./d", "/a/c/d"},
        {"/opt/veltra/Configuration/../", "/opt/veltra/"},
        {"../../x/y", "../../x/y"},
        {"a/../../b", "../b"},
        {"/../a", "/a"},
        {"/", "/"},
        {"./", ""},
        {"a/..", ""},
        {"x.d/./y.d\\..\\z", "x.d/z"},
        {"\\\\srv\\share\\..\\other", "//srv/other"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(c.expected, FileUtils::resolvePath(c.input)) << c.input;
    }
}

TEST(FileUtilsPaths, PiecesOfAPath) {
    struct Case {
        const char* path;
        const char* directory;
        const char* parent;
        const char* name;
        const char* extension;
        const char* withoutExtension;
    };
    // These functions accept both separators and leave them as they are. A path that ends in a
    // separator is its own directory, and its parent is one level up: "/a/b/" gives "/a/". The
    // extension follows the last dot of the name only, so the dot in "/dir.d/file" does not count,
    // while ".hidden" is all extension.
    const Case cases[] = {
        {"/a/b/file.txt", "/a/b/", "/a/b/", "file.txt", "txt", "/a/b/file"},
        {"/a/b/", "/a/b/", "/a/", "", "", "/a/b/"},
        {"C:\\x\\y.tar.gz", "C:\\x\\", "C:\\x\\", "y.tar.gz", "gz", "C:\\x\\y.tar"},
        {"/dir.d/file", "/dir.d/", "/dir.d/", "file", "", "/dir.d/file"},
        {"dir.d\\file", "dir.d\\", "dir.d\\", "file", "", "dir.d\\file"},
        {"name", "", "", "name", "", "name"},
        {".hidden", "", "", ".hidden", "hidden", ""},
        {"/", "/", "", "", "", "/"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.directory, FileUtils::getDirectory(c.path)) << c.path;
        EXPECT_EQ(c.parent, FileUtils::getParentDirectory(c.path)) << c.path;
        EXPECT_EQ(c.name, FileUtils::getFileName(c.path)) << c.path;
        EXPECT_EQ(c.extension, FileUtils::getExtension(c.path)) << c.path;
        EXPECT_EQ(c.withoutExtension, FileUtils::removeExtension(c.path)) << c.path;
    }
}

TEST(FileUtilsPaths, SeparatorsAtTheEnd) {
    // An empty path stays empty; adding a separator would turn it into the root.
    const PathCase ensure[] = {{"", ""}, {"a", "a/"}, {"a/", "a/"}, {"a\\", "a\\"}};
    for (const PathCase& c : ensure) {
        EXPECT_EQ(c.expected, FileUtils::ensureTrailingSeparator(c.input)) << c.input;
    }
    // The whole run at the end goes, as in "/a//", but a lone separator stays because it is the
    // root.
    const PathCase remove[] = {{"/", "/"}, {"\\", "\\"}, {"/a//", "/a"}, {"a\\/", "a"}, {"", ""}};
    for (const PathCase& c : remove) {
        EXPECT_EQ(c.expected, FileUtils::removeTrailingSeparator(c.input)) << c.input;
    }
}

TEST(FileUtilsPaths, ValidFileNames) {
    // Empty text passes, so a caller that needs a name has to check for that itself.
    EXPECT_TRUE(FileUtils::isValidFileName(""));
    EXPECT_TRUE(FileUtils::isValidFileName("/a/b.txt"));
    EXPECT_FALSE(FileUtils::isValidFileName("/a/*.txt"));
    EXPECT_FALSE(FileUtils::isValidFileName("a?"));
    EXPECT_FALSE(FileUtils::isValidFileName("/a/"));
    EXPECT_FALSE(FileUtils::isValidFileName("a\\"));
}

TEST(FileUtilsFiles, MakeDirectoriesCreatesTheMissingLevels) {
    TempDir dir;
    EXPECT_TRUE(FileUtils::makeDirectories(dir.file("a\\b/c/")));
    EXPECT_TRUE(Veltra::FileOps::isDirectory(dir.file("a/b/c")));
    // Directories that already exist count as success, so the call can be repeated.
    EXPECT_TRUE(FileUtils::makeDirectories(dir.file("a/b/c")));

    dir.write("plain", "x");
    std::string failed;
    EXPECT_FALSE(FileUtils::makeDirectories(dir.file("plain/sub/deeper"), &failed));
    // The path reported is the level that stopped the work, here the plain file, and not the full
    // path asked for.
    EXPECT_EQ(dir.file("plain"), failed);
    EXPECT_FALSE(FileUtils::makeDirectories(""));
}

TEST(FileUtilsFiles, RemoveFileWithAndWithoutForce) {
    TempDir dir;
    std::string plain = dir.write("plain", "x");
    std::string locked = dir.write("locked", "x");
    ::chmod(locked.c_str(), 0444);

    EXPECT_FALSE(FileUtils::removeFile(dir.file("missing"), true));
    // On POSIX systems unlink asks for write permission on the directory and not on the file, so
    // this refusal has to come from a check of the file's own mode.
    EXPECT_FALSE(FileUtils::removeFile(locked, false));
    EXPECT_TRUE(VeltraTest::fileExists(locked));
    EXPECT_TRUE(FileUtils::removeFile(locked, true));
    EXPECT_FALSE(VeltraTest::fileExists(locked));
    EXPECT_TRUE(FileUtils::removeFile(plain, false));
    // Force overcomes a read-only mode, but not a missing file or a directory.
    EXPECT_FALSE(FileUtils::removeFile(dir.path(), true));
}

TEST(FileUtilsFiles, SizeAndTime) {
    TempDir dir;
    std::string file = dir.write("f", "12345");
    EXPECT_EQ(5, FileUtils::getFileSize(file));
    // A missing file gives 0, the same as an empty one, so the size cannot tell whether a file
    // exists.
    EXPECT_EQ(0, FileUtils::getFileSize(dir.file("missing")));
    EXPECT_GT(FileUtils::getFileTime(file).getSeconds(), 0);
    EXPECT_EQ(0, FileUtils::getFileTime(dir.file("missing")).getSeconds());
}

TEST(FileUtilsFiles, TextFiles) {
    TempDir dir;
    std::string file = dir.file("text");
    EXPECT_TRUE(FileUtils::appendTextFile(file, "one\n"));
    EXPECT_TRUE(FileUtils::appendTextFile(file, "two\n"));
    EXPECT_EQ("one\ntwo\n", VeltraTest::readFile(file));
    EXPECT_TRUE(FileUtils::writeTextFile(file, "fresh"));
    EXPECT_EQ("fresh", VeltraTest::readFile(file));
    // Missing parent directories are not created on the way.
    EXPECT_FALSE(FileUtils::writeTextFile(dir.file("missing/text"), "x"));
    EXPECT_FALSE(FileUtils::writeTextFile(dir.path(), "x"));
    EXPECT_TRUE(Veltra::FileOps::isDirectory(dir.path()));
}

TEST(FileUtilsFiles, MoveAndCopy) {
    TempDir dir;
    std::string from = dir.write("from", "A");
    EXPECT_TRUE(FileUtils::copyFile(from, dir.file("copy"), false));
    // The target exists by now, so this is a move onto a file, with true as the last argument; the
    // copy above went to a free name with false.
    EXPECT_TRUE(FileUtils::moveFile(from, dir.file("copy"), true));
    EXPECT_EQ("A", VeltraTest::readFile(dir.file("copy")));
    EXPECT_FALSE(VeltraTest::fileExists(from));
}

} // namespace
