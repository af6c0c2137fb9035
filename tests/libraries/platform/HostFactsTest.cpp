/*
 * Checks how host facts are looked up through a replaceable provider and how platform text is
 * parsed into them. Tests that need a known machine fill a FakeHostFacts, install it and read it
 * back through HostFacts::current(). The parsing tests call static functions with literal text, so
 * their results don't depend on the machine. The installed provider is shared state, which the
 * fixture resets after each test.
 */
#include "libraries/platform/source/FakeHostFacts.h"
#include "libraries/platform/source/SystemHostFacts.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace VeltraPlatform;

namespace {

class HostFactsTest : public ::testing::Test {
protected:
    // Runs even when an assertion ended the test early, so an installed fake can't answer for the
    // next test.
    void TearDown() override { HostFacts::reset(); }
};

TEST_F(HostFactsTest, CpuFamilyFromTheMachineName) {
    struct Case {
        const char* machine;
        CpuFamily family;
    };
    // Only i386 to i686 count as X86: i786 has the right shape but is out of range, and i86 lacks
    // the digit.
    const Case cases[] = {
        {"x86_64", CpuFamily::Amd64},   {"i386", CpuFamily::X86},
        {"i486", CpuFamily::X86},       {"i586", CpuFamily::X86},
        {"i686", CpuFamily::X86},       {"i786", CpuFamily::Unknown},
        {"i86", CpuFamily::Unknown},    {"aarch64", CpuFamily::Arm64},
        {"armv7l", CpuFamily::Unknown}, {"riscv64", CpuFamily::Unknown},
        {"", CpuFamily::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(c.family, HostFacts::cpuFamilyOf(c.machine));
    }
}

TEST_F(HostFactsTest, HostNamePrefersTheEnvironmentEvenWhenEmpty) {
    auto fake = std::make_shared<FakeHostFacts>();
    fake->computer = "pc1";
    HostFacts::install(fake);
    {
        VeltraTest::EnvGuard unset("veltra_hostname");
        EXPECT_EQ("pc1", HostFacts::current().hostName());
    }
    {
        VeltraTest::EnvGuard set("veltra_hostname", "render07");
        EXPECT_EQ("render07", HostFacts::current().hostName());
    }
    {
        // A variable that is set but empty still wins over the fake's "pc1".
        VeltraTest::EnvGuard empty("veltra_hostname", "");
        EXPECT_EQ("", HostFacts::current().hostName());
    }
    // With neither a computer name nor the variable, the result is an empty string.
    fake->computer.reset();
    VeltraTest::EnvGuard unset("veltra_hostname");
    EXPECT_EQ("", HostFacts::current().hostName());
}

TEST_F(HostFactsTest, InstalledProviderAnswersUntilReset) {
    auto fake = std::make_shared<FakeHostFacts>();
    fake->user = "alice";
    fake->groups = {{"staff", {"alice", "CORP\\bob"}}, {"empty", {}}};
    fake->machineName = "aarch64";
    HostFacts::install(fake);
    const HostFacts& facts = HostFacts::current();
    EXPECT_EQ("alice", facts.userName().value_or(""));
    // Group names come back sorted, although "staff" was put in first.
    EXPECT_EQ((std::vector<std::string>{"empty", "staff"}), facts.localGroups());
    EXPECT_EQ((std::vector<std::string>{"alice", "CORP\\bob"}),
              facts.localGroupMembers("staff").value());
    // A group without members yields an empty list, an unknown group yields no value, and callers
    // can tell the two apart.
    EXPECT_TRUE(facts.localGroupMembers("empty").has_value());
    EXPECT_FALSE(facts.localGroupMembers("missing").has_value());
    EXPECT_EQ(CpuFamily::Arm64, facts.cpuFamily());

    HostFacts::reset();
    EXPECT_EQ(nullptr, dynamic_cast<const FakeHostFacts*>(&HostFacts::current()));
    // The reference taken before the reset stays usable.
    EXPECT_EQ("alice", facts.userName().value_or(""));
}

TEST_F(HostFactsTest, PrettyNameFromOsRelease) {
    struct Case {
        const char* text;
        const char* name;
    };
    // The key must start its line, so XPRETTY_NAME doesn't match. Either kind of quote is removed,
    // a carriage return is dropped, and backslash escapes inside double quotes are resolved.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME=Plain\n", "Plain"},
        {"PRETTY_NAME='Single quoted'\r\n", "Single quoted"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ there\"", "Say \"hi\" \\ there"},
        {"NAME=Only\nID=x\n", ""},
        {"", ""},
        {"XPRETTY_NAME=\"no\"\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.name, SystemHostFacts::prettyNameFromOsRelease(c.text));
    }
}

TEST_F(HostFactsTest, KernelReleaseNumbers) {
    struct Case {
        const char* release;
        bool known;
        std::uint32_t major;
        std::uint32_t minor;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", true, 6, 1},
        {"5.15.153.1-microsoft", true, 5, 15},
        {"4.4", true, 4, 4},
        {"10.0", true, 10, 0},
        {"6", false, 0, 0},
        {"6.", false, 0, 0},
        {"", false, 0, 0},
        {"x.1", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        auto version = SystemHostFacts::parseRelease(c.release);
        // Must be an ASSERT, since the lines below dereference the optional.
        ASSERT_EQ(c.known, version.has_value());
        if (c.known) {
            EXPECT_EQ(c.major, version->first);
            EXPECT_EQ(c.minor, version->second);
        }
    }
}

} // namespace
