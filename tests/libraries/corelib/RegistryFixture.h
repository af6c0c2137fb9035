/*
 * Gives registry tests a private world built around one temp directory, which serves as registry
 * root, current directory and search limit. Member initializers set the paths and environment
 * guards first; SetUp then enters the work directory, fills in the fake host and installs it.
 * TearDown puts back the process-wide state, after which the member destructors restore the
 * environment. A test that changes the environment or the stored values after a query calls
 * forget(), so that the next query resolves afresh.
 */
#pragma once

#include "libraries/corelib/source/SystemQuery.h"
#include "libraries/corelib/source/SystemQueryParam.h"
#include "libraries/corelib/source/WinRegistry.h"
#include "libraries/platform/source/FakeHostFacts.h"
#include "libraries/platform/source/RegistryStore.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace VeltraTest {

// Makes a directory the current one for the guard's lifetime.
class CurrentDirectoryGuard {
public:
    explicit CurrentDirectoryGuard(const std::string& path) {
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer) != nullptr) {
            // If getcwd fails, old_ stays empty and the destructor makes no attempt to go back.
            old_ = buffer;
        }
        // A constructor has no return value, so the outcome is kept for ok(), which SetUp asserts.
        ok_ = ::chdir(path.c_str()) == 0;
    }
    ~CurrentDirectoryGuard() {
        if (!old_.empty() && ::chdir(old_.c_str()) != 0) {
            ADD_FAILURE() << "cannot return to " << old_;
        }
    }
    // A copy would change the directory back a second time, at whatever moment it was destroyed.
    CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
    CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

// A registry in a temp directory, no suite settings in the environment, a fake host,
// searches kept inside the temp directory, and the process-wide registry, parameter
// and fact tables forgotten before and after.
class RegistryFixture : public ::testing::Test {
protected:
    // Declared first because the initializers below call temp.path(); for the same reason it is
    // destroyed last.
    TempDir temp;
    std::string root = temp.path() + "/registry";
    EnvGuard rootGuard{"VELTRA_REGISTRY_ROOT", root};
    EnvGuard envKey{"VELTRA_ENV"};
    EnvGuard moduleType{"VeltraModuleType"};
    EnvGuard exe{"VeltraExe"};
    EnvGuard display{"DISPLAY"};
    EnvGuard install1{"VeltraInstallDir"}, install2{"veltra_installdir"}, install3{"installdir"};
    EnvGuard conf1{"VeltraConfDir"}, conf2{"VeltraConfigDir"}, conf3{"veltra_confdir"},
        conf4{"veltra_configdir"}, conf5{"veltra_configurationdir"}, conf6{"confdir"},
        conf7{"configdir"};
    std::string work = temp.path() + "/work";
    std::unique_ptr<CurrentDirectoryGuard> cwd;
    std::string previousCeiling;
    std::shared_ptr<VeltraPlatform::FakeHostFacts> host =
        std::make_shared<VeltraPlatform::FakeHostFacts>();

    void SetUp() override {
        // Writing the placeholder file brings the work directory into being, which the guard needs
        // for its chdir.
        temp.write("work/.keep", "");
        cwd = std::make_unique<CurrentDirectoryGuard>(work);
        ASSERT_TRUE(cwd->ok());
        host->program = temp.path() + "/app/bin/prog";
        host->family = "linux";
        forget();
        // Searches for the configuration directory stay inside the temp directory.
        previousCeiling = VeltraCorelib::SystemQueryParam::setSearchCeiling(temp.path());
        VeltraPlatform::HostFacts::install(host);
    }

    void TearDown() override {
        VeltraCorelib::SystemQueryParam::setSearchCeiling(previousCeiling);
        forget();
        VeltraPlatform::HostFacts::reset();
        // Leaves the work directory while temp still exists, since temp is destroyed after
        // TearDown.
        cwd.reset();
    }

    static void forget() {
        VeltraCorelib::SystemQueryParam::reset();
        VeltraCorelib::WinRegistry::resetProbes();
        VeltraCorelib::SystemQuery::reset();
    }

    void makeKey(const std::string& hive, const std::string& key) {
        VeltraPlatform::RegistryKey handle;
        ASSERT_EQ(VeltraPlatform::RegistryStatus::Ok,
                  VeltraPlatform::RegistryStore::createKey(hive, key, handle));
    }

    void putString(const std::string& key, const std::string& name, const std::string& value,
                   const std::string& hive = "HKEY_LOCAL_MACHINE") {
        // A failed ASSERT ends just this helper, so the calling test carries on without the value.
        ASSERT_EQ(VeltraPlatform::RegistryStatus::Ok,
                  VeltraPlatform::RegistryStore::writeString(hive, key, name, value));
    }
};

} // namespace VeltraTest
