// End to end: settings the poller accepts with a warning rather than silently.
#include "tests/programs/collectors/skerrow/PollerTree.h"

#include <gtest/gtest.h>

using namespace SkerrowTest;

namespace {

// The debug log's lines that carry the poller's message `number`.
std::vector<std::string> messageLines(const std::string& log, int number) {
    const std::string tag = "(22.26." + std::to_string(number) + ")";
    std::vector<std::string> found;
    for (const std::string& line : splitLines(log)) {
        if (line.find(tag) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

struct DuplicateCase {
    const char* name;
    std::vector<std::string> sources;
    std::vector<std::string> warned;
};

// Equal names still find the first source only, as before, but no longer silently.
TEST(SkerrowSettingsTest, SourcesWithEqualNamesAreNamedInAWarning) {
    const std::vector<DuplicateCase> cases = {
        {"distinct", {"design", "other"}, {}},
        {"one name twice", {"design", "other", "design"}, {"design"}},
        {"one name three times", {"design", "design", "design"}, {"design"}},
        {"two names twice", {"other", "design", "other", "design"}, {"other", "design"}},
    };
    for (const DuplicateCase& c : cases) {
        SCOPED_TRACE(c.name);
        PollerTree tree;
        const std::string license = tree.addLicense("design", "design.status");
        std::vector<SourceEntry> sources;
        for (const std::string& name : c.sources) {
            sources.push_back(PollerTree::licenseSource(name, license));
        }
        tree.writeConfiguration(sources);
        EXPECT_EQ(0, tree.run({"-c", tree.configurationPath()}).exitCode);
        const std::vector<std::string> lines = messageLines(tree.debugLog(), 36);
        ASSERT_EQ(c.warned.size(), lines.size());
        for (std::size_t at = 0; at < lines.size(); ++at) {
            EXPECT_NE(std::string::npos, lines[at].find("\"" + c.warned[at] + "\"")) << lines[at];
            EXPECT_NE(std::string::npos, lines[at].find("WARNING")) << lines[at];
        }
    }
}

struct ZoneCase {
    const char* veltraTz;
    bool warned;
    const char* headerZone; // the data file's TZ line
};

// An unusable VELTRA_TZ is named in a warning and the C runtime's zone (here UTC)
// is used for the data file's name and header; a usable one is taken trimmed.
TEST(SkerrowSettingsTest, AnUnusableZoneSettingIsNamedAndTheSystemZoneUsed) {
    const std::vector<ZoneCase> cases = {
        {"+99:99", true, "TZ=+00:00"},
        {"UTC", true, "TZ=+00:00"},
        {" +00:00", false, "TZ=+00:00"},
        {"+00:00 ", false, "TZ=+00:00"},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.veltraTz + "\"");
        PollerTree tree;
        const std::string license = tree.addLicense("design", "design.status");
        tree.writeConfiguration({PollerTree::licenseSource("design", license)});
        const ProgramRun run =
            tree.run({"-c", tree.configurationPath()}, {{"VELTRA_TZ", c.veltraTz}, {"TZ", "UTC0"}});
        EXPECT_EQ(0, run.exitCode);
        const std::vector<std::string> lines = messageLines(tree.debugLog(), 37);
        ASSERT_EQ(c.warned ? 1u : 0u, lines.size());
        if (c.warned) {
            EXPECT_NE(std::string::npos, lines[0].find(std::string("\"") + c.veltraTz + "\""))
                << lines[0];
        }
        ASSERT_EQ(1u, tree.dataFiles().size());
        const std::string name = tree.dataFiles().front();
        const std::vector<DataBlock> blocks = sealedBlocks(tree, name);
        ASSERT_EQ(1u, blocks.size());
        EXPECT_TRUE(hasLine(blocks[0], c.headerZone));
        EXPECT_EQ(dataFileName("Design_cadvend", "design", std::stoi(valueOf(blocks[0], "Time"))),
                  name);
    }
}

} // namespace
