/*
 * Checks the texts that SystemQuery derives from host facts, using a fake host whose fields each
 * test can change. SetUp installs the same object that the tests keep, so they can alter a fact or
 * read a call counter afterwards. SystemQuery holds on to the facts once it has collected them, so
 * a test must change a field before its first query or call SystemQuery::reset() after the change.
 * The keyboard texts come from registry values written through the fixture instead.
 */
#include "tests/libraries/corelib/RegistryFixture.h"

using namespace VeltraCorelib;
using VeltraPlatform::FakeHostFacts;
using VeltraPlatform::HostFacts;

namespace {

// Counts how often the facts are asked for.
class CountingHostFacts : public FakeHostFacts {
public:
    // Mutable because the overrides that increment the counters are const.
    mutable int computerCalls = 0;
    mutable int groupListCalls = 0;
    mutable int memberCalls = 0;

    std::optional<std::string> computerName() const override {
        ++computerCalls;
        return FakeHostFacts::computerName();
    }
    std::vector<std::string> localGroups() const override {
        ++groupListCalls;
        return FakeHostFacts::localGroups();
    }
    std::optional<std::vector<std::string>>
    localGroupMembers(const std::string& group) const override {
        ++memberCalls;
        return FakeHostFacts::localGroupMembers(group);
    }
};

class SystemQueryTest : public VeltraTest::RegistryFixture {
protected:
    // Held as the concrete type, so the tests can still reach the counters and fields after the
    // object has been handed to HostFacts.
    std::shared_ptr<CountingHostFacts> counting = std::make_shared<CountingHostFacts>();

    void SetUp() override {
        RegistryFixture::SetUp();
        counting->family = "linux";
        counting->computer = "build7";
        counting->user = "alice";
        counting->session = 4242;
        counting->machineName = "x86_64";
        // This one pair feeds four answers below: "linux_6.1", "601", "6" and "1".
        counting->version = std::make_pair(6u, 1u);
        HostFacts::install(counting);
    }
};

TEST_F(SystemQueryTest, FactsFromTheHost) {
    EXPECT_EQ("build7", SystemQuery::get(SystemQuery::ID_COMPUTER_NAME));
    EXPECT_EQ("build7", SystemQuery::getComputerName());
    EXPECT_EQ("build7", SystemQuery::get(SystemQuery::ID_SHORT_COMPUTER_NAME));
    // The OS name joins the family with the bitness: "linux" and the 64 taken from "x86_64" give
    // "linux-64".
    EXPECT_EQ("linux-64", SystemQuery::get(SystemQuery::ID_OS_NAME));
    EXPECT_EQ("linux_6.1", SystemQuery::getOsVersionName());
    EXPECT_EQ("601", SystemQuery::get(SystemQuery::ID_VERSION_NUMBER));
    EXPECT_EQ("6", SystemQuery::get(SystemQuery::ID_MAJOR_VERSION));
    EXPECT_EQ("1", SystemQuery::get(SystemQuery::ID_MINOR_VERSION));
    // No layout values are written in this test, so both keyboard texts fall back to the
    // placeholder.
    EXPECT_EQ("[unknown]", SystemQuery::get(SystemQuery::ID_SYSTEM_KEYBOARD));
    EXPECT_EQ("[unknown]", SystemQuery::get(SystemQuery::ID_USER_KEYBOARD));
    EXPECT_EQ("0(0,0)", SystemQuery::get(SystemQuery::ID_KEYBOARD_TYPE));
    EXPECT_EQ("amd64", SystemQuery::getArchitecture());
    EXPECT_EQ("", SystemQuery::getDomain());
    EXPECT_EQ("alice", SystemQuery::getUserName());
    EXPECT_EQ("4242", SystemQuery::get(SystemQuery::ID_SESSION_ID));
    // With no display named by the environment, the computer name stands in for it.
    EXPECT_EQ("build7", SystemQuery::get(SystemQuery::ID_DISPLAY));
    EXPECT_EQ("64", SystemQuery::get(SystemQuery::ID_BITNESS));
    EXPECT_EQ(64, SystemQuery::getBitness());
    EXPECT_EQ("little", SystemQuery::get(SystemQuery::ID_BYTE_ORDER));
    // Ids outside the known range, above or below, give an empty text and not an exception.
    EXPECT_EQ("", SystemQuery::get(99));
    EXPECT_EQ("", SystemQuery::get(-1));
}

TEST_F(SystemQueryTest, FallbacksWhenTheHostCannotTell) {
    // The facts are cleared before the first query, so no reset is needed. Each absent fact has
    // its own fallback: the user name becomes "[unknown]", the version name keeps its family as
    // "linux_unknown", and the others become empty.
    counting->computer.reset();
    counting->user.reset();
    counting->session.reset();
    counting->version.reset();
    // An unrecognised machine name is not passed through; the architecture becomes "unknown".
    counting->machineName = "sparc64";
    EXPECT_EQ("", SystemQuery::get(SystemQuery::ID_COMPUTER_NAME));
    EXPECT_EQ("", SystemQuery::get(SystemQuery::ID_SHORT_COMPUTER_NAME));
    EXPECT_EQ("", SystemQuery::get(SystemQuery::ID_DISPLAY));
    EXPECT_EQ("[unknown]", SystemQuery::getUserName());
    EXPECT_EQ("", SystemQuery::get(SystemQuery::ID_SESSION_ID));
    EXPECT_EQ("linux_unknown", SystemQuery::getOsVersionName());
    EXPECT_EQ("", SystemQuery::get(SystemQuery::ID_VERSION_NUMBER));
    EXPECT_EQ("unknown", SystemQuery::getArchitecture());
}

TEST_F(SystemQueryTest, ArchitectureAndBitnessFromTheMachine) {
    struct Case {
        const char* machine;
        const char* architecture;
        const char* bitness;
    };
    // The two 64-bit names are translated, while the 32-bit ones come out unchanged.
    const Case cases[] = {
        {"x86_64", "amd64", "64"},
        {"aarch64", "arm64", "64"},
        {"i686", "i686", "32"},
        {"i386", "i386", "32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        counting->machineName = c.machine;
        // Without the reset the second row would still be answered from the "x86_64" collected for
        // the first.
        SystemQuery::reset();
        EXPECT_EQ(c.architecture, SystemQuery::getArchitecture());
        EXPECT_EQ(c.bitness, SystemQuery::get(SystemQuery::ID_BITNESS));
        EXPECT_EQ(std::string("linux-") + c.bitness, SystemQuery::get(SystemQuery::ID_OS_NAME));
    }
}

TEST_F(SystemQueryTest, ShortComputerNameDropsTheWorkGroup) {
    struct Case {
        const char* computer;
        std::optional<std::string> group;
        const char* shortName;
    };
    // The group is cut only if it is not empty and the name ends in a dot followed by exactly that
    // group. "PC1.corp" with "corp" gives "PC1", but "corp" alone has no dot before it and
    // "PC1.CORP" differs in case, so both stay whole.
    const Case cases[] = {
        {"PC1.corp", std::string("corp"), "PC1"},
        {"PC1.corp", std::string(""), "PC1.corp"},
        {"PC1.corp", std::nullopt, "PC1.corp"},
        {"corp", std::string("corp"), "corp"},
        {"PC1.CORP", std::string("corp"), "PC1.CORP"},
        {"PC1.corp", std::string("other"), "PC1.corp"},
    };
    for (const Case& c : cases) {
        // The marker tells a missing group from an empty one in a failure message; getDomain below
        // returns an empty text for both.
        SCOPED_TRACE(std::string(c.computer) + "/" + c.group.value_or("<none>"));
        counting->computer = c.computer;
        counting->workstation = c.group;
        SystemQuery::reset();
        EXPECT_EQ(c.computer, SystemQuery::getComputerName());
        EXPECT_EQ(c.shortName, SystemQuery::get(SystemQuery::ID_SHORT_COMPUTER_NAME));
        EXPECT_EQ(c.group.value_or(""), SystemQuery::getDomain());
    }
}

TEST_F(SystemQueryTest, DisplayComesFromTheEnvironmentFirst) {
    // The guard has to be in place before the query, since otherwise the answer would be the
    // computer name "build7".
    VeltraTest::EnvGuard display("DISPLAY", ":1");
    EXPECT_EQ(":1", SystemQuery::get(SystemQuery::ID_DISPLAY));
}

TEST_F(SystemQueryTest, FactsAreCollectedOncePerProcess) {
    // An absent fact must be remembered as absent. If it counted as not yet collected, the five
    // version queries below would ask the host again and push computerCalls above 1.
    counting->version.reset();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ("", SystemQuery::get(SystemQuery::ID_VERSION_NUMBER));
        EXPECT_EQ("build7", SystemQuery::getComputerName());
    }
    EXPECT_EQ(1, counting->computerCalls);
    // The installed object changes at once, but the kept answer does not until the reset.
    counting->computer = "renamed";
    EXPECT_EQ("build7", SystemQuery::getComputerName());
    SystemQuery::reset();
    EXPECT_EQ("renamed", SystemQuery::getComputerName());
}

TEST_F(SystemQueryTest, KeyboardTextsFromTheLayoutKeys) {
    // The two paths differ: the texts lie in one subkey per layout under "Keyboard Layouts", the
    // codes as values named by layout under "Keyboard Layout".
    const std::string layouts = "SYSTEM\\ControlSet001\\Control\\Keyboard Layouts\\";
    const std::string codes = "SYSTEM\\ControlSet001\\Control\\Keyboard Layout\\DosKeybCodes";
    // The short id is padded with zeros to eight digits before the lookup, so "409" finds
    // "00000409" and yields "US:us".
    putString("SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", "Default", "409");
    putString(layouts + "00000409", "Layout Text", "US");
    putString(codes, "00000409", "us");
    // The user's layout gets a text but no code, so only the half after the colon is unknown.
    putString("Keyboard Layout\\Preload", "1", "00000407", "HKEY_CURRENT_USER");
    putString(layouts + "00000407", "Layout Text", "German");
    EXPECT_EQ("US:us", SystemQuery::get(SystemQuery::ID_SYSTEM_KEYBOARD));
    EXPECT_EQ("German:[unknown]", SystemQuery::get(SystemQuery::ID_USER_KEYBOARD));
    EXPECT_EQ("[unknown]", SystemQuery::keyboardText("HKEY_LOCAL_MACHINE", "Nowhere", "Default"));
    // This id can be read but has neither text nor code. The result is then a single placeholder,
    // the same as for a missing key, and not one on each side of a colon.
    putString("Codes", "Only", "41d");
    EXPECT_EQ("[unknown]", SystemQuery::keyboardText("HKEY_LOCAL_MACHINE", "Codes", "Only"));
}

TEST_F(SystemQueryTest, GroupMembersLoseTheirDomainPrefix) {
    // The prefix ends at the first backslash, so "CORP\\sub\\carol" keeps "sub\\carol".
    counting->groups = {
        {"Administrators", {"CORP\\alice", "admin"}},
        {"Users", {"alice", "bob", "CORP\\sub\\carol"}},
        {"Guests", {"Alice"}},
        {"Empty", {}},
    };
    EXPECT_EQ((std::set<std::string>{"Administrators", "Empty", "Guests", "Users"}),
              SystemQuery::getLocalGroups());
    EXPECT_EQ((std::set<std::string>{"alice", "admin"}),
              SystemQuery::getLocalGroupMembers("Administrators"));
    EXPECT_EQ((std::set<std::string>{"alice", "bob", "sub\\carol"}),
              SystemQuery::getLocalGroupMembers("Users"));
    EXPECT_TRUE(SystemQuery::getLocalGroupMembers("Missing").empty());
    // The name matches "CORP\\alice" in Administrators after stripping and the plain entry in
    // Users; "Alice" in Guests differs in case.
    EXPECT_EQ((std::set<std::string>{"Administrators", "Users"}),
              SystemQuery::getUserGroups("alice"));
    EXPECT_EQ((std::set<std::string>{"Guests"}), SystemQuery::getUserGroups("Alice"));
    EXPECT_TRUE(SystemQuery::getUserGroups("nobody").empty());
    // Only the stored members are stripped, not the name asked for, so a name with its domain
    // matches nothing.
    EXPECT_TRUE(SystemQuery::getUserGroups("CORP\\alice").empty());
}

TEST_F(SystemQueryTest, GroupsAreEnumeratedOnce) {
    counting->groups = {{"a", {"alice"}}, {"b", {"bob"}}, {"c", {"alice"}}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ((std::set<std::string>{"a", "c"}), SystemQuery::getUserGroups("alice"));
        SystemQuery::getLocalGroupMembers("b");
    }
    // Ten rounds of both queries cost one group listing and one member query for each of the three
    // groups.
    EXPECT_EQ(1, counting->groupListCalls);
    EXPECT_EQ(3, counting->memberCalls);
}

} // namespace
