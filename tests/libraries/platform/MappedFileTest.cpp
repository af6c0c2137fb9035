/*
 * Checks that a mapped file's text outlives the file's name and the release of its pages, and that
 * open reports failures as errno values.
 */
#include "libraries/platform/source/MappedFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

using VeltraPlatform::MappedFile;

namespace {

TEST(MappedFileTest, TheTextStaysReadableAfterTheFileIsRemovedAndItsPagesGiven) {
    VeltraTest::TempDir dir;
    // Over 70000 bytes, so the text covers many pages of 4 KiB.
    const std::string text = "Users of f:  (Total of 2 licenses issued)\n" + std::string(70000, 'x');
    const std::string path = dir.write("output.txt", text);
    MappedFile file;
    ASSERT_EQ(file.open(path), 0);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(file.view(), text);
    file.releasePages();
    EXPECT_EQ(file.view(), text);
    MappedFile moved(std::move(file));
    EXPECT_EQ(moved.view(), text);
    // Moving hands the mapping over and leaves the source empty.
    EXPECT_TRUE(file.view().empty());
}

TEST(MappedFileTest, EmptyMissingAndUnmappableFiles) {
    VeltraTest::TempDir dir;
    MappedFile empty;
    EXPECT_EQ(empty.open(dir.write("empty.txt", "")), 0);
    EXPECT_TRUE(empty.view().empty());
    // An object that opened an empty file still counts as open, hence EBUSY.
    EXPECT_EQ(empty.open(dir.write("second.txt", "x")), EBUSY);
    EXPECT_TRUE(empty.view().empty());

    MappedFile file;
    EXPECT_EQ(file.open(dir.file("missing.txt")), ENOENT);
    EXPECT_EQ(file.open(dir.path()), EISDIR);
    EXPECT_TRUE(file.view().empty());
    // Failed opens leave the object usable for another try.
    EXPECT_EQ(file.open(dir.write("later.txt", "later")), 0);
    EXPECT_EQ(file.view(), "later");
}

} // namespace
