// Replacing a file in place of its old self: the new file keeps what the old one
// had (mode, owner, its place behind a link), and nothing temporary stays behind.
#include "libraries/platform/source/FileSystem.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using VeltraPlatform::FileSystem;

namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link given by mistake would show its own status and not that of its target.
struct stat statusOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &info)) << path;
    return info;
}

// The names in the directory, sorted.
std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<FileSystem::Entry> entries;
    EXPECT_EQ(0, FileSystem::listDirectory(directory, entries));
    std::vector<std::string> names;
    for (const FileSystem::Entry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

// Calls replaceFile and hands on its two extra results, the temporary's name and whether the
// rename was the failing step, only to callers that ask for them.
int replace(const std::string& path, const std::string& content, std::string* temporary = nullptr,
            bool* renameFailed = nullptr) {
    std::string name;
    bool failedRename = false;
    const int error = FileSystem::replaceFile(path, content, name, failedRename);
    if (temporary != nullptr) {
        *temporary = name;
    }
    if (renameFailed != nullptr) {
        *renameFailed = failedRename;
    }
    return error;
}

TEST(FileSystemReplaceTest, TheNewFileKeepsTheModeAndOwnerOfTheOldOne) {
    VeltraTest::TempDir dir;
    const std::string path = dir.write("component.xml", "old");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    // Only the superuser can give a file away; anyone can keep their own.
    const bool superuser = ::geteuid() == 0;
    if (superuser) {
        // These ids differ from the superuser's own, so a new file that merely kept its writer's
        // owner would be noticed.
        ASSERT_EQ(0, ::chown(path.c_str(), 4321, 8765));
    }
    const struct stat before = statusOf(path);
    std::string temporary;
    ASSERT_EQ(0, replace(path, "new", &temporary));
    EXPECT_EQ(path + ".tmp", temporary);
    EXPECT_EQ("new", VeltraTest::readFile(path));
    const struct stat after = statusOf(path);
    // The old and the temporary file exist side by side until the rename, so a new inode number
    // proves that the file was swapped and not overwritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    // The mask takes in the set-id and sticky bits too, not just the nine permission bits.
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ(before.st_gid, after.st_gid);
    EXPECT_EQ((std::vector<std::string>{"component.xml"}), namesIn(dir.path()));
}

TEST(FileSystemReplaceTest, ALinkIsFollowedAndItsTargetReplaced) {
    VeltraTest::TempDir dir;
    const std::string target = dir.write("shared/component.xml", "old");
    ASSERT_EQ(0, ::chmod(target.c_str(), 0600));
    fs::create_symlink("shared/component.xml", dir.file("step.xml"));
    fs::create_directories(dir.file("conf"));
    // Makes a chain of two links: conf/component.xml leads to step.xml by an absolute path, and
    // that leads to shared/component.xml by a relative one, which counts from the link's own
    // directory.
    fs::create_symlink(dir.file("step.xml"), dir.file("conf/component.xml"));

    std::string temporary;
    ASSERT_EQ(0, replace(dir.file("conf/component.xml"), "new", &temporary));
    // The temporary belongs beside the final target, not beside the link, so that the rename stays
    // within one directory. The path is made canonical because the temporary directory may itself
    // lie behind a link.
    EXPECT_EQ(fs::canonical(target).string() + ".tmp", temporary);
    EXPECT_TRUE(fs::is_symlink(dir.file("conf/component.xml")));
    EXPECT_TRUE(fs::is_symlink(dir.file("step.xml")));
    EXPECT_EQ("new", VeltraTest::readFile(target));
    EXPECT_EQ(0600u, statusOf(target).st_mode & 07777);
    EXPECT_EQ((std::vector<std::string>{"component.xml"}), namesIn(dir.file("shared")));
}

TEST(FileSystemReplaceTest, AMissingFileIsCreatedAndALeftTemporaryIsReplaced) {
    VeltraTest::TempDir dir;
    const std::string path = dir.file("new.xml");
    // This is exactly the name the replacement uses for its own work file, so a leftover must not
    // block it.
    dir.write("new.xml.tmp", "left by a writer that was killed");
    ASSERT_EQ(0, replace(path, "content"));
    EXPECT_EQ("content", VeltraTest::readFile(path));
    EXPECT_EQ((std::vector<std::string>{"new.xml"}), namesIn(dir.path()));
}

// A failure leaves the old file and no temporary, and says which step failed.
TEST(FileSystemReplaceTest, AFailureLeavesTheOldFileAndNoTemporary) {
    VeltraTest::TempDir dir;
    const std::string path = dir.write("blocked.xml", "old");
    // A directory under the temporary's name stops the work before any rename.
    fs::create_directories(dir.file("blocked.xml.tmp"));
    // Starts as true, so the false expected below must come from the call.
    bool renameFailed = true;
    EXPECT_NE(0, replace(path, "new", nullptr, &renameFailed));
    EXPECT_FALSE(renameFailed);
    EXPECT_EQ("old", VeltraTest::readFile(path));

    fs::create_directories(dir.file("directory.xml"));
    // Here the temporary can be written, but a file cannot be renamed over a directory. The
    // listing below shows that the temporary was removed after that late failure.
    EXPECT_NE(0, replace(dir.file("directory.xml"), "new", nullptr, &renameFailed));
    EXPECT_TRUE(renameFailed);
    EXPECT_TRUE(fs::is_directory(dir.file("directory.xml")));
    EXPECT_EQ((std::vector<std::string>{"blocked.xml", "blocked.xml.tmp", "directory.xml"}),
              namesIn(dir.path()));

    EXPECT_EQ(ENOENT, replace(dir.file("missing/file.xml"), "new"));
}

} // namespace
