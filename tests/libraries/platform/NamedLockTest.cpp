/*
 * Checks how a named lock treats what already lies at its path, and how two holders of one name
 * exclude each other. Each planted row builds its own run directory, puts something at the lock's
 * path and tries the lock in a child process. The parent then checks that neither the planted
 * entry nor an unrelated victim file was changed. VELTRA_RUN_DIR steers the lock into the
 * temporary directory, so it must be set before the lock is used.
 */
#include "libraries/platform/source/NamedLock.h"

#include "libraries/platform/source/FileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VeltraPlatform::NamedLock;

namespace {

// Whatever is planted at a lock's name is neither followed, changed nor waited on:
// the lock fails at once, saying where and why.
TEST(NamedLockTest, APlantedLockNameFailsAtOnceAndIsLeftAlone) {
    struct Row {
        const char* what;
        std::function<void(const std::string& lockPath, const std::string& victim)> plant;
        // For a refused lock, this text must follow the lock's full path and one space in
        // reason().
        const char* why; // empty: the lock is taken
        bool needsRoot;
    };
    const Row rows[] = {
        {"nothing planted", [](const std::string&, const std::string&) {}, "", false},
        {"lock file of an older version, readable by all",
         [](const std::string& lock, const std::string&) {
             // This file is accepted, but taking the lock must narrow its mode from 0666 to 0600.
             VeltraTest::touch(lock);
             ::chmod(lock.c_str(), 0666);
         },
         "", false},
        {"symbolic link to another file",
         [](const std::string& lock, const std::string& victim) {
             ::symlink(victim.c_str(), lock.c_str());
         },
         "is a symbolic link", false},
        {"FIFO",
         [](const std::string& lock, const std::string&) { ::mkfifo(lock.c_str(), 0666); },
         "is not a regular file", false},
        {"lock file of another user",
         [](const std::string& lock, const std::string&) {
             VeltraTest::touch(lock);
             ::chmod(lock.c_str(), 0666);
             VeltraTest::giveToNobody(lock);
         },
         "is owned by user", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Giving a file to another user takes root, so the row is skipped otherwise.
        if (row.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        VeltraTest::TempDir temp;
        VeltraTest::EnvGuard runDir("VELTRA_RUN_DIR", temp.file("run"));
        const std::string victim = temp.write("victim", "root's own bytes\n");
        ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
        // Both directories are private, so a refusal can only concern the lock's own name.
        ASSERT_EQ(0, ::mkdir(temp.file("run").c_str(), 0700));
        ASSERT_EQ(0, ::mkdir(temp.file("run/locks").c_str(), 0700));
        const std::string lockPath = temp.file("run/locks/Veltra_Planted");
        row.plant(lockPath, victim);
        const unsigned plantedMode = VeltraTest::modeOf(lockPath);
        const bool taken = std::string(row.why).empty();

        // Opening a FIFO can block until the other end is opened, so the attempt runs in a child,
        // which reports through its return value.
        EXPECT_TRUE(VeltraTest::finishesInChild([&] {
            std::vector<unsigned> sleeps;
            // Recording the sleeps instead of sleeping exposes a retry loop: one recorded sleep
            // fails the row.
            VeltraPlatform::FileSystem::setSleeper([&](unsigned ms) { sleeps.push_back(ms); });
            NamedLock lock("Veltra_Planted");
            if (lock.tryAcquire() != taken || !sleeps.empty()) {
                return false;
            }
            if (taken) {
                return lock.error() == 0 && VeltraTest::modeOf(lockPath) == 0600;
            }
            return lock.error() != 0 &&
                   lock.reason().find(lockPath + " " + row.why) != std::string::npos;
        })) << "a hang, a wait, or the wrong outcome";
        // The symbolic link row points here, so following the link could show up as changed bytes
        // or a changed mode.
        EXPECT_EQ("root's own bytes\n", VeltraTest::readFile(victim));
        EXPECT_EQ(0600u, VeltraTest::modeOf(victim));
        if (!taken) {
            EXPECT_EQ(plantedMode, VeltraTest::modeOf(lockPath));
        }
    }
}

// Ordinary contention returns false with error 0 and no reason, which sets it apart from a refused
// path. Both objects live in one process, so process-owned record locks alone would not exclude
// the second.
TEST(NamedLockTest, ASecondHolderFailsAtOnceWithoutAnError) {
    VeltraTest::TempDir temp;
    VeltraTest::EnvGuard runDir("VELTRA_RUN_DIR", temp.file("run"));
    NamedLock first("Veltra_Twice");
    NamedLock second("Veltra_Twice");
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_EQ(0, second.error());
    EXPECT_EQ("", second.reason());
    first.release();
    EXPECT_TRUE(second.tryAcquire());
}

} // namespace
