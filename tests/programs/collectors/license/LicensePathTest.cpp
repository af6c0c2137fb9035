/*
 * Checks how a license path list is taken apart and which of its entries name servers. split
 * accepts both ; and : as separators, forTool joins the same entries with colons only, and
 * isServer tells an entry such as 27000@alpha from a file name.
 */
#include "programs/collectors/license/LicensePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltra::LicensePath;

namespace {

TEST(LicensePath, EntriesSeparatedEitherWayReachTheToolWithColons) {
    struct Case {
        std::string list;
        std::vector<std::string> entries;
        std::string forTool;
    };
    // Empty entries vanish wherever they stand: ";a.lic;;b.lic:" gives two entries and
    // "a.lic:b.lic", and a list of separators alone gives nothing.
    const Case cases[] = {
        {"", {}, ""},
        {"/lic/a.lic", {"/lic/a.lic"}, "/lic/a.lic"},
        {"/lic/a.lic;/lic/b.lic", {"/lic/a.lic", "/lic/b.lic"}, "/lic/a.lic:/lic/b.lic"},
        {"a.lic:b.lic;c.lic", {"a.lic", "b.lic", "c.lic"}, "a.lic:b.lic:c.lic"},
        {";a.lic;;b.lic:", {"a.lic", "b.lic"}, "a.lic:b.lic"},
        {"27000@alpha;27001@beta", {"27000@alpha", "27001@beta"}, "27000@alpha:27001@beta"},
        {";:;", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.entries, LicensePath::split(c.list));
        EXPECT_EQ(c.forTool, LicensePath::forTool(c.list));
    }
}

TEST(LicensePath, ServerEntriesAreNoFileNames) {
    struct Case {
        const char* entry;
        bool server;
    };
    const Case cases[] = {
        {"27000@alpha", true}, {"@alpha", true},      {"27000@a,27000@b", true},
        {"/lic/a.lic", false}, {"site@2.lic", false}, {"/lic/27000@alpha", false},
        {"27000", false},      {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.server, LicensePath::isServer(c.entry)) << c.entry;
    }
}

} // namespace
