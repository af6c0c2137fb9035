/*
 * Checks how SystemInfo finds the program, configuration and install directories, the module type,
 * stored values and the suite key. SystemInfo keeps its answers in static state, so the fixture
 * resets it before and after each test and redirects its inputs: registry root, environment
 * variables, current directory and search ceiling. A test plants directories, variables or
 * registry values, calls setApplication with a program path and an optional module type, and then
 * reads the getters. Tests that call setApplication once per table row also reset at the start of
 * the row, so that one row's answers cannot reach the next.
 */
#include "shared/library/common/SystemInfo.h"

#include "libraries/platform/source/ProcessInfo.h"
#include "libraries/platform/source/RegistryStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Veltra::SystemInfo;
using VeltraPlatform::RegistryStore;
using VeltraTest::EnvGuard;
using VeltraTest::TempDir;

// Key paths below the hive. A suite value is looked for under the key of the module type when that
// key exists, and under Resources otherwise; SuiteKeyChoice spells out the order.
const char* const CLIENT_KEY = "SOFTWARE\\Veltra\\Client";
const char* const SERVER_KEY = "SOFTWARE\\Veltra\\Server";
const char* const RESOURCES_KEY = "SOFTWARE\\Veltra\\Resources";
const char* const HIVE = "HKEY_LOCAL_MACHINE";

// Every variable SystemInfo consults, unset for the test.
const char* const CONSULTED[] = {
    "VeltraModuleType",
    "VeltraInstallDir",
    "veltra_installdir",
    "installdir",
    "VeltraConfDir",
    "VeltraConfigDir",
    "veltra_confdir",
    "veltra_configdir",
    "veltra_configurationdir",
    "confdir",
    "configdir",
    "VELTRA_ENV",
    "InstallDir",
    "StartupLogDir",
    "A",
    "B",
};

// A private registry, no suite settings in the environment, the current directory
// at the file-system root and the search kept below the temp area, so that no search
// reaches host folders.
class SystemInfoTest : public ::testing::Test {
protected:
    // The old current directory and ceiling are saved before they are replaced, because TearDown
    // puts them back. The reset comes last, when the redirected inputs are already in place, so
    // nothing worked out from the host's settings survives into the test.
    void SetUp() override {
        // The registry folder is only named here, not created. The first write creates it, so a
        // test that writes nothing runs with no registry at all.
        registry_ = std::make_unique<EnvGuard>("VELTRA_REGISTRY_ROOT", temp_.file("registry"));
        for (const char* name : CONSULTED) {
            // A guard made from a name alone unsets the variable, while one made from a name and
            // "" sets it to an empty value. The guards are kept in a member so that they last for
            // the whole test and not just for this loop.
            unset_.push_back(std::make_unique<EnvGuard>(name));
        }
        oldDirectory_ = fs::current_path();
        fs::current_path("/");
        oldCeiling_ = SystemInfo::setSearchCeiling(temp_.path());
        SystemInfo::reset();
    }

    // Runs before the members are destroyed, so the environment guards are still in force during
    // the reset. Leaving the temp area first matters because some tests make a folder below temp_
    // the current directory.
    void TearDown() override {
        fs::current_path(oldDirectory_);
        SystemInfo::setSearchCeiling(oldCeiling_);
        SystemInfo::reset();
    }

    // Creates missing parents too and accepts a folder that already exists. The returned path has
    // no trailing slash, which the expected values below rely on when they append one.
    std::string makeDirectory(const std::string& name) {
        fs::create_directories(temp_.file(name));
        return temp_.file(name);
    }

    // An ASSERT macro needs a function returning void and leaves only that function. A failed
    // write is therefore recorded, but the calling test goes on.
    static void setValue(const std::string& key, const std::string& name,
                         const std::string& value) {
        ASSERT_EQ(VeltraPlatform::RegistryStatus::Ok,
                  RegistryStore::writeString(HIVE, key, name, value));
    }

    // Declared before the guards, so it is destroyed after them: the variable naming the registry
    // folder is given up before the folder's owner goes away.
    TempDir temp_;

private:
    std::unique_ptr<EnvGuard> registry_;
    std::vector<std::unique_ptr<EnvGuard>> unset_;
    fs::path oldDirectory_;
    std::string oldCeiling_;
};

// The walk starts in S/bin, finds nothing there and goes up to S, where Configuration is preferred
// to etc. The install directory is the parent of the directory found and ends in a slash, while
// the found directory itself does not. The module type is passed as "", so it has to be derived,
// and without a server.conf it becomes Client.
TEST_F(SystemInfoTest, DiscoversTheConfigurationDirectoryAboveTheProgram) {
    const std::string root = makeDirectory("S");
    makeDirectory("S/bin");
    makeDirectory("S/Configuration");
    makeDirectory("S/etc");
    SystemInfo::setApplication(root + "/bin/brackwen", "");
    EXPECT_EQ("brackwen", SystemInfo::getProgramFile());
    EXPECT_EQ(root + "/bin/", SystemInfo::getProgramDirectory());
    EXPECT_EQ(root + "/Configuration", SystemInfo::getConfigurationDirectory());
    EXPECT_EQ(root + "/", SystemInfo::getInstallDirectory());
    EXPECT_EQ("Client", SystemInfo::getModuleType());
}

// The walk passes A/x/y and A/x before it finds A/etc, two levels above the program. An empty
// server.conf is enough for Server: its presence counts, not its content.
TEST_F(SystemInfoTest, EtcFurtherUpAndServerConf) {
    const std::string root = makeDirectory("A");
    makeDirectory("A/etc");
    makeDirectory("A/x/y");
    temp_.write("A/etc/server.conf", "");
    SystemInfo::setApplication(root + "/x/y/prog", "");
    EXPECT_EQ(root + "/etc", SystemInfo::getConfigurationDirectory());
    EXPECT_EQ(root + "/", SystemInfo::getInstallDirectory());
    EXPECT_EQ("Server", SystemInfo::getModuleType());
}

TEST_F(SystemInfoTest, CurrentDirectorySearchedAfterTheProgramDirectory) {
    const std::string work = makeDirectory("W/sub");
    makeDirectory("W/Configuration");
    makeDirectory("P/bin");
    // Neither P/bin nor P holds a configuration directory, so the search starts again at the
    // current directory W/sub and finds one a level up in W.
    fs::current_path(work);
    SystemInfo::setApplication(temp_.file("P/bin/prog"), "Client");
    EXPECT_EQ(temp_.file("W/Configuration"), SystemInfo::getConfigurationDirectory());
}

TEST_F(SystemInfoTest, TheFileSystemRootIsNeverSearched) {
    // "/etc" exists on every host; it must not become the suite's directory.
    SystemInfo::setApplication("/prog", "");
    EXPECT_EQ("/", SystemInfo::getProgramDirectory());
    EXPECT_EQ("", SystemInfo::getConfigurationDirectory());
    EXPECT_EQ("", SystemInfo::getInstallDirectory());
    EXPECT_EQ("Client", SystemInfo::getModuleType());
}

TEST_F(SystemInfoTest, TheSearchNeverLooksAboveTheCeiling) {
    makeDirectory("top/etc");
    makeDirectory("top/inner/a/b");
    makeDirectory("other");
    struct Case {
        std::string ceiling;
        std::string expected;
    };
    // The walk starts at top/inner/a/b. An empty ceiling sets no limit, and the ceiling directory
    // itself is still searched: with top the walk reaches top/etc, with top/inner it ends one
    // level below it. Trailing slashes make no difference. A ceiling below the start, such as
    // a/b/c, leaves nothing to find.
    const Case cases[] = {
        {"", temp_.file("top/etc")},
        {temp_.file("top"), temp_.file("top/etc")},
        {temp_.file("top/inner"), ""},
        {temp_.file("top/inner//"), ""},
        {temp_.file("top/inner/a/b/c"), ""},
        // Beside the start: the walk stops only where it would pass above the ceiling.
        {temp_.file("other"), temp_.file("top/etc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ceiling);
        SystemInfo::reset();
        SystemInfo::setSearchCeiling(c.ceiling);
        SystemInfo::setApplication(temp_.file("top/inner/a/b/prog"), "Client");
        EXPECT_EQ(c.expected, SystemInfo::getConfigurationDirectory());
    }
}

TEST_F(SystemInfoTest, ModuleTypeFromTheEnvironment) {
    struct Case {
        const char* value;
        bool serverConf;
        const char* expected;
    };
    // Letter case does not matter, and CoreServer counts as a server. A recognised value outranks
    // the files, so CLIENT stays Client beside a server.conf. A value that is neither, such as
    // agent, is ignored, and server.conf decides as if the variable were unset.
    const Case cases[] = {
        {"CoreServer", false, "Server"}, {"server", false, "Server"}, {"CLIENT", true, "Client"},
        {"agent", false, "Client"},      {"agent", true, "Server"},
    };
    for (const Case& c : cases) {
        SystemInfo::reset();
        // Each row gets a tree of its own, so a server.conf written for one row cannot turn the
        // next into a Server.
        TempDir tree;
        fs::create_directories(tree.file("bin"));
        fs::create_directories(tree.file("Configuration"));
        if (c.serverConf) {
            tree.write("Configuration/server.conf", "");
        }
        EnvGuard type("VeltraModuleType", c.value);
        SystemInfo::setApplication(tree.file("bin/prog"), "");
        EXPECT_EQ(c.expected, SystemInfo::getModuleType()) << c.value;
    }
}

TEST_F(SystemInfoTest, DirectoriesFromTheEnvironment) {
    const std::string install = makeDirectory("install");
    const std::string conf = makeDirectory("conf");
    EnvGuard installDir("veltra_installdir", install);
    // Directories from the environment are returned with exactly one trailing slash: the two given
    // here shrink to one, and the install directory, given without any, gains one. A configuration
    // directory found by the search has none.
    EnvGuard confDir("configdir", conf + "//");
    SystemInfo::setApplication("/prog", "");
    EXPECT_EQ(install + "/", SystemInfo::getInstallDirectory());
    EXPECT_EQ(conf + "/", SystemInfo::getConfigurationDirectory());
}

TEST_F(SystemInfoTest, OnlyTheFirstSetVariableCounts) {
    // The first variable names a missing directory; the second is not consulted
    // and the registry gives the install directory.
    EnvGuard missing("VeltraInstallDir", temp_.file("missing"));
    EnvGuard existing("veltra_installdir", makeDirectory("existing"));
    // The mixed separators are deliberate input: the backslash comes back as a slash, and a slash
    // is added at the end.
    setValue(CLIENT_KEY, "InstallDir", "/opt/suite\\bin");
    SystemInfo::setApplication("/prog", "Client");
    EXPECT_EQ("/opt/suite/bin/", SystemInfo::getInstallDirectory());
}

TEST_F(SystemInfoTest, RegistryDirectoriesWithoutModuleType) {
    struct Case {
        const char* client;
        const char* server;
        const char* install;
        const char* moduleType;
    };
    // Without a module type both keys are asked. One non-empty answer, or two equal ones, gives
    // the install directory. A directory known only to the Server key also makes the module type
    // Server, while equal answers leave it at Client.
    const Case cases[] = {
        {"/c/", "", "/c/", "Client"},
        {"", "/s/", "/s/", "Server"},
        {"/same/", "/same/", "/same/", "Client"},
        // Two different answers decide nothing; the module type then falls back
        // to Client and the second read takes the Client value.
        {"/c/", "/s/", "/c/", "Client"},
    };
    for (const Case& c : cases) {
        SystemInfo::reset();
        // Removes the keys of the previous row; the writes below create the store again. An empty
        // text is written and not left out, so the rows show that a value which exists but is
        // empty counts as no answer.
        fs::remove_all(temp_.file("registry"));
        setValue(CLIENT_KEY, "InstallDir", c.client);
        setValue(SERVER_KEY, "InstallDir", c.server);
        SystemInfo::setApplication("/prog", "");
        EXPECT_EQ(c.install, SystemInfo::getInstallDirectory()) << c.client << "|" << c.server;
        EXPECT_EQ(c.moduleType, SystemInfo::getModuleType()) << c.client << "|" << c.server;
    }
}

TEST_F(SystemInfoTest, EnvironmentBeforeRegistry) {
    setValue(CLIENT_KEY, "StartupLogDir", "/registry/log/");
    SystemInfo::setApplication("/prog", "Client");
    std::string value;
    EXPECT_EQ(SystemInfo::FOUND, SystemInfo::getSystemValue("StartupLogDir", value));
    EXPECT_EQ("/registry/log/", value);
    {
        // The variable is set after the first read and still wins, so values are looked up on each
        // call and not remembered from setApplication.
        EnvGuard environment("StartupLogDir", "/env/log/");
        EXPECT_EQ(SystemInfo::FOUND, SystemInfo::getSystemValue("StartupLogDir", value));
        EXPECT_EQ("/env/log/", value);
    }
    // A lookup that finds nothing must leave the caller's variable alone, so callers can put a
    // default in it beforehand.
    value = "untouched";
    EXPECT_EQ(SystemInfo::NOT_FOUND, SystemInfo::getSystemValue("Missing", value));
    EXPECT_EQ("untouched", value);
}

TEST_F(SystemInfoTest, ReferenceExpansion) {
    setValue(CLIENT_KEY, "Nested", "${B}-${B}");
    SystemInfo::setApplication("/prog", "Client");
    EnvGuard install("InstallDir", "D:\\x\\");
    EnvGuard a("A", "");
    EnvGuard b("B", "bee");
    struct Case {
        const char* stored;
        const char* expected;
    };
    // A reference is resolved from the environment or the registry, and the text it brings in is
    // expanded in turn: "${Nested}!" becomes "${B}-${B}!" and then "bee-bee!". A reference that is
    // unknown, unclosed or without a name stays in the text as written. Backslashes are kept here,
    // unlike in directory results.
    const Case cases[] = {
        {"${InstallDir}log", "D:\\x\\log"},
        {"${A}${B}", "bee"}, // an empty value does not hide the next reference
        {"${B}${A}${B}", "beebee"},
        {"${Unknown}/x", "${Unknown}/x"},
        {"${B", "${B"},
        {"x${}", "x${}"},
        {"${Nested}!", "bee-bee!"},
    };
    for (const Case& c : cases) {
        setValue(CLIENT_KEY, "Value", c.stored);
        std::string value;
        EXPECT_EQ(SystemInfo::FOUND, SystemInfo::getSystemValue("Value", value)) << c.stored;
        EXPECT_EQ(c.expected, value) << c.stored;
    }
}

// Ping leads to Pong and Pong back to Ping, so expansion would never end. The whole lookup then
// fails with REFERENCE_LOOP, and the output keeps its old content, not a half-expanded text such
// as "ab". Reading through getClientValue obeys the same rule.
TEST_F(SystemInfoTest, ReferenceCyclesStop) {
    setValue(CLIENT_KEY, "Self", "${Self}");
    setValue(CLIENT_KEY, "Ping", "a${Pong}");
    setValue(CLIENT_KEY, "Pong", "b${Ping}");
    setValue(CLIENT_KEY, "Fine", "ok");
    SystemInfo::setApplication("/prog", "Client");
    for (const char* name : {"Self", "Ping", "Pong"}) {
        std::string value = "untouched";
        EXPECT_EQ(SystemInfo::REFERENCE_LOOP, SystemInfo::getSystemValue(name, value)) << name;
        EXPECT_EQ("untouched", value) << name;
        EXPECT_EQ(SystemInfo::REFERENCE_LOOP, SystemInfo::getClientValue(name, value)) << name;
    }
    // Read after the failing lookups, to show that a detected loop leaves nothing behind that
    // spoils the next one.
    std::string value;
    EXPECT_EQ(SystemInfo::FOUND, SystemInfo::getSystemValue("Fine", value));
    EXPECT_EQ("ok", value);
}

TEST_F(SystemInfoTest, NumbersAndTypes) {
    ASSERT_EQ(VeltraPlatform::RegistryStatus::Ok,
              RegistryStore::writeDword(HIVE, CLIENT_KEY, "Level", 7));
    setValue(CLIENT_KEY, "Text", "12");
    SystemInfo::setApplication("/prog", "Client");
    long number = 0;
    EXPECT_EQ(SystemInfo::FOUND, SystemInfo::getSystemValue("Level", number));
    EXPECT_EQ(7, number);
    // Registry values are typed and not converted: the text "12" is no number, and the number 7
    // below is no text. WRONG_TYPE is kept apart from NOT_FOUND, so a caller can tell a badly
    // stored value from an absent one.
    EXPECT_EQ(SystemInfo::WRONG_TYPE, SystemInfo::getSystemValue("Text", number));
    EXPECT_EQ(SystemInfo::NOT_FOUND, SystemInfo::getSystemValue("Missing", number));
    std::string text;
    EXPECT_EQ(SystemInfo::WRONG_TYPE, SystemInfo::getSystemValue("Level", text));
    {
        // Environment values have no type, so here the text is converted when a number is asked
        // for. It also hides the 7 stored in the registry.
        EnvGuard environment("Level", "-42");
        EXPECT_EQ(SystemInfo::FOUND, SystemInfo::getSystemValue("Level", number));
        EXPECT_EQ(-42, number);
    }
}

TEST_F(SystemInfoTest, SetSystemValueWritesUnderTheSuiteKey) {
    SystemInfo::setApplication("/prog", "Client");
    // The writer returns 0 for success and 1 for failure, not the FOUND family of codes that the
    // readers use.
    EXPECT_EQ(0, SystemInfo::setSystemValue("AgentLogOpened", "20190305T090503Z"));
    std::string value;
    EXPECT_EQ(SystemInfo::FOUND, SystemInfo::getSystemValue("AgentLogOpened", value));
    EXPECT_EQ("20190305T090503Z", value);
    // No Client key existed, so the value went under Resources.
    EXPECT_TRUE(RegistryStore::keyExists(HIVE, RESOURCES_KEY));
}

TEST_F(SystemInfoTest, SetSystemValueReportsAKeyItCannotCreate) {
    temp_.write("blocked", "a file where the registry should be");
    // Takes the place of the fixture's registry root until the end of this test body. A plain file
    // stands where a folder is needed, so no key can be created below it.
    EnvGuard root("VELTRA_REGISTRY_ROOT", temp_.file("blocked"));
    SystemInfo::setApplication("/prog", "Client");
    // Capturing has to start before the call and is ended by GetCapturedStdout, since the failure
    // is reported on standard output as well as by the return value.
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, SystemInfo::setSystemValue("Name", "value"));
    EXPECT_EQ("Failed to set key \"SOFTWARE\\Veltra\\Resources\"=\"Name\"\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(SystemInfoTest, SuiteKeyChoice) {
    // Only the existence of the keys matters here; the value X is written because a write creates
    // its key. No Client key is made, which is why asking for Client gives Resources.
    setValue(SERVER_KEY, "X", "1");
    setValue(RESOURCES_KEY, "X", "1");
    setValue("SOFTWARE\\Elsewhere", "X", "1");
    SystemInfo::setApplication("/prog", "Client");
    EXPECT_EQ(RESOURCES_KEY, SystemInfo::getSuiteKey(""));
    EXPECT_EQ(RESOURCES_KEY, SystemInfo::getSuiteKey("Client"));
    EXPECT_EQ(SERVER_KEY, SystemInfo::getSuiteKey("Server"));
    EXPECT_EQ(RESOURCES_KEY, SystemInfo::getSuiteKey("Other"));
    {
        // A variable naming an existing key goes before the key of the module type, even though
        // the Server key exists. The cases below show that an empty name or a missing key falls
        // back to the usual choice.
        EnvGuard environment("VELTRA_ENV", "SOFTWARE\\Elsewhere");
        EXPECT_EQ("SOFTWARE\\Elsewhere", SystemInfo::getSuiteKey("Server"));
    }
    {
        // An empty variable names no key, not the root of the hive.
        EnvGuard empty("VELTRA_ENV", "");
        EXPECT_EQ(SERVER_KEY, SystemInfo::getSuiteKey("Server"));
    }
    EnvGuard missing("VELTRA_ENV", "SOFTWARE\\Nowhere");
    EXPECT_EQ(SERVER_KEY, SystemInfo::getSuiteKey("Server"));
    EXPECT_TRUE(SystemInfo::registryKeyExists("SOFTWARE\\Elsewhere", false));
    EXPECT_FALSE(SystemInfo::registryKeyExists("SOFTWARE\\Nowhere", false));
}

// Only the full hive names are accepted, not the short form. The last name accepted is the hive
// that the other tests write to.
TEST_F(SystemInfoTest, RegistryRootByName) {
    EXPECT_TRUE(SystemInfo::setRegistryRoot("HKEY_CURRENT_USER"));
    EXPECT_TRUE(SystemInfo::setRegistryRoot("HKEY_LOCAL_MACHINE"));
    EXPECT_FALSE(SystemInfo::setRegistryRoot("HKLM"));
}

TEST_F(SystemInfoTest, ProgramPathOfTheRunningProcess) {
    SystemInfo::init();
    // init takes the path from the running process, so this expectation depends on the test
    // executable being named SystemInfoTest.
    EXPECT_EQ("SystemInfoTest", SystemInfo::getProgramFile());
    // Ends the test on an empty directory, because calling back() on an empty string is undefined.
    ASSERT_FALSE(SystemInfo::getProgramDirectory().empty());
    EXPECT_EQ('/', SystemInfo::getProgramDirectory().back());
}

// A program started by a bare name lies where PATH found it, not in the current
// directory; a directory found by the search that another user could have planted
// is passed over as if it were not there.
TEST_F(SystemInfoTest, BareProgramNamesAndUntrustedFinds) {
    struct Row {
        const char* what;
        // Plants under the root directory; the current directory is root/site/sub.
        std::function<bool(const std::string& root)> plant;
        // Giving a folder to another user needs root rights. Such rows are skipped for other
        // users, while the rows that only change permission bits run for everyone.
        bool needsRoot;
        // The directory found, relative to root; "" for none.
        const char* found;
        // Part of the debug line naming what was passed over; "" for none.
        const char* passedOver;
    };
    // chmod is used because the umask narrows the bits given when a folder is created but not
    // those set here. The result goes back through plant, so a failed change is noticed.
    const auto mode = [](const std::string& path, unsigned bits) {
        return ::chmod(path.c_str(), bits) == 0;
    };
    // Owner and write bits are checked on the directory found and on the one above it, which would
    // become the install directory. The sticky bit does not help: 01777 still contains the write
    // bits 0020 and 0002. A rejected candidate does not end the search, which goes on with etc
    // beside it or with the next level up.
    const Row rows[] = {
        {"a trusted etc", [](const std::string&) { return true; }, false, "site/etc", ""},
        {"etc owned by another user",
         [](const std::string& root) { return VeltraTest::giveToNobody(root + "/site/etc"); }, true,
         "", "site/etc is owned by user"},
        {"etc writable by the group",
         [&](const std::string& root) { return mode(root + "/site/etc", 0775); }, false, "",
         "site/etc is writable by group or others"},
        {"the install directory above etc writable by others though sticky",
         [&](const std::string& root) { return mode(root + "/site", 01777); }, false, "",
         "site is writable by group or others"},
        {"a planted Configuration beside a trusted etc",
         [&](const std::string& root) {
             fs::create_directory(root + "/site/Configuration");
             return mode(root + "/site/Configuration", 0777);
         },
         false, "site/etc", ""},
        {"a planted etc below a trusted one further up",
         [](const std::string& root) {
             fs::create_directory(root + "/site/sub/etc");
             return VeltraTest::giveToNobody(root + "/site/sub/etc");
         },
         true, "site/etc", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        SystemInfo::reset();
        TempDir tree;
        SystemInfo::setSearchCeiling(tree.path());
        fs::create_directories(tree.file("site/sub"));
        fs::create_directories(tree.file("site/etc"));
        // Stops the test if the folders could not be prepared; otherwise the row would check a
        // different layout from the one it names.
        ASSERT_TRUE(row.plant(tree.path()));
        fs::current_path(tree.file("site/sub"));
        SystemInfo::setApplication("skerrow", "Client");
        // The current directory matters only while setApplication runs. Moving away before the
        // getters are called shows that their answers no longer depend on it, and the row's tree
        // is not left as the current directory when it goes away.
        fs::current_path("/");
        EXPECT_EQ("skerrow", SystemInfo::getProgramFile());
        EXPECT_EQ(fs::path(VeltraPlatform::ProcessInfo::programPath()).parent_path().string() + "/",
                  SystemInfo::getProgramDirectory());
        const std::string found = *row.found == '\0' ? "" : tree.file(row.found);
        EXPECT_EQ(found, SystemInfo::getConfigurationDirectory());
        // Never "skerrow.conf" of the current directory.
        EXPECT_EQ(found.empty() ? "" : found + "/skerrow.conf",
                  SystemInfo::getConfigurationFile("skerrow.conf"));
        const std::vector<std::string>& passed = SystemInfo::getPassedOver();
        if (*row.passedOver == '\0') {
            EXPECT_TRUE(passed.empty());
            continue;
        }
        ASSERT_EQ(1u, passed.size());
        // passedOver starts with a path relative to the tree, so tree.file turns "site/etc is
        // owned by user" into the full path followed by the reason, as the message has it. The
        // size check above makes front() valid.
        EXPECT_NE(std::string::npos, passed.front().find(tree.file(row.passedOver)))
            << passed.front();
    }
}

} // namespace
