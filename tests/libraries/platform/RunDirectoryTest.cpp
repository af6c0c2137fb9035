/*
 * Checks where the run directory lies, how names become entries in its areas, and which
 * directories are refused. RunDirectory takes its path from VELTRA_RUN_DIR, so each test sets that
 * variable before calling it. Refusals come back in two ways: entry() returns an empty path with
 * an error and a reason, and whyRefused() returns the reason without being asked about one area.
 * The planted rows check both against the same expected text.
 */
#include "libraries/platform/source/RunDirectory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using VeltraPlatform::RunDirectory;

namespace {

TEST(RunDirectoryTest, ComesFromTheEnvironmentElseTheDefaultOfTheUser) {
    {
        VeltraTest::EnvGuard unset("VELTRA_RUN_DIR");
        EXPECT_EQ(RunDirectory::path(),
                  ::geteuid() == 0 ? "/run/veltra" : "/tmp/veltra-" + std::to_string(::geteuid()));
        // The default depends on the effective user, so a root run also checks the branch of an
        // ordinary user.
        if (VeltraTest::isRoot()) {
            const std::string expected = "/tmp/veltra-" + std::to_string(VeltraTest::nobodyUid());
            EXPECT_TRUE(VeltraTest::asNobody([&] { return RunDirectory::path() == expected; }));
        }
    }
    {
        VeltraTest::EnvGuard empty("VELTRA_RUN_DIR", "");
        // rfind with position 0 tests for a prefix: an empty variable leads to the default, as an
        // unset one does.
        EXPECT_EQ(RunDirectory::path().rfind(::geteuid() == 0 ? "/run/" : "/tmp/", 0), 0u);
    }
    // Trailing slashes are cut, so callers can append "/locks" without doubling the separator.
    VeltraTest::EnvGuard set("VELTRA_RUN_DIR", "/some/where//");
    EXPECT_EQ(RunDirectory::path(), "/some/where");
}

TEST(RunDirectoryTest, EntriesAreFilesInsidePrivateAreasMadeWhenMissing) {
    VeltraTest::TempDir temp;
    const std::string root = temp.file("deeper/run");
    VeltraTest::EnvGuard runDir("VELTRA_RUN_DIR", root);
    struct Case {
        const char* name;
        std::string expected;
    };
    // Slashes and backslashes become underscores, so "../../etc/passwd" turns into one harmless
    // file name inside locks. Empty, "." and ".." have nothing to replace and fail with EINVAL.
    const Case cases[] = {
        {"Brackwen", root + "/locks/Brackwen"},
        {"a/b\\c", root + "/locks/a_b_c"},
        {"../../etc/passwd", root + "/locks/.._.._etc_passwd"},
        {"", ""},
        {".", ""},
        {"..", ""},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that success has to store 0 itself.
        int error = -1;
        std::string reason;
        EXPECT_EQ(RunDirectory::entry("locks", c.name, error, reason), c.expected) << c.name;
        EXPECT_EQ(error, c.expected.empty() ? EINVAL : 0) << c.name;
    }
    // Root's directories may be read by others but written by root alone; an ordinary user's are
    // closed to others altogether.
    const unsigned expected = ::geteuid() == 0 ? 0755 : 0700;
    EXPECT_EQ(VeltraTest::modeOf(root), expected);
    EXPECT_EQ(VeltraTest::modeOf(root + "/locks"), expected);
    // An empty answer means that nothing is wrong. The mailslots area exists after this call,
    // although entry() was asked only for locks.
    EXPECT_EQ(RunDirectory::whyRefused(), "");
    EXPECT_EQ(VeltraTest::modeOf(root + "/mailslots"), expected);
}

// Whatever another user could have planted as the run directory or one of its
// areas is refused, named with the reason, and left exactly as it was.
TEST(RunDirectoryTest, APlantedRunDirectoryOrAreaIsRefusedAndLeftAlone) {
    struct Row {
        const char* what;
        // Plants below the temp dir; returns the run directory to use.
        std::function<std::string(const VeltraTest::TempDir&)> plant;
        const char* faultAt; // the refused directory, relative to the temp dir
        const char* why;
        bool needsRoot;
    };
    // The mode is set by a separate chmod because mkdir applies the umask: with umask 022, a
    // requested 0777 would end up as 0755 and the row would plant nothing wrong.
    const auto openDirectory = [](const std::string& path, mode_t mode) {
        ::mkdir(path.c_str(), 0700);
        ::chmod(path.c_str(), mode);
        return path;
    };
    const Row rows[] = {
        {"run directory writable by others",
         [&](const VeltraTest::TempDir& t) { return openDirectory(t.file("run"), 0777); }, "run",
         "is writable by group or others", false},
        {"shared sticky run directory of older versions",
         [&](const VeltraTest::TempDir& t) { return openDirectory(t.file("run"), 01777); }, "run",
         "is writable by group or others", false},
        {"group-writable run directory",
         [&](const VeltraTest::TempDir& t) { return openDirectory(t.file("run"), 0770); }, "run",
         "is writable by group or others", false},
        {"run directory that is a symbolic link",
         [&](const VeltraTest::TempDir& t) {
             ::symlink(t.file("outside").c_str(), t.file("run").c_str());
             return t.file("run");
         },
         "run", "is a symbolic link", false},
        {"locks area that is a symbolic link",
         [&](const VeltraTest::TempDir& t) {
             openDirectory(t.file("run"), 0700);
             ::symlink(t.file("outside").c_str(), t.file("run/locks").c_str());
             return t.file("run");
         },
         "run/locks", "is a symbolic link", false},
        {"mail-slot area writable by others",
         [&](const VeltraTest::TempDir& t) {
             // The run directory and locks are in order here, so the fault can only be found by
             // looking at mailslots.
             openDirectory(t.file("run"), 0700);
             openDirectory(t.file("run/locks"), 0700);
             openDirectory(t.file("run/mailslots"), 0777);
             return t.file("run");
         },
         "run/mailslots", "is writable by group or others", false},
        {"run directory of another user",
         [&](const VeltraTest::TempDir& t) {
             openDirectory(t.file("run"), 0700);
             VeltraTest::giveToNobody(t.file("run"));
             return t.file("run");
         },
         "run", "is owned by user", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        VeltraTest::TempDir temp;
        // The target of the symbolic links has the unusual mode 0750, so a chmod that went through
        // a link would show.
        ASSERT_EQ(0, ::mkdir(temp.file("outside").c_str(), 0750));
        const std::string outsideFile = temp.write("outside/keep", "kept\n");
        const std::string run = row.plant(temp);
        const unsigned before = VeltraTest::modeOf(temp.file(row.faultAt));
        VeltraTest::EnvGuard runDir("VELTRA_RUN_DIR", run);

        // Asks for the area that holds the fault; a fault in the run directory itself must already
        // stop a request for locks.
        const std::string area =
            std::string(row.faultAt) == "run/mailslots" ? "mailslots" : "locks";
        int error = 0;
        std::string reason;
        EXPECT_EQ("", RunDirectory::entry(area, "Brackwen", error, reason));
        EXPECT_NE(0, error);
        const std::string expected = temp.file(row.faultAt) + " " + row.why;
        EXPECT_NE(std::string::npos, reason.find(expected)) << reason;
        // No area is passed here, so this call has to find a fault in the run directory, locks or
        // mailslots by itself.
        const std::string whole = RunDirectory::whyRefused();
        EXPECT_NE(std::string::npos, whole.find(expected)) << whole;
        EXPECT_EQ(before, VeltraTest::modeOf(temp.file(row.faultAt)));
        EXPECT_EQ(0750u, VeltraTest::modeOf(temp.file("outside")));
        EXPECT_EQ("kept\n", VeltraTest::readFile(outsideFile));
        // Following a linked run directory would create outside/locks, and following a linked
        // locks area could create outside/Brackwen.
        EXPECT_FALSE(VeltraTest::fileExists(temp.file("outside/locks")));
        EXPECT_FALSE(VeltraTest::fileExists(temp.file("outside/Brackwen")));
    }
}

} // namespace
