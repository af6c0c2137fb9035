/*
 * Checks how ClientInfo derives domain, host, architecture and system name from the host facts, an
 * environment variable and the registry. The fixture installs a fake facts provider and points the
 * registry at a temporary directory, so results don't depend on the machine running the tests. A
 * test changes the fake or the registry first and then calls ask(), which queries ClientInfo anew
 * each time.
 */
#include "programs/collectors/skerrow/ClientInfo.h"

#include "libraries/platform/source/FakeHostFacts.h"
#include "libraries/platform/source/RegistryStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using Veltra::ClientInfo;
using VeltraPlatform::FakeHostFacts;
using VeltraPlatform::HostFacts;
using VeltraPlatform::RegistryStore;

namespace {

const char* const VERSION_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

class ClientInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        facts_ = std::make_shared<FakeHostFacts>();
        facts_->computer = "node7";
        facts_->dns = "corp.example";
        facts_->os = "Debian GNU/Linux 12 (bookworm)";
        facts_->machineName = "x86_64";
        // The provider and the fixture share this object, so a test can change facts_ after the
        // install and the next ask() sees it.
        HostFacts::install(facts_);
    }
    // Without the reset the fake would stay installed for later tests in the same process.
    void TearDown() override { HostFacts::reset(); }

    struct Facts {
        std::string domain, host, architecture, os;
    };
    static Facts ask() {
        Facts facts;
        ClientInfo::getClientInfo(facts.domain, facts.host, facts.architecture, facts.os);
        return facts;
    }

    // Declared before root_, whose initializer needs the path; members are destroyed in reverse
    // order, so the directory outlives the guard that refers to it.
    VeltraTest::TempDir registry_;
    VeltraTest::EnvGuard root_{"VELTRA_REGISTRY_ROOT", registry_.path()};
    VeltraTest::EnvGuard host_{"veltra_hostname"};
    std::shared_ptr<FakeHostFacts> facts_;
};

TEST_F(ClientInfoTest, FactsComeFromTheHostProvider) {
    Facts facts = ask();
    EXPECT_EQ("corp.example", facts.domain);
    EXPECT_EQ("node7", facts.host);
    EXPECT_EQ("amd64", facts.architecture);
    // The system's own name, in the form the registry's name is given.
    EXPECT_EQ("debian_gnu/linux_12_(bookworm)", facts.os);
}

TEST_F(ClientInfoTest, DomainFallsBackToTheWorkGroup) {
    struct Case {
        const char* name;
        const char* hostVariable; // null: unset
        std::string dns;
        std::optional<std::string> workgroup;
        const char* domain;
        const char* host;
    };
    const Case cases[] = {
        {"dns domain", nullptr, "corp.example", "WG", "corp.example", "node7"},
        {"no dns domain, work group", nullptr, "", "WORKGROUP", "WORKGROUP", "node7"},
        {"no dns domain, no work group", nullptr, "", std::nullopt, "N/A", "node7"},
        {"domain equal to the host", nullptr, "node7", "LAB", "LAB", "node7"},
        {"domain equal to the host, no group", nullptr, "node7", std::nullopt, "N/A", "node7"},
        {"host from the environment", "render01", "render01", "LAB", "LAB", "render01"},
        {"empty host variable counts as set", "", "corp.example", std::nullopt, "corp.example", ""},
        {"empty host and no domain", "", "", std::nullopt, "N/A", ""},
        {"long work group is cut", nullptr, "", std::string(300, 'g'), nullptr, "node7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VeltraTest::EnvGuard> variable;
        if (c.hostVariable != nullptr) {
            // The guard lives for one iteration, so a later case with a null hostVariable finds
            // the variable unset again.
            variable = std::make_unique<VeltraTest::EnvGuard>("veltra_hostname", c.hostVariable);
        }
        facts_->dns = c.dns;
        facts_->workstation = c.workgroup;
        Facts facts = ask();
        // A null domain marks the long group: 300 characters go in and the first 260 are expected
        // back.
        EXPECT_EQ(c.domain != nullptr ? c.domain : std::string(260, 'g'), facts.domain);
        EXPECT_EQ(c.host, facts.host);
    }
}

TEST_F(ClientInfoTest, ArchitectureNames) {
    // Both 32-bit x86 names give i386; a name without a mapping, the empty one included, gives
    // "unknown" rather than being passed through.
    const std::pair<const char*, const char*> cases[] = {
        {"x86_64", "amd64"},  {"i686", "i386"},       {"i386", "i386"},
        {"aarch64", "arm64"}, {"riscv64", "unknown"}, {"", "unknown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        facts_->machineName = c.first;
        EXPECT_EQ(c.second, ask().architecture);
    }
}

TEST_F(ClientInfoTest, RegistryProductNameWinsAndIsNormalised) {
    EXPECT_EQ("", ClientInfo::getWindowsProductName());
    // The leading "Microsoft " is dropped, letters become lower case and spaces become
    // underscores.
    ASSERT_EQ(VeltraPlatform::RegistryStatus::Ok,
              RegistryStore::writeString("HKEY_LOCAL_MACHINE", VERSION_KEY, "ProductName",
                                         "Microsoft Windows Server 2019 Datacenter"));
    EXPECT_EQ("windows_server_2019_datacenter", ClientInfo::getWindowsProductName());
    // The fake still reports Debian here, so this shows that the registry name takes precedence.
    EXPECT_EQ("windows_server_2019_datacenter", ask().os);
}

TEST_F(ClientInfoTest, IpAddressesAreAppendedInOrder) {
    facts_->addresses = {"10.0.0.7", "192.168.1.7"};
    // The entry already in the vector shows that addresses are added behind existing content,
    // which is not cleared.
    std::vector<std::string> addresses = {"kept"};
    ClientInfo::getIpAddresses(addresses);
    EXPECT_EQ((std::vector<std::string>{"kept", "10.0.0.7", "192.168.1.7"}), addresses);
}

} // namespace
