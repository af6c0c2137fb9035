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

    // Polls a license server whose recorded status text is the fixture.
    void pollServer(const std::string& fixture) {
        std::filesystem::remove_all(tree_.path("data"));
        tree_.write(tree_.path("servers/27000@shapes.status"), lmstatFixture(fixture));
        tree_.writeConfiguration({SourceEntry{"shapes",
                                              {{"product-name", "String", "Shapes"},
                                               {"license-file", "FileName", tree_.path("no.lic")},
                                               {"lmserver", "String", "27000@shapes"}}}});
        ASSERT_EQ(0, poll().exitCode);
    }

    // The one block the poll wrote.
    DataBlock onlyBlock() {
        const std::vector<std::string> files = tree_.dataFiles();
        if (files.size() != 1) {
            ADD_FAILURE() << files.size() << " data files";
            return DataBlock();
        }
        const std::vector<DataBlock> blocks = splitBlocks(tree_.dataFile(files.front()), true);
        if (blocks.size() != 1) {
            ADD_FAILURE() << blocks.size() << " blocks";
            return DataBlock();
        }
        return blocks.front();
    }

    PollerTree tree_;
};

struct ShapeCase {
    const char* fixture;
    Lines features;
    Lines usage;
};

// FEATURES lines: feature:version:vendor:total:ppu. USAGE lines: feature:version:
// vendor:total:used:user:host:queued:ppu.
TEST_F(SkerrowStatusShapesTest, EveryServerBlockAndUserIsWritten) {
    const std::vector<ShapeCase> cases = {
        // A dash line ends one server's block; the next block is read as well.
        {"dash-after-feature.txt",
         {"mesher::acmed:5:0", "plotter::betad:2:0", "solver:2.5:acmed:10:0", "viewer:1:betad:4:0"},
         {"solver:2.5:acmed:10:1:anna:ws01:0:0", "viewer:1:betad:4:1:carl:ws03:0:0"}},
        // A dash line right after a checkout is no checkout, also at the very end.
        {"dash-after-checkout.txt",
         {"solver:2.5:acmed:10:0", "viewer:1:betad:4:0"},
         {"solver:2.5:acmed:10:1:anna:ws01:0:0", "solver:2.5:acmed:10:1:ben:ws02:0:0",
          "viewer:1:betad:4:1:carl:ws03:0:0"}},
        // One vendor pooled on two servers gives one line with the sum; two vendors
        // of one feature give a line each with their own licenses.
        {"feature-on-two-servers.txt",
         {"solver:2:acmed:18:0", "viewer:1:betad:7:0", "viewer:1:acmed:5:0"},
         {"solver:2:acmed:18:1:anna:ws01:0:0", "solver:2:acmed:18:1:ben:ws02:0:0",
          "solver:2:acmed:18:2:carl:ws03:0:0", "viewer:1:betad:7:2:dora:ws04:0:0"}},
        // Windows clients print the host twice after a user name with blanks.
        {"host-printed-twice.txt",
         {"solver:2.5:acmed:10:0"},
         {"solver:2.5:acmed:10:1:Jane Roe:WS-01:0:0",
          "solver:2.5:acmed:10:1:Mary Ann Lee:ws-02:0:0", "solver:2.5:acmed:10:1:anna:ws03:0:0",
          "solver:2.5:acmed:10:1:bob:ws04:0:0"}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        pollServer(c.fixture);
        const DataBlock block = onlyBlock();
        EXPECT_EQ(c.features, section(block, "FEATURES:"));
        EXPECT_EQ(c.usage, section(block, "USAGE:"));
    }
}

TEST_F(SkerrowStatusShapesTest, TheServersOfEveryBlockAreNamedInTheHeader) {
    pollServer("feature-on-two-servers.txt");
    const DataBlock block = onlyBlock();
    EXPECT_EQ("alpha,beta", valueOf(block, "Server"));
    EXPECT_EQ("acmed,betad", valueOf(block, "Vendor"));
}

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
