/*
 * Runs the file helpers against real files in temporary directories and against environment
 * variables set by guards, then compares results with literal values. Path helpers are driven by
 * tables of input and expected text. Several of them edit their argument in place, so those loops
 * work on a copy and keep the original for the failure message. Whether reads drop carriage
 * returns is a setting shared by the whole process, so the test that changes it has to put it
 * back.
 */
#include "libraries/corelib/source/FileTools.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <utime.h>

using namespace VeltraCorelib;
using namespace std::string_literals;

namespace {

// 1970-01-01 on the core day count, in milliseconds.
const int64_t unixEpochOnCoreClock = 25568LL * 86400000LL;

// Saves the carriage return setting and restores it on destruction. Because the destructor does
// the work, the setting also comes back when a failed ASSERT leaves the test early.
class CarriageReturnGuard {
public:
    CarriageReturnGuard() : saved_(FileTools::skipCarriageReturns()) {}
    ~CarriageReturnGuard() { FileTools::setSkipCarriageReturns(saved_); }

private:
    bool saved_;
};

} // namespace

TEST(FileToolsTest, ExistsAndSize) {
    VeltraTest::TempDir dir;
    const std::string file = dir.write("data.bin", "0123456789");
    EXPECT_TRUE(FileTools::exists(file));
    EXPECT_TRUE(FileTools::exists(dir.path()));
    EXPECT_FALSE(FileTools::exists(dir.file("missing")));
    EXPECT_EQ(FileTools::getFileSize(file), 10);
    // Size 0 does not prove that a file exists and is empty: a missing path and a directory report
    // 0 too.
    EXPECT_EQ(FileTools::getFileSize(dir.file("missing")), 0);
    EXPECT_EQ(FileTools::getFileSize(dir.path()), 0);
}

TEST(FileToolsTest, ReadsWholeFilesSkippingCarriageReturns) {
    VeltraTest::TempDir dir;
    // The old content shows that readFile replaces the string and does not append to it.
    std::string out = "stale";
    ASSERT_TRUE(FileTools::readFile(dir.write("crlf.txt", "a\r\nb"), out));
    EXPECT_EQ(out, "a\nb");

    // The s suffix keeps the zero bytes; a plain literal would end at the first one. Six bytes go
    // in and five come out, since only the carriage return is dropped and the backslash followed
    // by x is not treated as an escape.
    const std::string binary = "\0\\x\0\r\xFF"s;
    ASSERT_TRUE(FileTools::readFile(dir.write("binary.bin", binary), out));
    EXPECT_EQ(out, "\0\\x\0\xFF"s);

    const std::string large(200000, 'z');
    ASSERT_TRUE(FileTools::readFile(dir.write("large.txt", large + "\r\n"), out));
    EXPECT_EQ(out, large + "\n");

    // At this point out still holds the large text, so an empty file has to clear it and still
    // count as a successful read.
    ASSERT_TRUE(FileTools::readFile(dir.write("empty.txt", ""), out));
    EXPECT_EQ(out, "");
}

TEST(FileToolsTest, KeepsCarriageReturnsWhenTheFlagIsOff) {
    CarriageReturnGuard guard;
    VeltraTest::TempDir dir;
    FileTools::setSkipCarriageReturns(false);
    std::string out;
    ASSERT_TRUE(FileTools::readFile(dir.write("crlf.txt", "a\r\nb"), out));
    EXPECT_EQ(out, "a\r\nb");
}

// A failed read returns false and also empties the output, unlike getEnv, which leaves its output
// alone on failure.
TEST(FileToolsTest, ReadFailuresAreReported) {
    VeltraTest::TempDir dir;
    std::string out = "stale";
    EXPECT_FALSE(FileTools::readFile(dir.file("missing"), out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(FileTools::readFile(dir.path(), out));
    EXPECT_EQ(out, "");
}

TEST(FileToolsTest, ReadsBytesOneByOne) {
    VeltraTest::TempDir dir;
    std::FILE* file = std::fopen(dir.write("bytes", "a\r\r\nb").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string bytes;
    char byte = 0;
    // Two carriage returns in a row are both passed over within one call, so the five bytes in the
    // file arrive as three. End of file ends the loop.
    while (FileTools::readByte(file, byte)) {
        bytes += byte;
    }
    std::fclose(file);
    EXPECT_EQ(bytes, "a\nb");
    EXPECT_FALSE(FileTools::readByte(nullptr, byte));
}

TEST(FileToolsTest, SplitsPathsIntoParentAndName) {
    struct Case {
        std::string path;
        std::string parent;
        std::string name;
        std::string strippedName;
        std::string stripped;
    };
    // One trailing separator is ignored when the parent is taken, so "a/b/" gives "a", but "a/b//"
    // gives "a/b". Backslashes come back as forward slashes.
    const std::vector<Case> cases = {
        {"a/b/c.txt", "a/b", "c.txt", "c.txt", "a/b/c.txt"},
        {"a\\b\\c.txt", "a/b", "c.txt", "c.txt", "a/b/c.txt"},
        {"a/b/", "a", "", "b", "a/b"},
        {"a/b//", "a/b", "", "b", "a/b"},
        {"name", "", "name", "name", "name"},
        {"/top", "/", "top", "top", "/top"},
        {"/", "", "", "", "/"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileTools::getParentPath(c.path), c.parent) << c.path;
        EXPECT_EQ(FileTools::getFileName(c.path), c.name) << c.path;
        // The flag strips trailing separators before the name is taken: "a/b/" has an empty name
        // without it and "b" with it.
        EXPECT_EQ(FileTools::getFileName(c.path, true), c.strippedName) << c.path;
        std::string stripped = c.path;
        FileTools::stripTrailingSeparators(stripped);
        EXPECT_EQ(stripped, c.stripped) << c.path;
    }
}

TEST(FileToolsTest, ExpandsEnvironmentReferences) {
    VeltraTest::EnvGuard a("VELTRA_CORE_A", "x");
    VeltraTest::EnvGuard b("VELTRA_CORE_B", "y");
    // The value names its own variable, so expansion has to end by leaving the reference as it
    // was.
    VeltraTest::EnvGuard loop("VELTRA_CORE_LOOP", "%VELTRA_CORE_LOOP%");
    VeltraTest::EnvGuard unset("VELTRA_CORE_NOPE");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%VELTRA_CORE_A%%VELTRA_CORE_B%", "xy"},
        {"%VELTRA_CORE_NOPE%", "%VELTRA_CORE_NOPE%"},
        {"%VELTRA_CORE_NOPE%%VELTRA_CORE_A%", "%VELTRA_CORE_NOPE%x"},
        {"a%%b", "a%%b"},
        {"50%", "50%"},
        {"%VELTRA_CORE_LOOP%/z", "%VELTRA_CORE_LOOP%/z"},
        {"$VELTRA_CORE_A\\b", "x/b"},
        {"$VELTRA_CORE_A/$VELTRA_CORE_B/c", "x/y/c"},
        {"$VELTRA_CORE_NOPE/b", "$VELTRA_CORE_NOPE/b"},
        {"/tail/$VELTRA_CORE_A", "/tail/$VELTRA_CORE_A"},
        {"$/b", "$/b"},
    };
    for (const auto& [path, expected] : cases) {
        std::string expanded = path;
        FileTools::expandPath(expanded);
        EXPECT_EQ(expanded, expected) << path;
    }
}

TEST(FileToolsTest, ResolvesDotPieces) {
    // A ".." cancels the piece before it and stays when there is none: in "a/../../b" the first
    // removes "a" and the second remains, giving "../b". At the root it is dropped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\\b\\..\\c", "a/c"},
        {"..\\a", "../a"},
        {"\\\\server\\share\\.\\x", "//server/share/x"},
        {"/a/./b/", "/a/b/"},
        {"a/b/c/../../d", "a/d"},
        {"a/../../b", "../b"},
        {"a/./../b", "b"},
        {"a//b", "a/b"},
        {"a/..", ""},
        {"./", ""},
        {"/a/..", "/"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        std::string resolved = path;
        FileTools::resolveDots(resolved);
        EXPECT_EQ(resolved, expected) << path;
    }
}

TEST(FileToolsTest, NormalizesByExpandingThenResolving) {
    VeltraTest::EnvGuard base("VELTRA_CORE_BASE", "/opt/x/bin");
    // Order matters here. Expanding first gives "/opt/x/bin/../etc/./conf", where ".." removes
    // "bin". Resolving first would remove the variable reference itself.
    std::string path = "%VELTRA_CORE_BASE%\\..\\etc\\.\\conf";
    FileTools::normalizePath(path);
    EXPECT_EQ(path, "/opt/x/etc/conf");
    std::string empty;
    FileTools::normalizePath(empty);
    EXPECT_EQ(empty, "");
}

TEST(FileToolsTest, FileTimesAreCoreDateTimeValues) {
    VeltraTest::TempDir dir;
    const std::string file = dir.write("stamped", "x");
    const time_t stamp = 1700000000;
    utimbuf times{stamp, stamp};
    ASSERT_EQ(utime(file.c_str(), &times), 0);

    // Widening before the multiplication keeps the product in 64 bits: 2209075200000 +
    // 1700000000000 = 3909075200000.
    const int64_t expected = unixEpochOnCoreClock + int64_t{stamp} * 1000;
    EXPECT_EQ(FileTools::getModificationTime(file), expected);
    EXPECT_EQ(FileTools::getModificationTime(file + "/"), expected);
    // utime sets access and modification times only, so the creation time has no exact expected
    // value.
    EXPECT_GT(FileTools::getCreationTime(file), unixEpochOnCoreClock);
    EXPECT_EQ(FileTools::getModificationTime(dir.file("missing")), 0);
    EXPECT_EQ(FileTools::getCreationTime(dir.file("missing")), 0);
    EXPECT_EQ(FileTools::getModificationTime(""), 0);
    EXPECT_EQ(FileTools::getCreationTime(""), 0);
}

TEST(FileToolsTest, ReadsEnvironmentAndCurrentDirectory) {
    VeltraTest::EnvGuard set("VELTRA_CORE_SET", "value");
    VeltraTest::EnvGuard unset("VELTRA_CORE_UNSET");
    std::string out = "kept";
    EXPECT_FALSE(FileTools::getEnv("VELTRA_CORE_UNSET", out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(FileTools::getEnv("VELTRA_CORE_SET", out));
    EXPECT_EQ(out, "value");

    EXPECT_EQ(FileTools::getCurrentDirectory(), std::filesystem::current_path().string());
}
