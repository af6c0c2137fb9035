/*
 * Builds small file trees in a temporary directory and checks which paths Trust accepts, which it
 * refuses and in what words. The tests share one fixture: a directory open to all beside a private
 * file whose bytes and mode must survive. Tables pair a function that plants something with the
 * outcome expected for it. A row plants only when its turn comes, so the rows of a test add to one
 * tree and use paths of their own.
 */
#include "libraries/platform/source/Trust.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {
namespace {

using VeltraTest::TempDir;

// Uses lstat, so a link is judged itself and not its target. The mask keeps the permission, set-id
// and sticky bits and drops the file type. A path that cannot be examined gives 0, the same as a
// file with no permissions at all.
mode_t modeOf(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A directory another user could plant names in, beside one only root can.
class TrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        open_ = dir_.path() + "/open";
        ASSERT_EQ(0, ::mkdir(open_.c_str(), 0700));
        // The umask cuts the mode given to mkdir but not the one given to chmod: under 022, mkdir
        // with 0777 would leave 0755, and the directory would not be open to others.
        ASSERT_EQ(0, ::chmod(open_.c_str(), 0777));
        victim_ = dir_.write("victim", "root's own bytes\n");
        ASSERT_EQ(0, ::chmod(victim_.c_str(), 0600));
    }

    // Called after the rows have run, since an open that followed a planted link could have added
    // to the victim or changed its mode.
    void expectVictimUntouched() {
        EXPECT_EQ("root's own bytes\n", VeltraTest::readFile(victim_));
        EXPECT_EQ(0600u, modeOf(victim_));
    }

    TempDir dir_;
    std::string open_;
    std::string victim_;
};

TEST_F(TrustTest, WhyUntrustedNamesThePathAtFaultAndWhy) {
    const bool root = VeltraTest::isRoot();
    struct Row {
        const char* what;
        std::function<std::string()> plant; // the path to judge
        const char* fault;                   // empty: trusted
        // Giving a file to another user takes root, so without it such a row is skipped rather
        // than failed.
        bool needsRoot;
    };
    const Row rows[] = {
        {"own private directory", [&] { return dir_.path(); }, "", false},
        {"file in it", [&] { return dir_.write("plain", "x"); }, "", false},
        {"directory writable by others", [&] { return open_; }, "/open is writable by group or others",
         false},
        {"file below such a directory",
         [&] { return open_ + "/x"; },
         "/open is writable by group or others", false},
        {"own directory under a sticky one",
         [&] {
             // With 01777 everyone may add names, but the sticky bit keeps other users from
             // renaming or removing a name they do not own. The directory below therefore cannot
             // be swapped, and the path is accepted.
             const std::string sticky = dir_.path() + "/sticky";
             ::mkdir(sticky.c_str(), 0700);
             ::chmod(sticky.c_str(), 01777);
             ::mkdir((sticky + "/mine").c_str(), 0755);
             return sticky + "/mine";
         },
         "", false},
        {"group-writable file", [&] {
             // 0664 lets the group write but not others, so the group bit alone is enough for a
             // refusal.
             const std::string path = dir_.write("shared", "x");
             ::chmod(path.c_str(), 0664);
             return path;
         },
         "/shared is writable by group or others", false},
        {"own link to an own directory", [&] {
             const std::string link = dir_.path() + "/link";
             ::symlink(dir_.path().c_str(), link.c_str());
             return link + "/victim";
         },
         "", false},
        {"link to a directory writable by others", [&] {
             // The target is relative and resolves beside the link, to open_. The fault names the
             // directory that is reached, not the link.
             const std::string link = dir_.path() + "/tolink";
             ::symlink("open", link.c_str());
             return link;
         },
         "/open is writable by group or others", false},
        {"directory of another user", [&] {
             // The mode 0755 is harmless, which leaves the owner as the fault. Nothing named etc
             // exists below, yet the answer must be about the owner and not about a missing name.
             const std::string theirs = dir_.path() + "/theirs";
             ::mkdir(theirs.c_str(), 0755);
             VeltraTest::giveToNobody(theirs);
             return theirs + "/etc";
         },
         "/theirs is owned by user", true},
        {"link of another user", [&] {
             // The link leads to the trusted directory itself, so only the owner of the link can
             // be at fault.
             const std::string link = dir_.path() + "/planted";
             ::symlink(dir_.path().c_str(), link.c_str());
             VeltraTest::giveToNobody(link);
             return link;
         },
         "/planted is a symbolic link owned by user", true},
        {"missing name", [&] { return dir_.path() + "/missing"; }, "No such file", false},
    };
    for (const Row& row : rows) {
        if (row.needsRoot && !root) {
            continue;
        }
        const std::string path = row.plant();
        const std::string fault = Trust::whyUntrusted(path);
        // The empty case needs an exact comparison: find of an empty string succeeds at 0 in any
        // text, so the check below would accept every fault.
        if (*row.fault == '\0') {
            EXPECT_EQ("", fault) << row.what;
        } else {
            EXPECT_NE(std::string::npos, fault.find(row.fault)) << row.what << ": " << fault;
        }
    }
}

TEST_F(TrustTest, OpenFileRefusesWhatAStrangerPlanted) {
    const bool root = VeltraTest::isRoot();
    struct Row {
        const char* what;
        Trust::Intent intent;
        std::function<std::string()> plant; // the path to open
        int error;                          // 0: opens
        const char* reason;
        bool needsRoot;
    };
    // A directory writable by others is no reason to refuse here, unlike in whyUntrusted: the
    // first two rows open files in one. What stands under the name decides.
    const Row rows[] = {
        {"new file in an open directory", Trust::Intent::Append,
         [&] { return open_ + "/new.dat"; }, 0, "", false},
        {"own file in an open directory", Trust::Intent::Append,
         [&] { return dir_.write("open/own.dat", "x"); }, 0, "", false},
        {"link to a root file", Trust::Intent::Append, [&] {
             // Following this link would append to the victim. ELOOP is also what POSIX open
             // reports for a link under O_NOFOLLOW.
             const std::string link = open_ + "/link.dat";
             ::symlink(victim_.c_str(), link.c_str());
             return link;
         },
         ELOOP, "/link.dat is a symbolic link", false},
        {"link, for a new file", Trust::Intent::Create, [&] {
             // For a new file a link counts as a name already taken, as it does for POSIX open
             // with O_CREAT and O_EXCL, whatever it points to.
             const std::string link = open_ + "/link.torn";
             ::symlink(victim_.c_str(), link.c_str());
             return link;
         },
         EEXIST, "/link.torn: File exists", false},
        {"FIFO, appended", Trust::Intent::Append, [&] {
             // A blocking open of a FIFO for writing waits for a reader, so a plain open would
             // hang the test here instead of failing.
             const std::string fifo = open_ + "/fifo.dat";
             ::mkfifo(fifo.c_str(), 0666);
             return fifo;
         },
         EINVAL, "/fifo.dat is not a regular file", false},
        {"FIFO, read", Trust::Intent::Read, [&] {
             // The read side would wait in the same way for a writer.
             const std::string fifo = open_ + "/fifo.lic";
             ::mkfifo(fifo.c_str(), 0666);
             return fifo;
         },
         EINVAL, "/fifo.lic is not a regular file", false},
        {"directory, read", Trust::Intent::Read, [&] { return open_; }, EISDIR, "is a directory",
         false},
        {"hard link to a root file", Trust::Intent::Append, [&] {
             // A hard link is a regular file with the victim's own inode, so no check for symbolic
             // links can notice it. The link count of 2 gives it away.
             const std::string hard = open_ + "/hard.dat";
             ::link(victim_.c_str(), hard.c_str());
             return hard;
         },
         EPERM, "/hard.dat has 2 links", false},
        {"link followed for reading", Trust::Intent::Read, [&] {
             // The running user made this link, and Read may follow it to the victim, which is
             // opened but not changed.
             const std::string link = open_ + "/read.lic";
             ::symlink(victim_.c_str(), link.c_str());
             return link;
         },
         0, "", false},
        {"file of another user", Trust::Intent::Append, [&] {
             const std::string theirs = dir_.write("open/theirs.dat", "x");
             VeltraTest::giveToNobody(theirs);
             return theirs;
         },
         EPERM, "/theirs.dat is owned by user", true},
        {"file of another user in a trusted directory", Trust::Intent::Append, [&] {
             // The same kind of file as in the row before, but in a directory where strangers
             // cannot plant names, so its owner no longer counts against it.
             const std::string theirs = dir_.write("theirs.dat", "x");
             VeltraTest::giveToNobody(theirs);
             return theirs;
         },
         0, "", true},
    };
    for (const Row& row : rows) {
        if (row.needsRoot && !root) {
            continue;
        }
        const std::string path = row.plant();
        // Starts negative, so a refusal that leaves fd alone still reads as not opened.
        int fd = -2;
        std::string reason;
        const int error = Trust::openFile(path, row.intent, 0600, fd, reason);
        EXPECT_EQ(row.error, error) << row.what << ": " << reason;
        // A row with an empty reason accepts any text here; its error and descriptor decide.
        EXPECT_NE(std::string::npos, reason.find(row.reason)) << row.what << ": " << reason;
        EXPECT_EQ(row.error == 0, fd >= 0) << row.what;
        if (fd >= 0) {
            ::close(fd);
        }
    }
    expectVictimUntouched();
}

TEST_F(TrustTest, MakeDirectorySetsItsModeAndRefusesAPlantedOne) {
    const bool root = VeltraTest::isRoot();
    // Under 077 a plain mkdir would turn 0755 into 0700, so the mode check below shows that the
    // mask does not cut the result. The mask belongs to the whole process and is put back
    // afterwards.
    const mode_t mask = ::umask(077);
    std::string reason;
    const std::string made = dir_.path() + "/run";
    EXPECT_EQ(0, Trust::makeDirectory(made, 0755, reason)) << reason;
    EXPECT_EQ(0755u, modeOf(made));
    EXPECT_EQ(0, Trust::makeDirectory(made, 0755, reason)) << "an existing trusted one is taken";
    ::umask(mask);

    struct Row {
        const char* what;
        std::function<std::string()> plant;
        const char* reason;
        bool needsRoot;
    };
    const Row rows[] = {
        {"link to a root file", [&] {
             const std::string link = dir_.path() + "/locks";
             ::symlink(victim_.c_str(), link.c_str());
             return link;
         },
         "/locks is a symbolic link", false},
        {"directory writable by others", [&] { return open_; }, "/open is writable by group or others",
         false},
        {"a file", [&] { return victim_; }, "/victim is not a directory", false},
        {"directory of another user", [&] {
             const std::string theirs = dir_.path() + "/theirs";
             ::mkdir(theirs.c_str(), 0700);
             VeltraTest::giveToNobody(theirs);
             return theirs;
         },
         "/theirs is owned by user", true},
    };
    for (const Row& row : rows) {
        if (row.needsRoot && !root) {
            continue;
        }
        const std::string path = row.plant();
        // Any error will do, as the reason is what tells the rows apart.
        EXPECT_NE(0, Trust::makeDirectory(path, 0700, reason)) << row.what;
        EXPECT_NE(std::string::npos, reason.find(row.reason)) << row.what << ": " << reason;
    }
    expectVictimUntouched();
    // The open directory was asked for with 0700 and must be refused as it is, not quietly
    // tightened.
    EXPECT_EQ(0777u, modeOf(open_));
}

TEST_F(TrustTest, AnotherUserSeesTheirOwnNamesAsUntrusted) {
    if (!VeltraTest::isRoot()) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const std::string mine = dir_.path() + "/mine";
    ASSERT_EQ(0, ::mkdir(mine.c_str(), 0755));
    // Lets the other user pass through to the directory below, whatever mode the temporary one was
    // made with.
    ASSERT_EQ(0, ::chmod(dir_.path().c_str(), 0755));
    EXPECT_TRUE(VeltraTest::asNobody([&] {
        std::string reason;
        // The directory exists with 0755 and belongs to root, so another user could not change it
        // to 0700. The call must succeed by taking it as it stands.
        return Trust::isTrusted(mine) && Trust::makeDirectory(mine, 0700, reason) == 0;
    })) << "root's directories are trusted by everyone";
    EXPECT_TRUE(VeltraTest::asNobody([&] {
        int fd = -1;
        std::string reason;
        // 0755 gives others no write permission, so creating a name fails, and the system's own
        // error must come back.
        return Trust::openFile(mine + "/x", Trust::Intent::Create, 0600, fd, reason) == EACCES;
    }));
}

} // namespace
} // namespace VeltraPlatform
