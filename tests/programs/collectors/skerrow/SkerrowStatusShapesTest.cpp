// End to end: the built poller on status texts of shapes beyond one server with
// one vendor daemon, through the stand-in command runner and status tool.
#include "tests/programs/collectors/skerrow/PollerTree.h"

#include <gtest/gtest.h>

using namespace SkerrowTest;

namespace {

using Lines = std::vector<std::string>;

std::string lmstatFixture(const std::string& name) {
    return VeltraTest::readFile(VeltraTest::fixturePath("lmstat/" + name));
}

class SkerrowStatusShapesTest : public ::testing::Test {
protected:
    ProgramRun poll(const std::map<std::string, std::string>& environment = {}) {
        return tree_.run({"-c", tree_.configurationPath()}, environment);
    }

    PollerTree tree_;
};

// The status tool on Linux separates license files with ':'; configurations written
// with ';' (or already with ':') reach it that way, the missing files left out.
TEST_F(SkerrowStatusShapesTest, LicenseFilesReachTheStatusToolJoinedWithColons) {
    const std::string first = tree_.path("licenses/first.lic");
    const std::string second = tree_.path("licenses/second.lic");
    const std::string missing = tree_.path("licenses/missing.lic");
    for (const std::string& license : {first, second}) {
        tree_.write(license, "SERVER alpha ANY 27000\nVENDOR acmed\n");
    }
    tree_.write(first + ".status", lmstatFixture("two-servers.txt"));
    const std::string argumentsFile = tree_.path("arguments.txt");
    const Lines configured = {
        first + ";" + missing + ";" + second,
        first + ":" + second + ":" + missing,
        missing + ";" + first + ":" + second + ";",
    };
    for (const std::string& list : configured) {
        SCOPED_TRACE(list);
        std::filesystem::remove_all(tree_.path("data"));
        std::filesystem::remove(argumentsFile);
        tree_.writeConfiguration({PollerTree::licenseSource("design", list)});
        ASSERT_EQ(0, poll({{"LMUTIL_ARGS_FILE", argumentsFile}}).exitCode);
        EXPECT_EQ((Lines{"lmstat", "-c", first + ":" + second, "-a"}),
                  splitLines(VeltraTest::readFile(argumentsFile)));
        EXPECT_EQ(1u, tree_.dataFiles().size());
    }
}

} // namespace
