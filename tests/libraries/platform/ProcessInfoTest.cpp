/*
 * Checks that the program path is absolute and ends in /ProcessInfoTest, which ties the test to
 * the name of its executable.
 */
#include "libraries/platform/source/ProcessInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProcessInfoTest, ProgramPathNamesThisExecutable) {
    const std::string path = VeltraPlatform::ProcessInfo::programPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ('/', path.front());
    const std::string suffix = "/ProcessInfoTest";
    // Keeps the subtraction below from wrapping around on a short path.
    ASSERT_GE(path.size(), suffix.size());
    EXPECT_EQ(suffix, path.substr(path.size() - suffix.size()));
}

} // namespace
