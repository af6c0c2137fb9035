// The source file format: key=value lines that the collectors leave behind.
#include "programs/utilities/brackwen/BrackwenSource.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using Veltra::BrackwenSource;

namespace {

// When added is false the line must leave no entry, and key and value are not looked at.
struct LineCase {
    const char* line;
    bool added;
    const char* key;
    const char* value;
};

// Copies the entries into pairs with a plain key, because those of the map have a const key and
// could not be compared with a literal list.
std::vector<std::pair<std::string, std::string>> entries(const BrackwenSource& source) {
    return {source.getEntries().begin(), source.getEntries().end()};
}

} // namespace

TEST(BrackwenSourceTest, LinesAreSplitAtTheirFirstEqualsSign) {
    // Blanks, tabs and a trailing carriage return are trimmed from both sides, and the key keeps
    // its case. Later equals signs belong to the value: options=a=b gives the value a=b. An empty
    // value is accepted, an empty key is not, and a # starts a comment even after blanks.
    const std::vector<LineCase> cases = {
        {"server=27000@licsrv1", true, "server", "27000@licsrv1"},
        {"  vendor = CadVend  ", true, "vendor", "CadVend"},
        {"\tlicense-file\t=\t/opt/a.lic\r", true, "license-file", "/opt/a.lic"},
        {"options=a=b", true, "options", "a=b"},
        {"domain=", true, "domain", ""},
        {"Host=ws01", true, "Host", "ws01"},
        {"", false, "", ""},
        {"    ", false, "", ""},
        {"# vendor=hidden", false, "", ""},
        {"   #vendor=hidden", false, "", ""},
        {"=orphan value", false, "", ""},
        {" = orphan value", false, "", ""},
        {"no equals sign", false, "", ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A new object for each line, so that an entry from an earlier case cannot hide a line
        // that was wrongly dropped.
        BrackwenSource source("flex", "/s/a.conf");
        EXPECT_EQ(c.added, source.addLine(c.line));
        if (c.added) {
            EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{c.key, c.value}}),
                      entries(source));
        } else {
            EXPECT_TRUE(source.getEntries().empty());
        }
    }
}

TEST(BrackwenSourceTest, RepeatedKeysKeepTheirOrderAndTheFirstIsTheValue) {
    BrackwenSource source("flex", "/s/a.conf");
    // The vendor line stands between the servers to show that other keys do not disturb their
    // order.
    for (const char* line : {"server=a", "vendor=v", "server=b", "server=c"}) {
        source.addLine(line);
    }
    std::vector<std::string> servers;
    const auto range = source.getEntries().equal_range("server");
    for (auto entry = range.first; entry != range.second; ++entry) {
        servers.push_back(entry->second);
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), servers);
    EXPECT_EQ("a", source.getValue("server"));
    // A missing key reads the same as an empty value; getValue cannot tell them apart.
    EXPECT_EQ("", source.getValue("missing"));

    // Replaces what getValue returns for a key that is present; for a key not yet there, as
    // vendors below, it adds the entry.
    source.setValue("server", "z");
    EXPECT_EQ("z", source.getValue("server"));
    source.setValue("vendors", "x+y");
    EXPECT_EQ("x+y", source.getValue("vendors"));
}

// Exclusion lists and rules compare the lower-cased name, while the spelling from the file stays
// available. Without a vendor line the filter name is empty.
TEST(BrackwenSourceTest, TheFilterVendorIsLowerCasedWhileTheEntryKeepsItsSpelling) {
    BrackwenSource source("flex", "/s/a.conf");
    source.addLine("vendor = CadVend");
    EXPECT_EQ("cadvend", source.getFilterVendor());
    EXPECT_EQ("CadVend", source.getValue("vendor"));
    EXPECT_EQ("", BrackwenSource("flex", "/s/b.conf").getFilterVendor());
}

// The set sorts with the class's own comparison. The path /a/a.conf is the smallest but comes
// last, because flex precedes lum. B.conf comes before b.conf, as capitals have lower byte values.
TEST(BrackwenSourceTest, SourcesAreOrderedByTypeThenPathInByteOrder) {
    const std::set<BrackwenSource> sources = {
        BrackwenSource("lum", "/a/a.conf"), BrackwenSource("flex", "/s/b.conf"),
        BrackwenSource("flex", "/s/B.conf"), BrackwenSource("flex", "/a/z.conf")};
    std::vector<std::string> order;
    for (const BrackwenSource& source : sources) {
        order.push_back(source.getType() + ":" + source.getPath());
    }
    EXPECT_EQ((std::vector<std::string>{"flex:/a/z.conf", "flex:/s/B.conf", "flex:/s/b.conf",
                                        "lum:/a/a.conf"}),
              order);
}
