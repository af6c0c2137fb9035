/*
 * Reads values and picks product keys from a registry kept as files below a temporary root, where
 * keys are directories and values are files whose extension gives the type. The tests cover the
 * decoding of raw bytes, the exception for each kind of failure, the choice of product key and the
 * translation of key paths. That choice depends on the environment and on which keys exist, and
 * its answers are kept once taken. A test that changes either one between queries therefore has to
 * call forget() or WinRegistry::resetProbes() before it asks again.
 */
#include "tests/libraries/corelib/RegistryFixture.h"

#include "libraries/corelib/source/StringTools.h"

#include <sys/stat.h>

using namespace VeltraCorelib;
using VeltraPlatform::RegistryStatus;
using VeltraPlatform::RegistryStore;
using VeltraPlatform::RegistryType;

namespace {

const char* const HKLM = "HKEY_LOCAL_MACHINE";
const char* const HKCU = "HKEY_CURRENT_USER";
const char* const CLIENT = "SOFTWARE\\Veltra\\Client";

class WinRegistryTest : public VeltraTest::RegistryFixture {
protected:
    // Writes the file directly, so a test controls each stored byte, including missing or surplus
    // terminators. The name must carry the type as its extension, such as "List.multi_sz".
    void putRaw(const std::string& name, const std::string& bytes) {
        temp.write("registry/HKEY_LOCAL_MACHINE/SOFTWARE/Veltra/Client/" + name, bytes);
    }
};

std::vector<std::string> paramTexts(const Exception& error) {
    return VeltraTest::paramTexts(error.getParameters());
}

TEST_F(WinRegistryTest, StringValuesLoseTheirTrailingZeroBytes) {
    struct Case {
        const char* name;
        // A std::string built with an explicit length, because a plain C string would end at the
        // first zero byte.
        std::string bytes;
        std::string text;
    };
    // Only zeros at the end are cut. The four bytes of "Inner" lose the last one and keep the zero
    // between a and b, which leaves three.
    const Case cases[] = {
        {"Plain", "C:/x", "C:/x"},
        {"Terminated", std::string("abc\0", 4), "abc"},
        {"Padded", std::string("abc\0\0\0", 6), "abc"},
        {"Empty", std::string("\0", 1), ""},
        {"Nothing", "", ""},
        {"Inner", std::string("a\0b\0", 4), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putRaw(std::string(c.name) + ".sz", c.bytes);
        EXPECT_EQ(c.text, WinRegistry::getString(HKLM, CLIENT, c.name));
    }
}

TEST_F(WinRegistryTest, StringListsSplitAtZeroBytes) {
    struct Case {
        std::string bytes;
        std::vector<std::string> texts;
    };
    // The closing zeros are optional, but an empty entry ends the list: in the fourth row the
    // second zero after "a" stops the reading, so "b" is never reached.
    const Case cases[] = {
        {std::string("a\0bc\0\0", 6), {"a", "bc"}},
        {std::string("a\0bc\0", 5), {"a", "bc"}},
        {std::string("a\0bc", 4), {"a", "bc"}},
        {std::string("a\0\0b\0\0", 6), {"a"}},
        {std::string("\0", 1), {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Shown in hex because zero bytes would be invisible or cut off in a failure message.
        SCOPED_TRACE(VeltraCorelib::StringTools::toHex(c.bytes));
        // Each row overwrites the same value, so the read has to take the current bytes and not an
        // earlier result.
        putRaw("List.multi_sz", c.bytes);
        EXPECT_EQ(c.texts, WinRegistry::getStringList(HKLM, "SOFTWARE/Veltra/Client", "List"));
    }
}

TEST_F(WinRegistryTest, FailuresRaiseTheirNestedExceptions) {
    putRaw("Number.dword", "3");
    putRaw("Text.sz", "t");
    try {
        WinRegistry::getString(HKLM, CLIENT, "Number");
        FAIL() << "no exception";
    } catch (const WinRegistry::Get_WrongType& error) {
        EXPECT_EQ("Get_WrongType", error.getTypeName());
        EXPECT_EQ("winregistry.get.wrong-type{Cannot get \"%\"->\"%\" of type % because the "
                  "actual type is %};",
                  error.getMessage());
        // The parameters fill the placeholders in order: key, value name, wanted type 1 (a string)
        // and actual type 4 (a dword). The message itself keeps its % signs.
        EXPECT_EQ((std::vector<std::string>{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltra\\Client",
                                            "Number", "1", "4"}),
                  paramTexts(error));
        ASSERT_EQ(1u, error.getAppendedTexts().size());
        // Only the start is compared, because the line number after it changes whenever the source
        // is edited.
        EXPECT_NE(std::string::npos,
                  error.getAppendedTexts()[0].find("@logsrc{file=\"WinRegistry.cpp\" line="));
    }
    EXPECT_THROW(WinRegistry::getStringList(HKLM, CLIENT, "Text"), WinRegistry::Get_WrongType);
    try {
        WinRegistry::getString(HKLM, CLIENT, "Absent");
        FAIL() << "no exception";
    } catch (const WinRegistry::Get_NotFound& error) {
        EXPECT_EQ("Get_NotFound", error.getTypeName());
        // For a missing value the parameters are the full key and the value name. For a missing
        // key, further down, they are the hive and the key below it.
        EXPECT_EQ(
            (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Veltra\\Client", "Absent"}),
            paramTexts(error));
    }
    try {
        WinRegistry::getString(HKLM, "SOFTWARE/Veltra/Nowhere", "X");
        FAIL() << "no exception";
    } catch (const WinRegistry::Get_NotFound& error) {
        EXPECT_EQ("@winregistry.get.not-found{Could not find registry key \"%\"->\"%\"};",
                  error.getMessage());
        EXPECT_EQ((std::vector<std::string>{HKLM, "SOFTWARE\\Veltra\\Nowhere"}), paramTexts(error));
    }
    EXPECT_THROW(WinRegistry::getString("HKEY_NOWHERE", CLIENT, "Text"),
                 WinRegistry::Get_BadArguments);
    // An unknown hive raises the Set_ exception here, while reading a value raises the Get_ one,
    // so a caller of both has to catch both types.
    EXPECT_THROW(WinRegistry::keyExists("HKEY_NOWHERE", CLIENT, false),
                 WinRegistry::Set_BadArguments);
    // Parent steps in a key do not lead out of the hive; the key is reported as not found.
    EXPECT_THROW(WinRegistry::getString(HKLM, "SOFTWARE\\..\\..", "Text"),
                 WinRegistry::Get_NotFound);
}

TEST_F(WinRegistryTest, MissingRootFindsNothing) {
    // The rest only means something while the root directory does not exist, so this is checked
    // first.
    ASSERT_FALSE(VeltraTest::fileExists(root));
    for (const char* hive : {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG", HKCU, HKLM, "HKEY_USERS",
                             "HKEY_PERFORMANCE_DATA"}) {
        SCOPED_TRACE(hive);
        EXPECT_FALSE(WinRegistry::keyExists(hive, "SOFTWARE", false));
        EXPECT_THROW(WinRegistry::getString(hive, "SOFTWARE", "X"), WinRegistry::Get_NotFound);
    }
    // Resources is the last resort and is returned even though that key does not exist either.
    EXPECT_EQ("SOFTWARE\\Veltra\\Resources", WinRegistry::getProductKey("", HKLM));
}

// Permissions bind everyone but root: as root the read runs as nobody.
TEST_F(WinRegistryTest, AccessDeniedOnAnUnreadableKey) {
    putRaw("Text.sz", "t");
    // Opens the top directory to other users, so that the refusal comes from the Client directory
    // and not from a level above it.
    ASSERT_EQ(0, ::chmod(temp.path().c_str(), 0755));
    std::string dir = root + "/HKEY_LOCAL_MACHINE/SOFTWARE/Veltra/Client";
    ASSERT_EQ(0, ::chmod(dir.c_str(), 0));
    // Reduces the outcome to a bool, so both ways of running it give the same kind of answer. A
    // successful read or a different exception counts as false.
    const auto denied = [] {
        try {
            WinRegistry::getString(HKLM, CLIENT, "Text");
        } catch (const WinRegistry::Get_AccessDenied&) {
            return true;
        } catch (...) {
        }
        return false;
    };
    EXPECT_TRUE(VeltraTest::isRoot() ? VeltraTest::asNobody(denied) : denied());
    // Gives access back, since a directory with mode 0 cannot be listed or emptied by an ordinary
    // user.
    ASSERT_EQ(0, ::chmod(dir.c_str(), 0755));
}

// Which product key comes out for each combination of existing suite keys, module type
// and asked subkey; each row is checked with VELTRA_ENV absent, naming a missing key
// (same answer) and naming an existing key (that key, whatever else).
TEST_F(WinRegistryTest, ProductKeyMatrix) {
    struct Case {
        std::vector<std::string> existing;
        const char* module;
        const char* subkey;
        const char* expected;
    };
    // The asked subkey wins if it exists, then the key of the module type if that exists, then
    // Resources. With Resources and Client present, a server module asking for Server finds
    // neither its subkey nor its own key and gets Resources. With all three present, a client
    // module asking for Other gets Client.
    const Case cases[] = {
        {{}, "client", "", "Resources"},
        {{}, "server", "Client", "Resources"},
        {{"Resources"}, "client", "", "Resources"},
        {{"Client"}, "client", "", "Client"},
        {{"Client"}, "server", "", "Resources"},
        {{"Server"}, "client", "", "Resources"},
        {{"Server"}, "server", "", "Server"},
        {{"Server"}, "client", "Server", "Server"},
        {{"Client", "Server"}, "server", "", "Server"},
        {{"Client", "Server"}, "client", "Server", "Server"},
        {{"Client", "Server"}, "server", "Client", "Client"},
        {{"Resources", "Client"}, "server", "Server", "Resources"},
        {{"Resources", "Client", "Server"}, "client", "Other", "Client"},
        {{"Resources", "Client", "Server"}, "server", "Resources", "Resources"},
    };
    enum EnvMode { ABSENT, MISSING, EXISTING };
    for (const Case& c : cases) {
        for (EnvMode mode : {ABSENT, MISSING, EXISTING}) {
            SCOPED_TRACE(std::string(c.module) + " subkey=" + c.subkey + " expected=" + c.expected +
                         " env mode=" + std::to_string(mode));
            // A new registry for each round, so keys made for an earlier row or mode cannot
            // influence this one. The guard below hides the fixture's member of the same name.
            VeltraTest::TempDir registry;
            VeltraTest::EnvGuard root("VELTRA_REGISTRY_ROOT", registry.path());
            VeltraTest::EnvGuard module("VeltraModuleType", c.module);
            for (const std::string& subkey : c.existing) {
                makeKey(HKLM, "SOFTWARE\\Veltra\\" + subkey);
            }
            // A pointer lets the variable be set only in some modes and still stay set until the
            // end of the round, past the query.
            std::unique_ptr<VeltraTest::EnvGuard> env;
            if (mode != ABSENT) {
                env = std::make_unique<VeltraTest::EnvGuard>("VELTRA_ENV",
                                                             "SOFTWARE\\Veltra\\Test\\Env");
            }
            if (mode == EXISTING) {
                // Made in lower case on purpose: the key must be found regardless of case, and the
                // answer must keep the spelling given in VELTRA_ENV.
                makeKey(HKLM, "software\\veltra\\test\\env");
            }
            // Comes after the variables and keys are in place, so the query probes this round's
            // state.
            forget();
            std::string expected = mode == EXISTING
                                       ? "SOFTWARE\\Veltra\\Test\\Env"
                                       : std::string("SOFTWARE\\Veltra\\") + c.expected;
            EXPECT_EQ(expected, WinRegistry::getProductKey(c.subkey, HKLM));
        }
    }
}

TEST_F(WinRegistryTest, ProductKeyWithoutModuleTypeFollowsTheConfiguration) {
    struct Case {
        std::vector<std::string> existing;
        // Whether the configuration directory holds a server.conf, which decides between server
        // and client when no module type is given.
        bool serverConf;
        const char* expected;
    };
    // Without the file the module counts as a client. The third row therefore looks for Client,
    // does not find it and ends at Resources although Server exists.
    const Case cases[] = {
        {{"Client", "Server"}, false, "Client"},
        {{"Client", "Server"}, true, "Server"},
        {{"Server"}, false, "Resources"},
        {{"Server"}, true, "Server"},
    };
    for (const Case& c : cases) {
        VeltraTest::TempDir registry;
        VeltraTest::EnvGuard root("VELTRA_REGISTRY_ROOT", registry.path());
        VeltraTest::TempDir conf;
        VeltraTest::EnvGuard confDir("VeltraConfDir", conf.path());
        if (c.serverConf) {
            // An empty file is enough, since its presence alone decides.
            conf.write("server.conf", "");
        }
        for (const std::string& subkey : c.existing) {
            makeKey(HKLM, "SOFTWARE\\Veltra\\" + subkey);
        }
        forget();
        EXPECT_EQ(std::string("SOFTWARE\\Veltra\\") + c.expected,
                  WinRegistry::getProductKey("", HKLM));
    }
}

TEST_F(WinRegistryTest, ProbeAnswersAreKeptPerHive) {
    VeltraTest::EnvGuard module("VeltraModuleType", "server");
    // Each hive gets a different key, so an answer carried over from one to the other would show.
    makeKey(HKLM, "SOFTWARE\\Veltra\\Server");
    makeKey(HKCU, "SOFTWARE\\Veltra\\Client");
    EXPECT_EQ("SOFTWARE\\Veltra\\Server", WinRegistry::getProductKey("", HKLM));
    EXPECT_EQ("SOFTWARE\\Veltra\\Client", WinRegistry::getProductKey("Client", HKCU));
    // Client was just found in the other hive, but here it is missing, so the server module falls
    // back to its own key.
    EXPECT_EQ("SOFTWARE\\Veltra\\Server", WinRegistry::getProductKey("Client", HKLM));
    // Answers are taken once: a key made later is not seen until the probes are reset.
    makeKey(HKLM, "SOFTWARE\\Veltra\\Client");
    EXPECT_EQ("SOFTWARE\\Veltra\\Server", WinRegistry::getProductKey("Client", HKLM));
    WinRegistry::resetProbes();
    EXPECT_EQ("SOFTWARE\\Veltra\\Client", WinRegistry::getProductKey("Client", HKLM));
}

TEST_F(WinRegistryTest, TranslateKeyRedirectsOnlyToAnExistingEnvironmentKey) {
    VeltraTest::EnvGuard module("VeltraModuleType", "client");
    putString(CLIENT, "InstallDir", "/opt/veltra/");
    // With no environment key to redirect to, only the slashes change.
    EXPECT_EQ("SOFTWARE\\Veltra\\Client\\Sub",
              WinRegistry::translateKey("SOFTWARE/Veltra/Client/Sub"));
    {
        // A VELTRA_ENV naming no key must not hide the suite key.
        VeltraTest::EnvGuard env("VELTRA_ENV", "SOFTWARE\\Elsewhere");
        // The call above may have settled the answer without VELTRA_ENV, so it has to be dropped
        // before the variable can count.
        forget();
        EXPECT_EQ("SOFTWARE\\Veltra\\Client\\Sub",
                  WinRegistry::translateKey("SOFTWARE/Veltra/Client/Sub"));
        EXPECT_EQ("/opt/veltra/", WinRegistry::getString(HKLM, CLIENT, "InstallDir"));
    }
    {
        VeltraTest::EnvGuard env("VELTRA_ENV", "SOFTWARE\\Elsewhere");
        // Writing the value also creates its key, so VELTRA_ENV now names one that exists.
        putString("SOFTWARE\\Elsewhere", "InstallDir", "/srv/other/");
        forget();
        // The environment key wins over the asked Client, although that exists too.
        EXPECT_EQ("SOFTWARE\\Elsewhere", WinRegistry::getProductKey("Client", HKLM));
        // A path already below the environment key stays where it is.
        EXPECT_EQ("SOFTWARE\\Elsewhere\\Sub", WinRegistry::translateKey("SOFTWARE/Elsewhere/Sub"));
        EXPECT_EQ("/srv/other/",
                  WinRegistry::getString(HKLM, WinRegistry::getProductKey("", HKLM), "InstallDir"));
        // A key spelled out in full is read as given; the environment key replaces only what
        // getProductKey chooses, so both values remain reachable.
        EXPECT_EQ("/opt/veltra/", WinRegistry::getString(HKLM, CLIENT, "InstallDir"));
    }
}

} // namespace
