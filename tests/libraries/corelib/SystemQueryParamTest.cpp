/*
 * Checks how the suite works out its module type and its program, install, configuration and temp
 * directories, and how single registry values are read into typed outputs. The sources are
 * environment variables, the registry, the program path and a walk up the directory tree, and most
 * tests set up several at once to show which one wins. The resolved answer is kept process-wide,
 * so a test that changes a source after the first query calls forget() before asking again. The
 * fixture starts each test with a clean state and holds the walk inside the temp directory.
 */
#include "tests/libraries/corelib/RegistryFixture.h"

#include <sys/stat.h>

using namespace VeltraCorelib;
using VeltraPlatform::RegistryStatus;
using VeltraPlatform::RegistryStore;

namespace {

const char* const CLIENT = "SOFTWARE\\Veltra\\Client";
const char* const SERVER = "SOFTWARE\\Veltra\\Server";

class SystemQueryParamTest : public VeltraTest::RegistryFixture {
protected:
    // Creates the directory by writing a placeholder file into it and returns its full path
    // without a trailing slash.
    std::string dir(const std::string& name) {
        temp.write(name + "/.keep", "");
        return temp.file(name);
    }
};

TEST_F(SystemQueryParamTest, ModuleTypeFromTheEnvironment) {
    struct Case {
        const char* value;
        bool serverConf;
        const char* module;
    };
    // The name is matched without regard to case, and "CoreServer" counts as a server. A
    // recognised name beats the file, as "Client" does although server.conf exists. An unknown or
    // empty name leaves the choice to server.conf: "agent" gives Server with it and Client
    // without.
    const Case cases[] = {
        {"client", false, "Client"}, {"Client", true, "Client"},
        {"SERVER", false, "Server"}, {"CoreServer", false, "Server"},
        {"agent", false, "Client"},  {"agent", true, "Server"},
        {"", true, "Server"},
    };
    std::string conf = dir("conf");
    VeltraTest::EnvGuard confDir("VeltraConfDir", conf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        VeltraTest::EnvGuard module("VeltraModuleType", c.value);
        if (c.serverConf) {
            temp.write("conf/server.conf", "");
        } else {
            // An earlier row may have left the file behind. The result is ignored because the file
            // may just as well be absent.
            std::remove(temp.file("conf/server.conf").c_str());
        }
        // Without this, the later rows would get the answer resolved for the first.
        forget();
        EXPECT_EQ(c.module, SystemQueryParam::getResolved().moduleType);
    }
}

TEST_F(SystemQueryParamTest, ModuleTypeFromTheProgramDirectoryWithoutConfiguration) {
    struct Case {
        const char* program;
        const char* module;
    };
    // A directory named Server counts directly above the program or above its bin directory. The
    // match is case-sensitive, so "server" falls through to the default, Client.
    const Case cases[] = {
        {"/Veltra/Server/bin/prog", "Server"},
        {"/Veltra/Server/prog", "Server"},
        {"/Veltra/Client/bin/prog", "Client"},
        {"/Veltra/server/bin/prog", "Client"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        VeltraTest::EnvGuard exe("VeltraExe", temp.path() + c.program);
        forget();
        const SystemQueryParam::Resolved& resolved = SystemQueryParam::getResolved();
        // An empty configuration directory proves that no server.conf had a say and the program
        // path alone decided.
        EXPECT_EQ("", resolved.configurationDirectory);
        EXPECT_EQ(c.module, resolved.moduleType);
    }
}

TEST_F(SystemQueryParamTest, DirectoriesFromTheEnvironment) {
    std::string install = dir("install");
    std::string conf = dir("conf");
    VeltraTest::EnvGuard module("VeltraModuleType", "client");
    // The install directory comes back in normal form with one trailing slash, while the
    // configuration directory has none.
    VeltraTest::EnvGuard installDir("veltra_installdir", install + "/./");
    // Directory x is not created, so the ".." has to be folded in the text rather than followed on
    // disk.
    VeltraTest::EnvGuard confDir("configdir", temp.path() + "/x/../conf");
    // This value must lose to the environment variable. TempDir below has no competing variable
    // here, so the registry supplies it.
    putString(CLIENT, "InstallDir", "/from/registry/");
    putString(CLIENT, "TempDir", "/var/tmp/veltra/");
    const SystemQueryParam::Resolved& resolved = SystemQueryParam::getResolved();
    EXPECT_EQ(install + "/", resolved.installDirectory);
    EXPECT_EQ(conf, resolved.configurationDirectory);
    EXPECT_EQ("/var/tmp/veltra/", resolved.tempDirectory);
    EXPECT_EQ("Client", resolved.moduleType);
}

TEST_F(SystemQueryParamTest, OnlyTheFirstSetVariableCounts) {
    std::string install = dir("install");
    VeltraTest::EnvGuard module("VeltraModuleType", "client");
    // The variable is set but names a directory that does not exist. The valid second variable is
    // still not tried, and the lookup moves on to the registry.
    VeltraTest::EnvGuard first("VeltraInstallDir", temp.file("missing"));
    VeltraTest::EnvGuard second("veltra_installdir", install);
    putString(CLIENT, "InstallDir", "/from/registry/");
    EXPECT_EQ("/from/registry/", SystemQueryParam::getResolved().installDirectory);
}

TEST_F(SystemQueryParamTest, RegistryDirectoriesOfTheModule) {
    putString(CLIENT, "InstallDir", "/client/");
    putString(CLIENT, "ConfigurationDir", "/client/Configuration");
    putString(SERVER, "InstallDir", "/server/");
    putString(SERVER, "ConfigurationDir", "/server/Configuration");
    {
        // The guard lives just in this block, so the second half runs with no module type given.
        VeltraTest::EnvGuard module("VeltraModuleType", "server");
        forget();
        const SystemQueryParam::Resolved& resolved = SystemQueryParam::getResolved();
        EXPECT_EQ("/server/", resolved.installDirectory);
        EXPECT_EQ("/server/Configuration", resolved.configurationDirectory);
    }
    // Without a module type the two differing values give nothing at first; once the
    // module type is settled ("Client": no server.conf) its values are read.
    forget();
    const SystemQueryParam::Resolved& resolved = SystemQueryParam::getResolved();
    EXPECT_EQ("Client", resolved.moduleType);
    EXPECT_EQ("/client/", resolved.installDirectory);
    EXPECT_EQ("/client/Configuration", resolved.configurationDirectory);
}

// While the module type is still open, the Client and Server values count only when
// they agree; otherwise the search for a configuration directory takes over.
TEST_F(SystemQueryParamTest, ModuleDirectoriesAgreeOrAreEmpty) {
    struct Case {
        const char* client;
        const char* server;
        std::string expected;
    };
    // Both rows end as Client, as there is no server.conf. The first pair agrees and is used
    // although work/etc exists; the second differs, so the search finds work/etc in the current
    // directory.
    const Case cases[] = {
        {"/same/conf", "/same/conf", "/same/conf"},
        {"/client/conf", "/server/conf", work + "/etc"},
    };
    dir("work/etc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        putString(CLIENT, "ConfigurationDir", c.client);
        putString(SERVER, "ConfigurationDir", c.server);
        forget();
        const SystemQueryParam::Resolved& resolved = SystemQueryParam::getResolved();
        EXPECT_EQ(c.expected, resolved.configurationDirectory);
        EXPECT_EQ("Client", resolved.moduleType);
        // This accessor can differ from the resolved field. In the second row the field keeps
        // work/etc, found while the type was open, whereas the accessor returns the registry value
        // of the settled Client module.
        EXPECT_EQ(c.client, SystemQueryParam::getConfigurationDir());
    }
}

TEST_F(SystemQueryParamTest, InstallDirectoryIsTheParentOfTheConfiguration) {
    std::string conf = dir("suite/Configuration");
    VeltraTest::EnvGuard confDir("VeltraConfDir", conf);
    EXPECT_EQ(temp.path() + "/suite/", SystemQueryParam::getResolved().installDirectory);
    forget();
    // The trailing slash must not count as an empty last part, or the parent would come out as the
    // Configuration directory itself.
    VeltraTest::EnvGuard confDirSlash("VeltraConfDir", conf + "/");
    EXPECT_EQ(temp.path() + "/suite/", SystemQueryParam::getResolved().installDirectory);
}

TEST_F(SystemQueryParamTest, ConfigurationFoundAboveTheProgram) {
    dir("S/bin");
    std::string conf = dir("S/Configuration");
    // The program file need not exist, since its path is just split. The search starts in S/bin,
    // finds nothing there, and goes up to S, where Configuration lies.
    VeltraTest::EnvGuard exe("VeltraExe", temp.path() + "/S/bin/prog");
    const SystemQueryParam::Resolved& resolved = SystemQueryParam::getResolved();
    EXPECT_EQ(temp.path() + "/S/bin", resolved.programDirectory);
    EXPECT_EQ("prog", resolved.programFile);
    EXPECT_EQ(conf, resolved.configurationDirectory);
    EXPECT_EQ(temp.path() + "/S/", resolved.installDirectory);
    EXPECT_EQ("Client", resolved.moduleType);
}

TEST_F(SystemQueryParamTest, FindConfigurationDirWalksUp) {
    dir("a/b/c");
    dir("a/etc");
    // Neither a/b/c nor a/b holds a configuration yet, so the walk goes up to a.
    EXPECT_EQ(temp.path() + "/a/etc", SystemQueryParam::findConfigurationDir(temp.file("a/b/c")));
    dir("a/b/Configuration");
    dir("a/b/etc");
    // The nearer level now wins over a/etc, and within one level Configuration goes before etc.
    // The trailing slash on the start path makes no difference.
    EXPECT_EQ(temp.path() + "/a/b/Configuration",
              SystemQueryParam::findConfigurationDir(temp.file("a/b/c/")));
    // An empty start finds nothing and is not taken to mean the current directory.
    EXPECT_EQ("", SystemQueryParam::findConfigurationDir(""));
    // The system's own /etc is not the suite's configuration.
    EXPECT_EQ("", SystemQueryParam::findConfigurationDir("/"));
}

// A directory another user could have planted (or whose install directory above is
// such) is passed over; the search goes on as if it were not there.
TEST_F(SystemQueryParamTest, FindConfigurationDirPassesOverUntrustedDirectories) {
    dir("a/b/c");
    dir("a/etc");
    dir("a/b/Configuration");
    dir("a/b/etc");
    struct Case {
        const char* changed;
        unsigned mode;
        const char* expected;
    };
    // Each mode lets other users write. The first row rules out Configuration, so its neighbour
    // etc is taken. The second makes a/b itself writable, which rules out both directories inside
    // it, sticky bit or not, and the walk goes on to a/etc. The third rules that out through the
    // permission for others alone, as 0757 gives the group no write access, and nothing is left.
    const Case cases[] = {
        {"a/b/Configuration", 0777, "a/b/etc"},
        {"a/b", 01777, "a/etc"},
        {"a/etc", 0757, ""},
    };
    // Each change stays for the rows after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed);
        ASSERT_EQ(0, ::chmod(temp.file(c.changed).c_str(), c.mode));
        // An empty expectation means no result and must not be turned into a path below temp.
        const std::string expected = *c.expected == '\0' ? "" : temp.file(c.expected);
        EXPECT_EQ(expected, SystemQueryParam::findConfigurationDir(temp.file("a/b/c")));
    }
}

TEST_F(SystemQueryParamTest, TheSearchNeverLooksAboveTheCeiling) {
    dir("top/etc");
    dir("top/inner/a/b");
    dir("other");
    const std::string start = temp.file("top/inner/a/b");
    struct Case {
        std::string ceiling;
        std::string expected;
    };
    // An empty ceiling sets no limit. The ceiling directory itself is still searched, so "top"
    // finds top/etc, whereas "top/inner" stops one level short of it. A trailing slash changes
    // nothing. A ceiling below the start leaves nothing to search.
    const Case cases[] = {
        {"", temp.file("top/etc")},
        {temp.file("top"), temp.file("top/etc")},
        {temp.file("top/inner"), ""},
        {temp.file("top/inner/"), ""},
        {temp.file("top/inner/a/b/c"), ""},
        // Beside the start: the walk stops only where it would pass above the ceiling.
        {temp.file("other"), temp.file("top/etc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ceiling);
        // The fixture's TearDown puts the earlier ceiling back, so the rows simply overwrite one
        // another.
        SystemQueryParam::setSearchCeiling(c.ceiling);
        EXPECT_EQ(c.expected, SystemQueryParam::findConfigurationDir(start));
    }
}

TEST_F(SystemQueryParamTest, ConfigurationFromTheCurrentDirectoryOrTheInstallDirectory) {
    std::string install = dir("inst");
    dir("inst/Configuration");
    VeltraTest::EnvGuard module("VeltraModuleType", "client");
    VeltraTest::EnvGuard installDir("VeltraInstallDir", install);
    // The program is nowhere near; the current directory holds no configuration either.
    EXPECT_EQ(install + "/Configuration", SystemQueryParam::getResolved().configurationDirectory);
    forget();
    dir("work/etc");
    // Once the current directory holds a configuration, it goes before the one in the install
    // directory.
    EXPECT_EQ(work + "/etc", SystemQueryParam::getResolved().configurationDirectory);
}

TEST_F(SystemQueryParamTest, ProgramPathSources) {
    {
        // A name without a directory part is taken to lie in the current directory.
        VeltraTest::EnvGuard exe("VeltraExe", "bare");
        forget();
        EXPECT_EQ(work, SystemQueryParam::getResolved().programDirectory);
        EXPECT_EQ("bare", SystemQueryParam::getResolved().programFile);
    }
    forget();
    // With the variable gone again, the path comes from the fake host.
    EXPECT_EQ(temp.path() + "/app/bin", SystemQueryParam::getResolved().programDirectory);
    EXPECT_EQ("prog", SystemQueryParam::getResolved().programFile);
}

TEST_F(SystemQueryParamTest, ReadRegistryFillsTheRequestedType) {
    VeltraTest::EnvGuard module("VeltraModuleType", "client");
    putString(CLIENT, "Text", "hello");
    // The numbers are stored as text and converted to suit the output. This one needs more than 32
    // bits, and Huge lies above INT64_MAX, so it fits just the unsigned type.
    putString(CLIENT, "Big", "-9000000000");
    putString(CLIENT, "Huge", "18000000000000000000");
    putString(CLIENT, "Ratio", "2.5");
    putString(CLIENT + std::string("\\Sub\\Deeper"), "Inner", "deep");
    putString("SOFTWARE\\Veltra\\Resources\\Shared", "Common", "resource");
    ASSERT_EQ(RegistryStatus::Ok,
              RegistryStore::writeMultiString("HKEY_LOCAL_MACHINE", CLIENT, "List", {"a", "b"}));

    std::string text;
    // The type of the output pointer sets the requested type. The part before the colon picks the
    // key and the rest names the value.
    SystemQueryParam textRequest("Client:Text", &text);
    SystemQueryParam::readRegistry(textRequest);
    EXPECT_EQ(SystemQueryParam::RESULT_OK, textRequest.getResult());
    EXPECT_EQ(SystemQueryParam::TYPE_STRING, textRequest.getType());
    EXPECT_EQ("hello", text);

    std::int64_t big = 0;
    SystemQueryParam bigRequest("Client:Big", &big);
    SystemQueryParam::readRegistry(bigRequest);
    EXPECT_EQ(-9000000000LL, big);

    std::uint64_t huge = 0;
    SystemQueryParam hugeRequest("Client:Huge", &huge);
    SystemQueryParam::readRegistry(hugeRequest);
    EXPECT_EQ(18000000000000000000ULL, huge);

    double ratio = 0;
    SystemQueryParam ratioRequest("Client:Ratio", &ratio);
    SystemQueryParam::readRegistry(ratioRequest);
    EXPECT_DOUBLE_EQ(2.5, ratio);

    std::vector<std::string> list;
    SystemQueryParam listRequest("Client:List", &list);
    SystemQueryParam::readRegistry(listRequest);
    EXPECT_EQ(SystemQueryParam::TYPE_STRING_LIST, listRequest.getType());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), list);

    std::string inner;
    // The last part of the path is the value name; the parts before it are subkeys, here
    // Sub\Deeper.
    SystemQueryParam innerRequest("Client:Sub\\Deeper\\Inner", &inner);
    SystemQueryParam::readRegistry(innerRequest);
    EXPECT_EQ("deep", inner);

    // Without a subkey the module's key is used; a path naming "Resources" is taken
    // relative to the product key.
    std::string plain;
    SystemQueryParam plainRequest("Text", &plain);
    SystemQueryParam::readRegistry(plainRequest);
    EXPECT_EQ("hello", plain);
    std::string common;
    SystemQueryParam commonRequest("Resources:Resources\\Shared\\Common", &common);
    SystemQueryParam::readRegistry(commonRequest);
    EXPECT_EQ(SystemQueryParam::RESULT_OK, commonRequest.getResult());
    EXPECT_EQ("resource", common);
}

TEST_F(SystemQueryParamTest, ReadRegistryFailuresLeaveTheOutputAlone) {
    VeltraTest::EnvGuard module("VeltraModuleType", "client");
    putString(CLIENT, "Text", "hello");
    ASSERT_EQ(RegistryStatus::Ok,
              RegistryStore::writeDword("HKEY_LOCAL_MACHINE", CLIENT, "Number", 5));
    struct Case {
        const char* key;
        std::int32_t result;
    };
    // A missing value and a missing key give the same result. Number exists but is a DWORD, and it
    // is reported as the wrong type instead of being converted to text.
    const Case cases[] = {
        {"Client:Missing", SystemQueryParam::RESULT_NOT_FOUND},
        {"Client:NoKey\\Value", SystemQueryParam::RESULT_NOT_FOUND},
        {"Client:Number", SystemQueryParam::RESULT_WRONG_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The preset text shows whether a failed read has touched the output.
        std::string output = "untouched";
        SystemQueryParam request(c.key, &output);
        SystemQueryParam::readRegistry(request);
        EXPECT_EQ(c.result, request.getResult());
        EXPECT_EQ("untouched", output);
    }
    std::vector<std::string> list = {"kept"};
    // A single string is not turned into a list of one element.
    SystemQueryParam listRequest("Client:Text", &list);
    SystemQueryParam::readRegistry(listRequest);
    EXPECT_EQ(SystemQueryParam::RESULT_WRONG_TYPE, listRequest.getResult());
    EXPECT_EQ(std::vector<std::string>{"kept"}, list);
}

TEST_F(SystemQueryParamTest, PerUserRequestsReadTheUserHive) {
    VeltraTest::EnvGuard module("VeltraModuleType", "client");
    host->user = "alice";
    putString(CLIENT, "Where", "machine");
    // The same name is stored in both hives with different values, so the text read tells which
    // hive was used.
    putString(CLIENT, "Where", "user", "HKEY_CURRENT_USER");
    std::string machine;
    SystemQueryParam machineRequest("Client:Where", &machine);
    SystemQueryParam::readRegistry(machineRequest);
    EXPECT_EQ("machine", machine);
    std::string user;
    // The third argument asks for the user's hive; the request above leaves it out and reads the
    // machine hive.
    SystemQueryParam userRequest("Client:Where", &user, true);
    SystemQueryParam::readRegistry(userRequest);
    EXPECT_EQ("user", user);
    // For this user name even a per-user request is answered from the machine hive.
    host->user = "SYSTEM";
    // Drops what has been learned about the host, so that the changed user name is seen.
    SystemQuery::reset();
    std::string system;
    SystemQueryParam systemRequest("Client:Where", &system, true);
    SystemQueryParam::readRegistry(systemRequest);
    EXPECT_EQ("machine", system);
}

// The product key asks for the resolution, which reads the registry, which asks for
// the product key: the first call must come back with the right answer.
TEST_F(SystemQueryParamTest, ResolutionAndProductKeyDoNotRecurse) {
    // The values exist under the Server key alone, so a resolution that settled on Client would
    // miss them.
    putString(SERVER, "TempDir", "/srv/tmp/");
    putString(SERVER, "InstallDir", "/srv/");
    std::string conf = dir("conf");
    // With no module type in the environment, this file is what makes the module a server.
    temp.write("conf/server.conf", "");
    VeltraTest::EnvGuard confDir("VeltraConfDir", conf);
    // The product key is asked for before anything is resolved. Calling getResolved() first would
    // fill in the answer and leave this entry into the cycle untested.
    EXPECT_EQ("SOFTWARE\\Veltra\\Server", WinRegistry::getProductKey("", "HKEY_LOCAL_MACHINE"));
    const SystemQueryParam::Resolved& resolved = SystemQueryParam::getResolved();
    EXPECT_EQ("Server", resolved.moduleType);
    EXPECT_EQ("/srv/tmp/", resolved.tempDirectory);
    EXPECT_EQ("/srv/", resolved.installDirectory);
}

} // namespace
