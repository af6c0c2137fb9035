/*
 * Checks a registry kept as a directory tree, where hives and keys are directories and a value is
 * a file whose extension gives its type. The fixture points VELTRA_REGISTRY_ROOT at a temporary
 * directory, so the static RegistryStore calls work on a private tree. Tests either plant files by
 * hand and read them through the store, or write through the store and inspect the files. Between
 * them they pin down name matching, type checks, refusal of path escapes, permissions and atomic
 * replacement.
 */
#include "libraries/platform/source/RegistryStore.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace VeltraPlatform;

namespace {

const char* const HKLM = "HKEY_LOCAL_MACHINE";
const char* const CLIENT_KEY = "SOFTWARE\\Veltra\\Client";

// Sorted because directory_iterator gives no fixed order, which lets callers compare whole lists.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Member order matters: root is built from temp, and rootGuard passes root to the environment.
// Destruction runs in reverse, so the variable is dealt with before the directory object goes. The
// registry directory itself isn't created here, which the missing-root test relies on.
class RegistryStoreTest : public ::testing::Test {
protected:
    VeltraTest::TempDir temp;
    std::string root = temp.path() + "/registry";
    VeltraTest::EnvGuard rootGuard{"VELTRA_REGISTRY_ROOT", root};

    std::string keyDir() const { return root + "/HKEY_LOCAL_MACHINE/SOFTWARE/Veltra/Client"; }
    // Writes the bytes straight into the client key, past the store, as an administrator editing
    // files by hand would.
    void putFile(const std::string& name, const std::string& bytes) {
        temp.write("registry/HKEY_LOCAL_MACHINE/SOFTWARE/Veltra/Client/" + name, bytes);
    }
};

TEST_F(RegistryStoreTest, RootComesFromTheEnvironmentWithADefault) {
    EXPECT_EQ(root, RegistryStore::root());
    // An empty variable counts as unset here and selects the default path.
    VeltraTest::EnvGuard empty("VELTRA_REGISTRY_ROOT", "");
    EXPECT_EQ("/etc/veltra/registry", RegistryStore::root());
}

TEST_F(RegistryStoreTest, MissingRootIsAnEmptyRegistry) {
    EXPECT_FALSE(VeltraTest::fileExists(root));
    EXPECT_FALSE(RegistryStore::keyExists(HKLM, ""));
    EXPECT_FALSE(RegistryStore::keyExists(HKLM, CLIENT_KEY));
    RegistryValue value;
    EXPECT_EQ(RegistryStatus::NotFound, RegistryStore::readValue(HKLM, CLIENT_KEY, "X", value));
    // A start value that no read would produce shows that a failed read leaves the output alone.
    std::uint32_t number = 7;
    EXPECT_EQ(RegistryStatus::NotFound, RegistryStore::readDword(HKLM, CLIENT_KEY, "X", number));
    EXPECT_EQ(7u, number);
    // Lookups must not create the root as a side effect.
    EXPECT_FALSE(VeltraTest::fileExists(root));
}

TEST_F(RegistryStoreTest, WrittenValuesReadBackWithTheirTypes) {
    struct Case {
        const char* name;
        RegistryType type;
        std::string bytes;
        const char* file;
    };
    // Strings holding NUL bytes are built with an explicit length, because the plain constructor
    // would stop at the first NUL: "a\0b\0\0" is 5 bytes, not 1.
    const Case cases[] = {
        {"InstallDir", RegistryType::String, "/opt/veltra/", "InstallDir.sz"},
        {"Empty", RegistryType::String, "", "Empty.sz"},
        {"WithNul", RegistryType::String, std::string("x\0", 2), "WithNul.sz"},
        {"Path", RegistryType::ExpandString, "${InstallDir}log", "Path.expand_sz"},
        {"List", RegistryType::MultiString, std::string("a\0b\0\0", 5), "List.multi_sz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RegistryStatus::Ok,
                  RegistryStore::writeValue(HKLM, CLIENT_KEY, c.name, {c.type, c.bytes}));
        // Reading the file directly shows that the bytes are stored unchanged. Without it, an
        // encoding undone again by readString would go unnoticed.
        EXPECT_EQ(c.bytes, VeltraTest::readFile(keyDir() + "/" + c.file));
        std::string text;
        RegistryType type = RegistryType::None;
        ASSERT_EQ(RegistryStatus::Ok,
                  RegistryStore::readString(HKLM, CLIENT_KEY, c.name, text, type));
        EXPECT_EQ(c.bytes, text);
        EXPECT_EQ(c.type, type);
    }
}

TEST_F(RegistryStoreTest, DwordsAreDecimalText) {
    ASSERT_EQ(RegistryStatus::Ok,
              RegistryStore::writeDword(HKLM, CLIENT_KEY, "Count", 4294967295u));
    EXPECT_EQ("4294967295", VeltraTest::readFile(keyDir() + "/Count.dword"));
    RegistryValue raw;
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::readValue(HKLM, CLIENT_KEY, "Count", raw));
    EXPECT_EQ(RegistryType::Dword, raw.type);
    // On disk the number is ten decimal digits, but readValue returns it as four raw bytes.
    EXPECT_EQ(std::string("\xff\xff\xff\xff", 4), raw.data);

    struct Case {
        const char* content;
        RegistryStatus status;
        std::uint32_t number;
    };
    // Blanks around the number are accepted, but signs, trailing letters and hexadecimal are not.
    // 4294967296 is one more than 32 bits can hold and is reported as invalid instead of wrapping
    // to 0.
    const Case cases[] = {
        {"42", RegistryStatus::Ok, 42},
        {" 17\n", RegistryStatus::Ok, 17},
        {"0", RegistryStatus::Ok, 0},
        {"", RegistryStatus::InvalidData, 0},
        {"-1", RegistryStatus::InvalidData, 0},
        {"4294967296", RegistryStatus::InvalidData, 0},
        {"12abc", RegistryStatus::InvalidData, 0},
        {"0x10", RegistryStatus::InvalidData, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        putFile("Hand.dword", c.content);
        // 99 appears in no row, so finding it again proves that an invalid file left the output
        // untouched.
        std::uint32_t number = 99;
        EXPECT_EQ(c.status, RegistryStore::readDword(HKLM, CLIENT_KEY, "Hand", number));
        EXPECT_EQ(c.status == RegistryStatus::Ok ? c.number : 99u, number);
    }
}

// `echo value > Name.sz` leaves a line end that is no part of the value.
TEST_F(RegistryStoreTest, StringValuesEndWithoutTheirLineEnd) {
    struct Case {
        const char* file;
        std::string content;
        std::string text;
    };
    // Line ends are stripped only at the end, and repeatedly: two trailing newlines both go, while
    // the one between "two" and "lines" stays. A file holding just a newline becomes an empty
    // string.
    const Case cases[] = {
        {"Os.sz", "Example Server\n", "Example Server"},
        {"Os.sz", "Example Server\r\n", "Example Server"},
        {"Os.sz", "Example Server\n\n", "Example Server"},
        {"Os.sz", "two\nlines\n", "two\nlines"},
        {"Os.sz", "\n", ""},
        {"Os.sz", "Example Server", "Example Server"},
        {"Os.expand_sz", "${InstallDir}log\n", "${InstallDir}log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Without this, Os.sz from the earlier rows would lie beside Os.expand_sz, giving the name
        // Os two files in the last row.
        std::filesystem::remove_all(keyDir());
        putFile(c.file, c.content);
        std::string text;
        RegistryType type = RegistryType::None;
        ASSERT_EQ(RegistryStatus::Ok,
                  RegistryStore::readString(HKLM, CLIENT_KEY, "Os", text, type));
        EXPECT_EQ(c.text, text);
    }
}

TEST_F(RegistryStoreTest, MultiStringBytesAreKeptAsStored) {
    // Lists that lack one or both closing NULs, and an empty file, come back as they are. Readers
    // of such a list therefore can't count on its terminators.
    const std::string cases[] = {std::string("a\0b\0\0", 5), std::string("a\0b\0", 4),
                                 std::string("a\0b", 3), std::string("\0", 1), ""};
    for (const std::string& bytes : cases) {
        putFile("Names.multi_sz", bytes);
        RegistryValue value;
        ASSERT_EQ(RegistryStatus::Ok, RegistryStore::readValue(HKLM, CLIENT_KEY, "Names", value));
        EXPECT_EQ(RegistryType::MultiString, value.type);
        EXPECT_EQ(bytes, value.data);
    }
    ASSERT_EQ(RegistryStatus::Ok,
              RegistryStore::writeMultiString(HKLM, CLIENT_KEY, "Written", {"one", "two"}));
    // Each string ends in a NUL and one more closes the list: 3 + 1 + 3 + 1 + 1 = 9 bytes. An
    // empty list is just the closing NUL.
    EXPECT_EQ(std::string("one\0two\0\0", 9), VeltraTest::readFile(keyDir() + "/Written.multi_sz"));
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::writeMultiString(HKLM, CLIENT_KEY, "None", {}));
    EXPECT_EQ(std::string("\0", 1), VeltraTest::readFile(keyDir() + "/None.multi_sz"));
}

TEST_F(RegistryStoreTest, KeyAndValueNamesMatchWithoutCase) {
    putFile("InstallDir.sz", "/opt/v/");
    // Besides case, the spellings vary the separators: slashes work like backslashes, and leading,
    // doubled or trailing ones are ignored.
    const char* keys[] = {"SOFTWARE\\Veltra\\Client", "software\\VELTRA\\client",
                          "SOFTWARE/Veltra/Client", "\\SOFTWARE\\\\Veltra\\Client\\"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(RegistryStore::keyExists("hkey_local_machine", key));
        std::string text;
        RegistryType type;
        ASSERT_EQ(RegistryStatus::Ok,
                  RegistryStore::readString(HKLM, key, "INSTALLDIR", text, type));
        EXPECT_EQ("/opt/v/", text);
    }
}

TEST_F(RegistryStoreTest, ReadingTheWrongTypeIsRefused) {
    // Both files hold the same "5", so only the type given by the extension can cause the refusal;
    // the store doesn't convert between text and number.
    putFile("Text.sz", "5");
    putFile("Number.dword", "5");
    std::uint32_t number = 0;
    EXPECT_EQ(RegistryStatus::WrongType,
              RegistryStore::readDword(HKLM, CLIENT_KEY, "Text", number));
    std::string text = "kept";
    RegistryType type = RegistryType::None;
    EXPECT_EQ(RegistryStatus::WrongType,
              RegistryStore::readString(HKLM, CLIENT_KEY, "Number", text, type));
    EXPECT_EQ("kept", text);
}

TEST_F(RegistryStoreTest, MissingKeysAndValues) {
    putFile("Present.sz", "x");
    RegistryValue value;
    EXPECT_EQ(RegistryStatus::NotFound,
              RegistryStore::readValue(HKLM, CLIENT_KEY, "Absent", value));
    EXPECT_EQ(RegistryStatus::NotFound,
              RegistryStore::readValue(HKLM, "SOFTWARE\\Veltra\\Server", "Present", value));
    EXPECT_EQ(RegistryStatus::NotFound,
              RegistryStore::readValue("HKEY_CURRENT_USER", CLIENT_KEY, "Present", value));
    // A value file is not a key.
    EXPECT_FALSE(RegistryStore::keyExists(HKLM, "SOFTWARE\\Veltra\\Client\\Present.sz"));
    // Files that are not values of a known type are ignored.
    putFile("Other.txt", "x");
    EXPECT_EQ(RegistryStatus::NotFound, RegistryStore::readValue(HKLM, CLIENT_KEY, "Other", value));
    // Nor is a subkey whose name looks like a value file a value.
    putFile("Sub.sz/Inner.sz", "y");
    EXPECT_EQ(RegistryStatus::NotFound, RegistryStore::readValue(HKLM, CLIENT_KEY, "Sub", value));
    // The same directory is an ordinary key when asked for as one, and its values can be read.
    ASSERT_EQ(RegistryStatus::Ok,
              RegistryStore::readValue(HKLM, "SOFTWARE\\Veltra\\Client\\Sub.sz", "Inner", value));
    EXPECT_EQ("y", value.data);
}

TEST_F(RegistryStoreTest, NamesThatWouldLeaveTheTreeAreRefused) {
    // Real files are planted as bait inside and outside the tree, so that following such names
    // could reach something.
    temp.write("outside.sz", "secret");
    temp.write("registry/HKEY_LOCAL_MACHINE/keep.sz", "x");
    struct Case {
        const char* hive;
        const char* key;
        const char* value;
    };
    // From the hive directory, "..\\.." climbs past registry to the temporary directory, where
    // outside.sz lies. A harmless first part, as in "a\\..\\..\\..", doesn't help. A single dot,
    // an empty hive and a slash inside a hive or value name are refused as well.
    const Case cases[] = {
        {"..", "", "outside"},  {HKLM, "..\\..", "outside"}, {HKLM, "a\\..\\..\\..", "outside"},
        {HKLM, ".", "keep"},    {HKLM, "", "../outside"},    {"", "", "keep"},
        {"HKEY/X", "", "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hive) + "|" + c.key + "|" + c.value);
        RegistryValue value;
        // BadName rather than NotFound shows that the name itself was rejected. The write gets the
        // same answer, so reads and writes follow one rule.
        EXPECT_EQ(RegistryStatus::BadName, RegistryStore::readValue(c.hive, c.key, c.value, value));
        EXPECT_EQ(RegistryStatus::BadName,
                  RegistryStore::writeString(c.hive, c.key, c.value, "overwritten"));
    }
    EXPECT_EQ("secret", VeltraTest::readFile(temp.file("outside.sz")));
}

TEST_F(RegistryStoreTest, WritingCreatesTheRootAndKey) {
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::writeString(HKLM, CLIENT_KEY, "TempDir", "/tmp/"));
    EXPECT_TRUE(RegistryStore::keyExists(HKLM, CLIENT_KEY));
    // createKey fills in the directory it made or found, and a new key keeps the spelling it was
    // asked for.
    RegistryKey key;
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::createKey(HKLM, "SOFTWARE\\Veltra\\Server", key));
    EXPECT_EQ(root + "/HKEY_LOCAL_MACHINE/SOFTWARE/Veltra/Server", key.directory);
    // An existing key is reused whatever the case it is asked with.
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::createKey(HKLM, "software\\veltra\\CLIENT", key));
    EXPECT_EQ(keyDir(), key.directory);
}

// Follows one value through two changes of type: LogCounter.sz becomes LogCounter.dword, then
// LogCounter.sz again. Each write must remove the file of the former type, or the name would have
// two conflicting values. The spelling of the first write is kept, whatever case later writes use.
TEST_F(RegistryStoreTest, OverwriteKeepsOneFileWithTheStoredSpelling) {
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::writeString(HKLM, CLIENT_KEY, "LogCounter", "1"));
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::writeDword(HKLM, CLIENT_KEY, "LOGCOUNTER", 2));
    EXPECT_EQ(std::vector<std::string>{"LogCounter.dword"}, filesIn(keyDir()));
    std::uint32_t number = 0;
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::readDword(HKLM, CLIENT_KEY, "logcounter", number));
    EXPECT_EQ(2u, number);
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::writeString(HKLM, CLIENT_KEY, "logCounter", "3"));
    EXPECT_EQ(std::vector<std::string>{"LogCounter.sz"}, filesIn(keyDir()));
}

// Permissions bind everyone but root: as root the checks run as nobody.
TEST_F(RegistryStoreTest, PermissionProblemsAreAccessDenied) {
    putFile("Value.sz", "x");
    // Opens the temporary directory to other users, so that nobody can get as far as the directory
    // under test.
    ASSERT_EQ(0, ::chmod(temp.path().c_str(), 0755));
    const auto unprivileged = [](const std::function<bool()>& body) {
        return VeltraTest::isRoot() ? VeltraTest::asNobody(body) : body();
    };
    // A key that can't be searched reads as AccessDenied, yet keyExists just answers false, so a
    // caller needing the cause must try a read.
    ASSERT_EQ(0, ::chmod(keyDir().c_str(), 0));
    EXPECT_TRUE(unprivileged([] {
        RegistryValue value;
        return RegistryStore::readValue(HKLM, CLIENT_KEY, "Value", value) ==
                   RegistryStatus::AccessDenied &&
               !RegistryStore::keyExists(HKLM, CLIENT_KEY);
    })) << "an unreadable key";
    // Undone before the next step, so the second check depends on the root's mode alone.
    ASSERT_EQ(0, ::chmod(keyDir().c_str(), 0755));
    ASSERT_EQ(0, ::chmod(root.c_str(), 0555));
    EXPECT_TRUE(unprivileged([] {
        return RegistryStore::writeString(HKLM, "New", "X", "y") == RegistryStatus::AccessDenied;
    })) << "a root that cannot be written";
    // With mode 0555 left in place, an unprivileged user could not remove the entries of root.
    ASSERT_EQ(0, ::chmod(root.c_str(), 0755));
}

// Two processes write one value over and over (with names of different case and
// different types) while this one reads: every read sees one whole value, and in the
// end one value file is left, with no temporary files.
TEST_F(RegistryStoreTest, ConcurrentWritersNeverTearOrDuplicateAValue) {
    // The texts differ in both letter and length, so a mixed or shortened value equals neither of
    // them.
    const std::string first(200000, 'A');
    const std::string second(150000, 'B');
    // Written before the writers start, so a read has no excuse for NotFound, and the spelling
    // "Shared" is settled for the final check.
    ASSERT_EQ(RegistryStatus::Ok, RegistryStore::writeString(HKLM, CLIENT_KEY, "Shared", first));
    const int rounds = 150;
    // The parent gets the child's process id, or -1 if fork failed. The child writes its rounds,
    // stops at the first error and reports it as exit status 1.
    auto writer = [&](const char* name, const std::string& text, bool alternateType) {
        pid_t pid = ::fork();
        if (pid != 0) {
            return pid;
        }
        bool ok = true;
        for (int i = 0; i < rounds && ok; ++i) {
            ok = RegistryStore::writeString(HKLM, CLIENT_KEY, name, text) == RegistryStatus::Ok;
            // Switching between .sz and .dword makes the replacement cross file names, where a
            // reader could otherwise see no value or two.
            if (alternateType && ok) {
                ok = RegistryStore::writeDword(HKLM, CLIENT_KEY, name, 7) == RegistryStatus::Ok;
            }
        }
        ::_exit(ok ? 0 : 1);
    };
    pid_t a = writer("Shared", first, false);
    pid_t b = writer("SHARED", second, true);
    // A failed fork must stop the test here, because the loop below waits for two children to
    // exit.
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);

    int reads = 0;
    int bad = 0;
    int status = 0;
    int finished = 0;
    while (finished < 2) {
        RegistryValue value;
        RegistryStatus result = RegistryStore::readValue(HKLM, CLIENT_KEY, "shared", value);
        ++reads;
        // A read that returns anything but Ok counts as bad too, including a moment in which the
        // value seems to be missing.
        bool whole = result == RegistryStatus::Ok &&
                     ((value.type == RegistryType::String &&
                       (value.data == first || value.data == second)) ||
                      (value.type == RegistryType::Dword && value.data.size() == 4));
        bad += whole ? 0 : 1;
        // WNOHANG keeps the reads going while the writers work, and the inner loop also collects
        // two children that ended together.
        while (::waitpid(-1, &status, WNOHANG) > 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            ++finished;
        }
    }
    EXPECT_EQ(0, bad) << "of " << reads << " reads";
    std::vector<std::string> files = filesIn(keyDir());
    ASSERT_EQ(1u, files.size());
    // Either type may win the last write, but the seeded spelling must survive the writer that
    // used "SHARED".
    EXPECT_TRUE(files[0] == "Shared.sz" || files[0] == "Shared.dword") << files[0];
}

} // namespace
