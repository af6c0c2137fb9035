/*
 * Checks parts of the poller by direct calls, then whole polls run inside the test process on a
 * directory tree with chosen host facts. The tests at the start need no fixture: they feed one
 * function at a time from a table and compare the list or text it gives. The fixture's polling
 * tests write a status text and a configuration into the tree, call configure and then runSources,
 * and read back the data file, the debug log or the compressed input-data log. Host facts, log
 * version, time zone, input-data log and fault injector are shared by the whole process, so what
 * one test sets must be put back before the next.
 */
#include "programs/collectors/skerrow/Skerrow.h"
#include "libraries/platform/source/AppendFile.h"
#include "libraries/platform/source/FakeHostFacts.h"
#include "libraries/platform/source/FileSystem.h"
#include "programs/collectors/license/LicenseInterface.h"
#include "programs/collectors/license/UsageHeader.h"
#include "programs/collectors/skerrow/LogVersion.h"
#include "programs/collectors/skerrow/UsageHeaderWriter.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/ParamStream.h"
#include "shared/library/common/SystemInfo.h"
#include "shared/library/logger/LogCommons.h"
#include "tests/programs/collectors/skerrow/PollerTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <zlib.h>

using namespace SkerrowTest;
using Veltra::DateTime;
using Veltra::LogVersion;
using Veltra::Skerrow;
using Veltra::UsageHeader;
using Veltra::UsageHeaderWriter;
using VeltraTest::EnvGuard;
using VeltraTest::TempDir;

namespace {

struct SpecCase {
    std::string a, b, c;
    std::vector<std::string> expected;
};

TEST(SkerrowSpecListTest, TheSecondItemNeedsTheThird) {
    // The first item stays even when it is empty. An empty second item is left out while the third
    // stays, so "lic", "", "*" gives two items. An empty third takes the second with it, so "lic",
    // "*", "" gives "lic" alone.
    const std::vector<SpecCase> cases = {
        {"lic", "*", "*", {"lic", "*", "*"}},
        {"lic", "", "*", {"lic", "*"}},
        {"lic", "*", "", {"lic"}},
        {"lic", "", "", {"lic"}},
        {"", "", "", {""}},
    };
    for (const SpecCase& c : cases) {
        EXPECT_EQ(c.expected, Skerrow::makeSpecList(c.a, c.b, c.c))
            << c.a << "|" << c.b << "|" << c.c;
    }
}

TEST(LogVersionTest, ReadsDecimalTextLikeTheCRuntime) {
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 2x" gives 2. Text without a leading number gives 0 rather than the default, and 99999999999
    // is held at the largest 32-bit int instead of wrapping.
    const std::vector<std::pair<const char*, int>> cases = {
        {"3", 3}, {" 2x", 2}, {"-1", -1}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647},
    };
    for (const auto& c : cases) {
        LogVersion::setFromText(c.first);
        EXPECT_EQ(c.second, LogVersion::get()) << c.first;
    }
    // The version is static, so the last case's 2147483647 would otherwise stay for later tests.
    // After a reset the default is 4, which differs from the 0 that empty text gives.
    LogVersion::reset();
    EXPECT_EQ(4, LogVersion::get());
}

// One use of a message: its number and the parameters in the order in which the text must show
// them.
struct MessageUse {
    int number;
    std::vector<std::string> parameters;
};

// Every numbered message the poller logs, with the parameters it passes, has a
// catalogue text that shows those parameters in order.
TEST(SkerrowMessagesTest, EveryMessageThePollerLogsHasAText) {
    Veltra::LogCommons commons;
    ASSERT_TRUE(commons.loadMessages(VELTRA_SOURCE_DIR, "skerrow"));
    // The table is kept by hand, so a message the poller starts to log is checked here once it has
    // a row. Numbers 12 and 14 have two rows because they are logged with different kinds of
    // parameters.
    const std::vector<MessageUse> uses = {
        {1, {}},
        {2, {"Design_%vendor%"}},
        {3, {}},
        {4, {"Design_cadvend", "/opt/bin/lmutil"}},
        {5, {"Design_%vendor%"}},
        {6, {"skerrow.temp-dir"}},
        {7, {"OUT OF MEMORY"}},
        {8, {"/data/flex-Design-main-20200302T09.data"}},
        {9, {"/data/"}},
        {10, {"/opt/bin/lmutil", "Design_cadvend"}},
        {12, {"skerrow.sources.main.active", "it must be true or false"}},
        {12,
         {"skerrow.sources.main.license-file",
          "none of the license files \"/lic/a.lic\" exists, and no license server is configured"}},
        {13, {"/opt/bin/lmutil"}},
        {14, {"the status text of product \"Design_cadvend\"", "the poll was discarded"}},
        {14, {"/log/SkerrowComplete-1-2.log", "Unknown"}},
        {15,
         {"/data/flex-Design-main-20200302T09.data", "4096",
          "/data/flex-Design-main-20200302T09.data.torn"}},
        {20, {"cannot write \"/data/flex-Design-main-20200302T09.data\": No space left on device"}},
        {21, {"Design_cadvend", "/data/flex-Design-main-20200302T09.data"}},
        {28, {"/run/veltra is writable by group or others"}},
        {29, {"/log/SkerrowComplete-1-2.log.gz", "No space left on device"}},
        {36, {"main"}},
        {37, {"+99:99"}},
    };
    for (const MessageUse& use : uses) {
        SCOPED_TRACE(use.number);
        std::string text;
        ASSERT_TRUE(commons.findMessage(Skerrow::MODULE_ID, use.number, text));
        Veltra::ParamStream parameters;
        for (const std::string& parameter : use.parameters) {
            parameters << parameter;
        }
        Veltra::LogCommons::formatMessage(text, parameters.getText());
        // The text looked for is split into two literals because in one piece it would hold a
        // trigraph, which a compiler that honours trigraphs turns into a closing brace. Literals
        // are joined after that step, so the split keeps the characters as they are.
        EXPECT_EQ(std::string::npos, text.find("<??"
                                               "?>"))
            << text;
        // Each search starts where the previous parameter was found, so parameters shown in the
        // wrong order fail. For message 10 the product is looked for from the start of the tool's
        // path onwards. The search does not skip past the earlier match, so a parameter contained
        // in the one before it would match at the same place.
        std::string::size_type at = 0;
        for (const std::string& parameter : use.parameters) {
            at = text.find(parameter, at);
            ASSERT_NE(std::string::npos, at) << text;
        }
    }
}

// A header with known values for the writer tests. The customer id is left empty to show that its
// line is written all the same, and there are two client addresses to show how they are joined.
UsageHeader sampleHeader(int version) {
    UsageHeader header;
    header.logVersion = version;
    header.type = "flex";
    header.time = 1000;
    header.tz = "+00:00";
    header.product = "P";
    header.server = "s1,s2";
    header.vendor = "v";
    header.customerId = "";
    header.start = 1000;
    header.end = 1002;
    header.clientDomain = "example.org";
    header.clientOs = "linux";
    header.clientArch = "amd64";
    header.clientHostname = "h";
    header.clientIp = {"10.0.0.1", "10.0.0.2"};
    return header;
}

// One header layout: newFile is true for the block that starts a data file and false for a block
// added to an existing one.
struct HeaderCase {
    int version;
    bool newFile;
    std::vector<std::string> expected;
};

TEST(UsageHeaderWriterTest, EachLogVersionHasItsOwnLines) {
    const std::vector<std::string> client = {"Client.Hostname=h", "Client.Domain=example.org",
                                             "Client.OS=linux", "Client.Arch=amd64",
                                             "Client.IP=10.0.0.1,10.0.0.2"};
    std::vector<std::string> full = {"LogVersion=4", "Type=flex", "Time=1000",
                                     "TZ=+00:00",    "Product=P", "Server=s1,s2"};
    // The order of the lines is part of the format: the client lines stand between Server and
    // Vendor, so the full list is put together in three steps.
    full.insert(full.end(), client.begin(), client.end());
    full.insert(full.end(), {"Vendor=v", "CustomerID=", "Start=1000", "End=1002"});
    // Version 1 has no LogVersion line, version 2 adds it, version 3 adds CustomerID and version 4
    // adds the client lines. A block added to an existing file repeats just Start and End, and in
    // version 4 an empty line comes before them.
    const std::vector<HeaderCase> cases = {
        {1,
         true,
         {"Type=flex", "Time=1000", "TZ=+00:00", "Product=P", "Server=s1,s2", "Vendor=v",
          "Start=1000", "End=1002"}},
        {2,
         true,
         {"LogVersion=2", "Type=flex", "Time=1000", "TZ=+00:00", "Product=P", "Server=s1,s2",
          "Vendor=v", "Start=1000", "End=1002"}},
        {3,
         true,
         {"LogVersion=3", "Type=flex", "Time=1000", "TZ=+00:00", "Product=P", "Server=s1,s2",
          "Vendor=v", "CustomerID=", "Start=1000", "End=1002"}},
        {4, true, full},
        {1, false, {"Start=1000", "End=1002"}},
        {4, false, {"", "Start=1000", "End=1002"}},
    };
    for (const HeaderCase& c : cases) {
        std::vector<std::string> lines;
        UsageHeaderWriter::writeHeader(sampleHeader(c.version), c.newFile, lines);
        EXPECT_EQ(c.expected, lines) << "version " << c.version << (c.newFile ? " new" : " old");
    }
}

TEST(UsageHeaderWriterTest, NoVendorsNoVendorLine) {
    UsageHeader header = sampleHeader(4);
    header.vendor.clear();
    std::vector<std::string> lines;
    UsageHeaderWriter::writeHeader(header, true, lines);
    // The two empty values are treated differently: without vendors the whole line is dropped,
    // while the empty customer id from sampleHeader still gives "CustomerID=". The search compares
    // whole lines, so it would find a Vendor line with nothing after the equals sign.
    EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), "Vendor="));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "CustomerID="));
}

// The poller in this process, so that the host facts can be chosen.
class SkerrowInProcessTest : public ::testing::Test {
protected:
    // Runs after the fixture's members are built, so the tree and the environment guards are
    // already in place when the first host facts are installed.
    void SetUp() override {
        Veltra::SystemInfo::reset();
        VeltraPlatform::HostFacts::install(std::make_shared<VeltraPlatform::FakeHostFacts>(facts_));
    }
    // Undoes the state that outlives the fixture object. It runs before the members are destroyed,
    // so the environment guards still hold here.
    void TearDown() override {
        VeltraPlatform::HostFacts::reset();
        Veltra::SystemInfo::reset();
        DateTime::resetProcessZone();
        LogVersion::reset();
    }

    // The input-data logs in the tree's log directory.
    std::vector<std::string> completeLogs() const {
        // The order of directory entries is not defined, so callers check that there is exactly
        // one log before they use the first. The iterator throws if the log directory does not
        // exist.
        std::vector<std::string> logs;
        for (const auto& entry : std::filesystem::directory_iterator(tree_.path("log"))) {
            const std::string name = entry.path().filename().string();
            // Searching backwards from position 0 can match at the start of the name alone, which
            // makes this a prefix test. It keeps SkerrowDebugLog.log in the same directory out of
            // the result.
            if (name.rfind("SkerrowComplete-", 0) == 0) {
                logs.push_back(entry.path().string());
            }
        }
        return logs;
    }

    // The installed object is a copy of facts_ made at this moment. A test that changes facts_
    // must call this again before it polls, or the poller sees the old values.
    void installFacts() {
        VeltraPlatform::HostFacts::install(std::make_shared<VeltraPlatform::FakeHostFacts>(facts_));
    }

    // Polls once with the status fixture's server renamed; returns the block written.
    DataBlock pollOnce(const std::string& serverInStatus, bool useFqdn) {
        std::string status = VeltraTest::readFile(VeltraTest::fixturePath("skerrow/design.status"));
        if (serverInStatus.empty()) {
            // No daemon status line and no checkouts: a feature without a server name.
            const std::string daemonLine = "Vendor daemon status (on licsrv1):";
            // These cuts depend on the layout of the fixture: the viewer's users run to the end of
            // the text, and the solver's users stand before the mesher's. If the daemon line or a
            // cut's starting heading is missing, erase throws, so a changed fixture cannot pass
            // unnoticed.
            status.erase(status.find(daemonLine), daemonLine.size());
            status.erase(status.find("Users of viewer:"));
            status.erase(status.find("Users of solver:"),
                         status.find("Users of mesher:") - status.find("Users of solver:"));
        }
        // The search goes on behind the inserted name. Most cases put in "licsrv1" itself, and a
        // search from the same position would then find it again without end. The 7 is the length
        // of "licsrv1"; with an empty server name the remaining occurrences are simply removed.
        for (std::string::size_type at = status.find("licsrv1"); at != std::string::npos;
             at = status.find("licsrv1", at + serverInStatus.size())) {
            status.replace(at, 7, serverInStatus);
        }
        const std::string license = tree_.addLicense("design", "design.status");
        // Written after addLicense so that the changed status text is the one that stands beside
        // the license when the poll runs.
        tree_.write(license + ".status", status);
        const std::string fqdn =
            std::string("    use-fqdn-names (Bool) = ") + (useFqdn ? "true" : "false") + " { }\n";
        tree_.writeConfiguration({PollerTree::licenseSource("design", license)}, {}, fqdn);
        // A test may poll several times on one tree. The earlier data must go, because the check
        // below expects exactly one data file.
        std::filesystem::remove_all(tree_.path("data"));

        const std::string conf = tree_.configurationPath();
        // The argument array points into conf, so conf must live as long as the poller may read
        // its arguments.
        const char* argv[] = {"skerrow", "-c", conf.c_str()};
        Skerrow skerrow(3, argv);
        EXPECT_TRUE(skerrow.configure());
        EXPECT_TRUE(skerrow.runSources());
        const std::vector<std::string> files = tree_.dataFiles();
        if (files.size() != 1) {
            // A missing file or block comes back as a Server value that no case expects, so the
            // caller's comparison fails and its message says what was missing.
            return DataBlock{{"Server=<no data file>"}, ""};
        }
        const std::vector<DataBlock> blocks = splitBlocks(tree_.dataFile(files.front()), true);
        return blocks.empty() ? DataBlock{{"Server=<no block>"}, ""} : blocks[0];
    }

    // Must stay the first member: the guards below take their paths from it while they are built.
    // Members are destroyed in reverse order, so the guards are gone before the tree is.
    PollerTree tree_;
    EnvGuard logDir_{"StartupLogDir", tree_.path("log")};
    EnvGuard registry_{"VELTRA_REGISTRY_ROOT", tree_.path("registry")};
    EnvGuard runDir_{"VELTRA_RUN_DIR", tree_.path("run")};
    EnvGuard install_{"InstallDir", tree_.path("")};
    EnvGuard temp_{"TMPDIR", tree_.path("tmp")};
    EnvGuard zone_{"VELTRA_TZ", "+00:00"};
    EnvGuard version_{"vuderazerizore_logversion"};
    EnvGuard host_{"veltra_hostname", "pollhost"};
    // The facts a test edits; they reach the poller through installFacts.
    VeltraPlatform::FakeHostFacts facts_;
};

// One server name and the domain settings around it. A null workgroup means that the host has
// none, which is different from an empty name.
struct FqdnCase {
    const char* name;
    std::string dns;
    const char* workgroup;
    bool useFqdn;
    std::string serverInStatus;
    std::string expected;
};

TEST_F(SkerrowInProcessTest, FullyQualifiedServerNamesTakeOnlyARealDnsDomain) {
    // The domain is added to names with fewer than two dots: "lic.one" becomes
    // "lic.one.corp.example", while "lic.srv.one" counts as complete. A work group does not stand
    // in for a missing domain, and a domain equal to the host name "pollhost" is not used. An
    // empty server name stays empty instead of becoming a bare domain.
    const std::vector<FqdnCase> cases = {
        {"no dot", "corp.example", nullptr, true, "licsrv1", "licsrv1.corp.example"},
        {"one dot", "corp.example", nullptr, true, "lic.one", "lic.one.corp.example"},
        {"two dots", "corp.example", nullptr, true, "lic.srv.one", "lic.srv.one"},
        {"setting off", "corp.example", nullptr, false, "licsrv1", "licsrv1"},
        {"no domain", "", nullptr, true, "licsrv1", "licsrv1"},
        {"work group", "", "WORKGRP", true, "licsrv1", "licsrv1"},
        {"domain is the host", "pollhost", nullptr, true, "licsrv1", "licsrv1"},
        {"no server name", "corp.example", nullptr, true, "", ""},
    };
    for (const FqdnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both facts are set anew for each case, since facts_ keeps what the case before it
        // stored.
        facts_.dns = c.dns;
        facts_.workstation = c.workgroup ? std::optional<std::string>(c.workgroup) : std::nullopt;
        installFacts();
        EXPECT_EQ(c.expected, valueOf(pollOnce(c.serverInStatus, c.useFqdn), "Server"));
    }
}

TEST_F(SkerrowInProcessTest, TheClientLinesDescribeThisHost) {
    facts_.dns = "corp.example";
    facts_.os = "Example Linux 12";
    facts_.machineName = "aarch64";
    facts_.addresses = {"10.1.2.3", "10.1.2.4"};
    installFacts();
    const DataBlock block = pollOnce("licsrv1", false);
    // The seal is worked out again from the lines read back, so it covers the client lines checked
    // below.
    EXPECT_EQ(expectedSeal(block.lines), block.seal);
    EXPECT_EQ("pollhost", valueOf(block, "Client.Hostname"));
    EXPECT_EQ("corp.example", valueOf(block, "Client.Domain"));
    // The system name is written in lower case with underscores for blanks, and the machine name
    // aarch64 is written as arm64. The values therefore differ on purpose from the facts set
    // above.
    EXPECT_EQ("example_linux_12", valueOf(block, "Client.OS"));
    EXPECT_EQ("arm64", valueOf(block, "Client.Arch"));
    EXPECT_EQ("10.1.2.3,10.1.2.4", valueOf(block, "Client.IP"));
}

// The whole of a gzip file; `error` is zlib's state at its end.
std::string gunzip(const std::string& path, int& error) {
    std::string content;
    // Set before opening, so that a file that cannot be opened is not taken for an empty but
    // complete one.
    error = Z_ERRNO;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return content;
    }
    char buffer[4096];
    int count;
    // gzread gives 0 at the end and a negative number on an error, and the loop stops on both.
    // What was read before an error is still returned, so callers must look at the error as well
    // as the content.
    while ((count = gzread(file, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(count));
    }
    error = Z_OK;
    // Asked before gzclose, which frees the state that holds the error. A stream that breaks off
    // before its trailer shows here as an error other than Z_OK, even though all its readable
    // bytes came through.
    gzerror(file, &error);
    gzclose(file);
    return content;
}

TEST_F(SkerrowInProcessTest, TheInputDataLogIsClosedAtTheEndOfThePass) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.logSettings = "input-data (Bool) = true { } ";
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    const std::string conf = tree_.configurationPath();
    const char* argv[] = {"skerrow", "-c", conf.c_str()};
    {
        Skerrow skerrow(3, argv);
        ASSERT_TRUE(skerrow.configure());
        ASSERT_TRUE(skerrow.runSources());
        const std::vector<std::string> logs = completeLogs();
        ASSERT_EQ(1u, logs.size());
        EXPECT_EQ(".gz", logs[0].substr(logs[0].size() - 3));
        // Closed before the poller ends: the whole gzip stream, trailer included, is there.
        int error = Z_ERRNO;
        const std::string content = gunzip(logs[0], error);
        EXPECT_EQ(Z_OK, error);
        EXPECT_NE(std::string::npos, content.find("Users of solver:"));
        EXPECT_FALSE(VeltraTest::fileExists(logs[0] + ".orig.copy"));
    }
}

TEST_F(SkerrowInProcessTest, AnInputDataLogOpenedBeforeConfigurationFailedIsClosed) {
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.logSettings = "input-data (Bool) = true { } ";
    SourceEntry source = PollerTree::licenseSource("design", license);
    // "yes" is not an accepted Bool value, so configure fails on this source at a point where the
    // input-data log is already open.
    source.settings.push_back({"active", "Bool", "yes"});
    tree_.writeConfiguration({source});
    const std::string conf = tree_.configurationPath();
    const char* argv[] = {"skerrow", "-c", conf.c_str()};
    {
        Skerrow skerrow(3, argv);
        ASSERT_FALSE(skerrow.configure());
    }
    // Checked after the poller is destroyed. completeLog is a static member and does not go away
    // with the object, so a log left in it would reach the next test in this process.
    EXPECT_TRUE(Veltra::LicenseInterface::completeLog.isNull());
    const std::vector<std::string> logs = completeLogs();
    ASSERT_EQ(1u, logs.size());
    // A finished, empty gzip stream: its magic bytes, not a file cut short.
    EXPECT_EQ(0u, VeltraTest::readFile(logs[0]).rfind("\x1f\x8b", 0));
    // An empty result with Z_OK is not enough by itself, because zlib reads a file of zero bytes
    // the same way. Together with the magic bytes checked above it shows a real stream without
    // data.
    int error = Z_ERRNO;
    EXPECT_EQ("", gunzip(logs[0], error));
    EXPECT_EQ(Z_OK, error);
}

TEST_F(SkerrowInProcessTest, AnInputDataLogThatCannotBeOpenedIsLeftOff) {
    const char* argv[] = {"skerrow"};
    Skerrow skerrow(1, argv);
    // Called directly, without configure, so the path is the one thing that can go wrong. A failed
    // open must leave completeLog null, which is how the log counts as off.
    skerrow.openCompleteLog(tree_.path("conf/LogMessages/skerrow.mess/sub/complete.log"));
    EXPECT_TRUE(Veltra::LicenseInterface::completeLog.isNull());
}

} // namespace

namespace {

// One failing step of the data file, with the errno value it is made to report.
struct FileFaultCase {
    VeltraPlatform::AppendFile::Step step;
    int error;
    const char* stderrLine; // how the error stream names the failed step
};

// Every failure with the data file logs FATAL 8 and, at WARNING, the system's
// error text; the error stream says which step failed and why. A close that fails
// after the whole block was written says so, and does not claim that no data were
// written.
TEST_F(SkerrowInProcessTest, EachDataFileFailureSaysWhy) {
    using Step = VeltraPlatform::AppendFile::Step;
    const std::vector<FileFaultCase> cases = {
        {Step::Open, EACCES, "Failed to open output file \""},
        {Step::Open, ENAMETOOLONG, "Failed to open output file \""},
        {Step::Open, ENOSPC, "Failed to open output file \""},
        {Step::Write, ENOSPC, "Failed to write output file \""},
        {Step::Write, EDQUOT, "Failed to write output file \""},
        {Step::Write, EIO, "Failed to write output file \""},
        {Step::Close, EIO, "Failed to close output file \""},
        {Step::Close, ENOSPC, "Failed to close output file \""},
    };
    const std::string license = tree_.addLicense("design", "design.status");
    tree_.writeConfiguration({PollerTree::licenseSource("design", license)});
    const std::string conf = tree_.configurationPath();
    const char* argv[] = {"skerrow", "-c", conf.c_str()};
    for (const FileFaultCase& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        // Data and debug log of the case before must go: its messages and blocks would otherwise
        // satisfy or spoil the checks of this one.
        std::filesystem::remove_all(tree_.path("data"));
        std::filesystem::remove(tree_.path("log/SkerrowDebugLog.log"));
        const Step step = c.step;
        const int error = c.error;
        // The injector gives the error at the chosen step and 0 at the others, which then run as
        // usual. It replaces a process-wide setting, and the one it replaced is kept to be put
        // back.
        const auto previous = VeltraPlatform::AppendFile::setFaultInjector(
            [step, error](Step now) { return now == step ? error : 0; });
        ::testing::internal::CaptureStderr();
        {
            Skerrow skerrow(3, argv);
            // Both calls succeed in spite of the fault: a data file that fails is reported in the
            // logs and does not make the pass itself fail.
            EXPECT_TRUE(skerrow.configure());
            EXPECT_TRUE(skerrow.runSources());
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Put back before the checks, because an ASSERT that fails below leaves the test at once
        // and the fault would then hit later tests.
        VeltraPlatform::AppendFile::setFaultInjector(previous);

        const std::string log = tree_.debugLog();
        // When the close fails, the block is already in the file. Messages 8 and 20 appear for
        // every step, but message 2 appears just when nothing was written and message 21 just when
        // the block was. A close with EIO therefore logs 8, 20 and 21 and leaves one block.
        const bool written = step == Step::Close;
        EXPECT_NE(std::string::npos, log.find("(22.26.08)")) << log;
        const std::string::size_type reason = log.find("(22.26.20)");
        ASSERT_NE(std::string::npos, reason) << log;
        // Searched from message 20 onwards, so the same error text earlier in the log does not
        // count.
        EXPECT_NE(std::string::npos, log.find(std::strerror(error), reason)) << log;
        EXPECT_EQ(!written, log.find("(22.26.02)") != std::string::npos) << log;
        EXPECT_EQ(written, log.find("(22.26.21)") != std::string::npos) << log;
        EXPECT_NE(std::string::npos, err.find(c.stderrLine + tree_.path("data/flex-"))) << err;
        EXPECT_NE(std::string::npos, err.find(std::strerror(error))) << err;
        const std::vector<std::string> files = tree_.dataFiles();
        // After a failed open or write there may be no file, or one without a whole block. Empty
        // content covers the first case, and both must give zero blocks.
        const std::string content = files.empty() ? "" : tree_.dataFile(files.front());
        EXPECT_EQ(written ? 1u : 0u, splitBlocks(content, true).size()) << content;
    }
}

} // namespace
