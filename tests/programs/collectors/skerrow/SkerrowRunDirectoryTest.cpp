// End to end: the built poller with a run directory that another user could have
// planted or changed.
#include "tests/programs/collectors/skerrow/PollerTree.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace SkerrowTest;

namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// A refused run directory costs the poll nothing: the data are written, the log
// says once why named locks and mail slots are left out, and the directory (or
// what a link there points to) is left as it was.
TEST(SkerrowRunDirectoryTest, ARefusedRunDirectoryIsSaidOnceAndThePollGoesOn) {
    struct Row {
        const char* what;
        std::function<void(const PollerTree&)> plant;
        const char* faultAt; // relative to the tree; empty: the run directory is used
        const char* why;
        bool needsRoot;
    };
    const Row rows[] = {
        {"usable run directory", [](const PollerTree&) {}, "", "", false},
        {"run directory writable by others",
         [](const PollerTree& tree) { ::chmod(tree.path("run").c_str(), 0777); }, "run",
         "is writable by group or others", false},
        {"run directory that is a symbolic link",
         [](const PollerTree& tree) {
             ::rmdir(tree.path("run").c_str());
             ::symlink(tree.path("elsewhere").c_str(), tree.path("run").c_str());
         },
         "run", "is a symbolic link", false},
        {"locks area of another user",
         [](const PollerTree& tree) {
             ::mkdir(tree.path("run/locks").c_str(), 0700);
             VeltraTest::giveToNobody(tree.path("run/locks"));
         },
         "run/locks", "is owned by user", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        PollerTree tree;
        tree.debugLevel = 0;
        const std::string license = tree.addLicense("design", "design.status");
        tree.writeConfiguration({PollerTree::licenseSource("design", license)});
        ASSERT_EQ(0, ::mkdir(tree.path("elsewhere").c_str(), 0750));
        row.plant(tree);
        const std::string fault = row.faultAt;
        const unsigned before = fault.empty() ? 0 : VeltraTest::modeOf(tree.path(fault));

        const ProgramRun run = tree.run({"-c", tree.configurationPath()});
        EXPECT_EQ(0, run.exitCode) << run.err;
        EXPECT_EQ(1u, tree.dataFiles().size());
        const std::string log = tree.debugLog();
        if (fault.empty()) {
            EXPECT_EQ("", run.err);
            EXPECT_EQ(0u, count(log, "(22.26.28)")) << log;
            continue;
        }
        const std::string reason = tree.path(fault) + " " + row.why;
        EXPECT_NE(std::string::npos, run.err.find("The run directory cannot be used: " + reason))
            << run.err;
        EXPECT_EQ(1u, count(log, "(22.26.28)")) << log;
        EXPECT_NE(std::string::npos, log.find(reason)) << log;
        EXPECT_EQ(before, VeltraTest::modeOf(tree.path(fault)));
        EXPECT_EQ(0750u, VeltraTest::modeOf(tree.path("elsewhere")));
        EXPECT_FALSE(VeltraTest::fileExists(tree.path("elsewhere/locks")));
    }
}

} // namespace
