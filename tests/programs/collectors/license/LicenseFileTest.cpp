/*
 * Plants awkward entries in a temporary directory and checks that reading license files neither
 * blocks on them nor loads them. The table test drives both readers of FlexInterface over the same
 * entry and compares the loaded features and the log lines; the second test calls
 * LicenseFile::read directly for its result and reason. Calls that could block on a FIFO run
 * through withoutWaiting, which turns a hang into a reported failure.
 */
#include "programs/collectors/license/LicenseFile.h"
#include "programs/collectors/license/FlexInterface.h"

#include "LicenseTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Veltra::FlexInterface;
using Veltra::LicenseFile;

namespace {

namespace fs = std::filesystem;

const int REFUSED_MESSAGE = 32;
const char* const FEATURE_LINE = "FEATURE planted acmed 1.0 permanent 1 SIGN=1\n";

// Runs body, which must not wait on the FIFO at fifo (if any). Should it wait after
// all, writers opened and closed at the FIFO end each wait, so that the failure is
// reported instead of the test hanging.
void withoutWaiting(const std::string& fifo, const std::function<void()>& body) {
    // The body runs on its own thread because a blocked open cannot be interrupted from here;
    // get() then rethrows whatever the body threw.
    std::future<void> done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
        done.get();
        return;
    }
    ADD_FAILURE() << "waited on the FIFO " << fifo;
    // Up to 100 rounds of 100 ms, about 10 seconds. Each round can release one waiting open, so a
    // body that meets the FIFO twice needs more than one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // With O_NONBLOCK this open fails at once when nobody is reading, so the helper cannot get
        // stuck itself.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
        if (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
            break;
        }
    }
    done.get();
}

// Must be declared after the TempDir it enters: destruction runs in reverse, so the process has
// left the directory before the TempDir goes.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& directory) : previous_(fs::current_path()) {
        fs::current_path(directory);
    }
    ~CurrentDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

struct Row {
    const char* what;
    // Makes the entry in the directory; returns the list entry.
    std::function<std::string(const VeltraTest::TempDir&)> make;
    bool loads;
    bool warns;
};

std::string fifo(const VeltraTest::TempDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600)) << path;
    return path;
}

TEST(LicenseFile, PlantedEntriesAreNeitherWaitedOnNorReadWhole) {
    const Row rows[] = {
        {"a normal file",
         [](const VeltraTest::TempDir& dir) { return dir.write("a.lic", FEATURE_LINE); }, true,
         false},
        {"a FIFO", [](const VeltraTest::TempDir& dir) { return fifo(dir, "fifo.lic"); }, false,
         true},
        {"a directory",
         [](const VeltraTest::TempDir& dir) {
             fs::create_directory(dir.file("folder.lic"));
             return dir.file("folder.lic");
         },
         false, false},
        {"a sparse file over the limit",
         [](const VeltraTest::TempDir& dir) {
             const std::string path = dir.write("huge.lic", FEATURE_LINE);
             // One byte over the limit. The file still starts with a valid FEATURE line, so
             // reading it anyway would show up as the planted feature.
             fs::resize_file(path, LicenseFile::MAX_SIZE + 1);
             return path;
         },
         false, true},
        // A FIFO that has the server's name in the current directory.
        {"a server entry",
         [](const VeltraTest::TempDir& dir) {
             fifo(dir, "27000@licsrv");
             return std::string("27000@licsrv");
         },
         false, false},
    };
    FlexInterface::setRefusedFileMessage(REFUSED_MESSAGE);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VeltraTest::TempDir dir;
        CurrentDirectory inside(dir.path());
        const std::string entry = row.make(dir);
        LicenseTest::CapturedLog log(0);
        FlexInterface flex;
        flex.setLogger(log.unit);
        flex.setLicenseFile(entry);
        bool loaded = false;
        // The file name of the entry leads back to the planted file; for 27000@licsrv that is the
        // FIFO in the current directory.
        withoutWaiting(dir.file(fs::path(entry).filename()), [&] {
            loaded = flex.loadLicenseFiles(entry);
            flex.getFeaturesinLicenseFile();
        });
        EXPECT_EQ(row.loads, loaded);
        EXPECT_EQ(row.loads, flex.getLicenseFeatures().count("planted") == 1);
        // Once, although both readers met the file.
        EXPECT_EQ(row.warns ? 1u : 0u, log.lines().size());
        if (row.warns) {
            EXPECT_TRUE(log.saw(entry)) << log.lines().front();
        }
    }
    // The message number is static, so it would otherwise carry over into later tests.
    FlexInterface::setRefusedFileMessage(0);
}

TEST(LicenseFile, TheReasonNamesThePath) {
    VeltraTest::TempDir dir;
    const std::string path = fifo(dir, "fifo.lic");
    std::string text;
    std::string reason;
    withoutWaiting(path,
                   [&] { EXPECT_EQ(LicenseFile::REFUSED, LicenseFile::read(path, text, reason)); });
    EXPECT_EQ(path + " is not a regular file", reason);
    EXPECT_EQ(LicenseFile::UNREADABLE, LicenseFile::read(dir.file("missing.lic"), text, reason));
}

} // namespace
