#include "libraries/platform/source/RunDirectory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using VeltraPlatform::RunDirectory;

namespace {

TEST(RunDirectoryTest, ComesFromTheEnvironmentElseTheDefault) {
    {
        VeltraTest::EnvGuard unset("VELTRA_RUN_DIR");
        EXPECT_EQ(RunDirectory::path(), "/tmp/veltra");
    }
    {
        VeltraTest::EnvGuard empty("VELTRA_RUN_DIR", "");
        EXPECT_EQ(RunDirectory::path(), "/tmp/veltra");
    }
    VeltraTest::EnvGuard set("VELTRA_RUN_DIR", "/some/where//");
    EXPECT_EQ(RunDirectory::path(), "/some/where");
}

TEST(RunDirectoryTest, EntriesAreSharedFilesInsideTheirArea) {
    VeltraTest::TempDir temp;
    const std::string root = temp.file("deeper/run");
    VeltraTest::EnvGuard runDir("VELTRA_RUN_DIR", root);
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"Brackwen", root + "/locks/Brackwen"},
        {"a/b\\c", root + "/locks/a_b_c"},
        {"../../etc/passwd", root + "/locks/.._.._etc_passwd"},
        {"", ""},
        {".", ""},
        {"..", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunDirectory::entry("locks", c.name), c.expected) << c.name;
    }
    namespace fs = std::filesystem;
    const fs::perms shared = fs::perms::all | fs::perms::sticky_bit;
    EXPECT_EQ(fs::status(root).permissions() & shared, shared);
    EXPECT_EQ(fs::status(root + "/locks").permissions() & shared, shared);
}

} // namespace
