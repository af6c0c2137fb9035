/*
 * Checks the logging chain from its lookup tables up to the lines that land in the log file. Apart
 * from the table test, every test uses one fixture that points the environment at a temp
 * directory, then lets Logging::startup build centre, messenger and unit inside an
 * ApplicationContext. Configuration text goes through a ConfReader into LoggerCentre::configure,
 * and the outcome is read back from LogSettings, the context or the file itself. LogSettings is
 * shared by the whole process, so the fixture resets it before and after each test.
 */
#include "shared/library/logger/Logging.h"
#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/ConfReader.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/SystemInfo.h"
#include "shared/library/logger/ApplicationContext.h"
#include "shared/library/logger/LogCommons.h"
#include "shared/library/logger/LogSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

using Veltra::ApplicationContext;
using Veltra::ConfReader;
using Veltra::Logging;
using Veltra::LogSettings;
using Veltra::SmartPointer;

TEST(LoggingTablesTest, TranslatesModulesAndPrograms) {
    // The spellings differ in case on purpose, as the lookup ignores it, and "log" and "LOGGER"
    // share id 2. An unlisted name gives 64, not an error.
    const std::pair<const char*, int> modules[] = {
        {"core", 0},     {"Configuration", 1}, {"log", 2},      {"LOGGER", 2},
        {"ipc", 6},      {"wrenfold", 10},     {"tolvane", 12}, {"PenhalCollector", 20},
        {"skerrow", 26}, {"Brackwen", 56},     {"nothing", 64},
    };
    for (const auto& module : modules) {
        EXPECT_EQ(module.second, Logging::moduleId(module.first)) << module.first;
    }
    EXPECT_EQ("Skerrow", Logging::moduleName(26));
    EXPECT_EQ("brackwen", Logging::moduleName(56));
    EXPECT_EQ("<<Unknown>>", Logging::moduleName(57));
    // These ids are a numbering of their own: Skerrow is module 26 above but 22 here, the id that
    // programName maps back to "Skerrow". Core is 0 above and 1 here, where 0 is the answer for
    // "tolvane".
    EXPECT_EQ(22, Logging::moduleIdForConfig("Skerrow"));
    EXPECT_EQ(47, Logging::moduleIdForConfig("brackwen"));
    EXPECT_EQ(1, Logging::moduleIdForConfig("CORE"));
    EXPECT_EQ(0, Logging::moduleIdForConfig("tolvane"));
    EXPECT_EQ("Skerrow", Logging::programName(22));
    // An unknown program gives an empty name, unlike moduleName with its "<<Unknown>>" marker.
    EXPECT_EQ("", Logging::programName(23));
}

// The poller's logging chain in a temp directory, with start-up settings from
// the environment and persistent values in a temp registry.
class LoggingTest : public ::testing::Test {
protected:
    // The guards have already changed the environment when the body runs, so whatever is read
    // after the resets sees the test's values. opened_ takes only a name, which unsets that
    // variable instead of giving it a value.
    LoggingTest()
        : registry_("VELTRA_REGISTRY_ROOT", dir_.file("registry")),
          runDir_("VELTRA_RUN_DIR", dir_.file("run")), zone_("VELTRA_TZ", "+00:00"),
          logDir_("StartupLogDir", dir_.file("logs")), level_("StartupDebugLevel", "3"),
          scheme_("LogFileRotationScheme", "Init, size"), opened_("SkerrowLogOpened") {
        Veltra::DateTime::resetProcessZone();
        Veltra::SystemInfo::reset();
        LogSettings::reset();
        VeltraPlatform::FileSystem::makeDirectory(dir_.file("logs"));
        context_.programId = 22;
        context_.moduleId = 26;
        context_.logFileName = "SkerrowDebugLog.log";
    }
    // This body runs before the members are destroyed, so the chain is let go while the temp
    // directory and the guarded variables still exist. The log commons pointer and the settings
    // are static and would otherwise carry over into the next test.
    ~LoggingTest() override {
        context_.confReader.release();
        context_.loggerUnit.release();
        context_.logMessenger.release();
        context_.loggerCentre.release();
        Veltra::LogMessenger::setLogCommons(nullptr);
        LogSettings::reset();
        Veltra::SystemInfo::reset();
        Veltra::DateTime::resetProcessZone();
    }

    // May be called repeatedly in a test, as each call installs a fresh reader. The text is parsed
    // from memory; "logging.conf" is just the name given to it. A failing ASSERT_TRUE leaves only
    // this helper, so the calling test still runs on.
    void configureWith(const std::string& text) {
        context_.confReader = SmartPointer<ConfReader>(new ConfReader(context_.loggerCentre));
        context_.confReader->buildFromText(text, "logging.conf");
        ASSERT_TRUE(Veltra::LoggerCentre::configure(context_));
    }

    std::string logFile() const { return dir_.file("logs/SkerrowDebugLog.log"); }

    // Has to stay the first member: the guards below build their values from its path, and members
    // are initialised in declaration order. Destruction runs the other way, so the directory goes
    // last.
    VeltraTest::TempDir dir_;
    VeltraTest::EnvGuard registry_;
    VeltraTest::EnvGuard runDir_;
    VeltraTest::EnvGuard zone_;
    VeltraTest::EnvGuard logDir_;
    VeltraTest::EnvGuard level_;
    VeltraTest::EnvGuard scheme_;
    VeltraTest::EnvGuard opened_;
    ApplicationContext context_;
};

TEST_F(LoggingTest, StartupBuildsTheChainFromTheStartupSettings) {
    ASSERT_TRUE(Logging::startup(context_));
    ASSERT_FALSE(context_.loggerCentre.isNull());
    ASSERT_FALSE(context_.logMessenger.isNull());
    ASSERT_FALSE(context_.loggerUnit.isNull());
    EXPECT_EQ(dir_.file("logs") + "/", context_.logDirectory);
    EXPECT_EQ(logFile(), context_.logMessenger->getFileName());
    EXPECT_EQ(3, LogSettings::getDebugLevel());
    // The variable holds "Init, size": the capital letter and the blank after the comma are both
    // accepted, and each word adds its own flag.
    EXPECT_EQ(LogSettings::ROTATE_INIT | LogSettings::ROTATE_SIZE,
              LogSettings::getRotationScheme());
    EXPECT_EQ("Skerrow", LogSettings::getCounterPrefix());
    EXPECT_EQ(22, context_.loggerCentre->getProgramId());
    EXPECT_EQ(26, context_.loggerUnit->getModule());
    EXPECT_NE(std::string::npos,
              VeltraTest::readFile(logFile()).find(" (22.26)    ")); // the unit's creation line
    EXPECT_NE(std::string::npos, VeltraTest::readFile(logFile()).find(
                                     "LoggerUnit: Created logger for the Skerrow module."));
}

TEST_F(LoggingTest, StartupWithoutALogDirectoryUsesTheBareFileName) {
    // Hides the directory the fixture has set. Both local guards end with the test body, which
    // puts the fixture's values back before its destructor runs.
    VeltraTest::EnvGuard noDir("StartupLogDir");
    VeltraTest::EnvGuard quiet("StartupDebugLevel", "0");
    // With no log directory the name is used as it stands, so a full path keeps the file inside
    // the temp directory.
    context_.logFileName = dir_.file("bare.log");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Logging::startup(context_));
    EXPECT_EQ("ERROR!!!\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", context_.logDirectory);
    EXPECT_EQ(dir_.file("bare.log"), context_.logMessenger->getFileName());
}

TEST_F(LoggingTest, ConfigureReadsTheLoggingKeys) {
    ASSERT_TRUE(Logging::startup(context_));
    configureWith("Veltra () = \"\" { directories () = \"\" {\n"
                  "  log (DirName) = \"" +
                  dir_.file("moved") +
                  "\" { } } }\n"
                  "log () = \"\" {\n"
                  "  rotation () = \"\" { scheme (String) = time { }\n"
                  "    time (TimeSpan) = P2H { } size (Integer) = 20 { } }\n"
                  "  global () = \"\" { severity (String) = error { }\n"
                  "    debug-level (Integer) = 4 { } } }\n");
    EXPECT_EQ(LogSettings::ROTATE_TIME, LogSettings::getRotationScheme());
    // P2H is two hours: 2 * 3600 = 7200 seconds.
    EXPECT_EQ(7200, LogSettings::getRotationPeriod().getSeconds());
    EXPECT_EQ(20u, LogSettings::getRotationSize());
    EXPECT_EQ(2, LogSettings::getSeverityThreshold());
    EXPECT_EQ(4, LogSettings::getDebugLevel());
    EXPECT_EQ(dir_.file("moved") + "/", context_.logDirectory);
    const std::string moved = dir_.file("moved/SkerrowDebugLog.log");
    // Nothing in the test creates "moved"; the fixture only makes "logs". Finding a line in the
    // new file below therefore also shows that the directory was made.
    EXPECT_EQ(moved, context_.logMessenger->getFileName());
    // The notice of the move is looked for in the old file, where a reader of that file learns
    // where the log continues.
    EXPECT_NE(std::string::npos,
              VeltraTest::readFile(logFile()).find("Reason: Log file moved to \"" + moved + "\"."));
    EXPECT_TRUE(context_.loggerUnit->debug(1, "after the move"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(moved).find("after the move"));
}

// The configured log directory is made when missing, also when it is the start-up
// directory (removed, say, by a clean-up): lines are not lost for want of it.
TEST_F(LoggingTest, ConfigureMakesAMissingLogDirectoryThatIsTheStartupOne) {
    // rmdir removes only an empty directory, so a log file must go first. The result is ignored
    // because there may be no file before startup.
    VeltraPlatform::FileSystem::removeFile(logFile());
    ASSERT_EQ(0, ::rmdir(dir_.file("logs").c_str()));
    ASSERT_TRUE(Logging::startup(context_));
    configureWith("Veltra () = \"\" { directories () = \"\" {\n"
                  "  log (DirName) = \"" +
                  dir_.file("logs") +
                  "\" { } } }\n"
                  "log () = \"\" { global () = \"\" { debug-level (Integer) = 4 { } } }\n");
    EXPECT_EQ(logFile(), context_.logMessenger->getFileName());
    EXPECT_TRUE(context_.loggerUnit->debug(1, "after configure"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(logFile()).find("after configure"));
}

TEST_F(LoggingTest, ConfigureFallsBackToDefaults) {
    ASSERT_TRUE(Logging::startup(context_));
    // What the settings must be after configuring with text; period is in seconds. An absent key
    // gives the default, but the unusable LOUD and 9 expect 1 and 3, the values set before each
    // case. "1D" lacks the leading P of "P2H" and gives 0. Sizes 0, -4 and "lots" give 10, while 1
    // is accepted.
    struct Case {
        const char* text;
        int threshold;
        int debugLevel;
        int period;
        unsigned size;
    };
    // Without a usable size the default of 10 MiB holds: a size rotation must not
    // come with every line.
    const Case cases[] = {
        {"", 0, 0, 0, 10},
        {"log () = \"\" { global () = \"\" { severity (String) = LOUD { }"
         " debug-level (Integer) = 9 { } } }",
         1, 3, 0, 10},
        {"log () = \"\" { rotation () = \"\" { time (TimeSpan) = 1D { }"
         " size (Integer) = lots { } } }",
         0, 0, 0, 10},
        {"log () = \"\" { rotation () = \"\" { size (Integer) = 0 { } } }", 0, 0, 0, 10},
        {"log () = \"\" { rotation () = \"\" { size (Integer) = -4 { } } }", 0, 0, 0, 10},
        {"log () = \"\" { rotation () = \"\" { size (Integer) = 1 { } } }", 0, 0, 0, 1},
        {"log () = \"\" { global () = \"\" { severity (String) = NONE { } } }", 5, 0, 0, 10},
    };
    for (const Case& c : cases) {
        // None of these four values is a default (0, 0, 0 and 10), so a setting that configure
        // fails to reset shows up. They are set again for each case because the previous one has
        // changed them.
        LogSettings::setSeverityThreshold(1);
        LogSettings::setDebugLevel(3);
        LogSettings::setRotationPeriod(Veltra::TimeSpan(60));
        LogSettings::setRotationSize(5);
        configureWith(c.text);
        EXPECT_EQ(c.threshold, LogSettings::getSeverityThreshold()) << c.text;
        EXPECT_EQ(c.debugLevel, LogSettings::getDebugLevel()) << c.text;
        EXPECT_EQ(c.period, LogSettings::getRotationPeriod().getSeconds()) << c.text;
        EXPECT_EQ(c.size, LogSettings::getRotationSize()) << c.text;
    }
}

TEST_F(LoggingTest, ConfigureMakesAnInitRotationPendingWhenInitIsNew) {
    // Start-up must not bring in the fixture's "Init", or init would not be new in the second step
    // below.
    VeltraTest::EnvGuard noScheme("LogFileRotationScheme");
    ASSERT_TRUE(Logging::startup(context_));
    LogSettings::setInitRotationPending(false);
    configureWith("log () = \"\" { rotation () = \"\" { scheme (String) = \"size\" { } } }");
    EXPECT_FALSE(LogSettings::isInitRotationPending());
    configureWith("log () = \"\" { rotation () = \"\" { scheme (String) = \"size,init\" { } } }");
    EXPECT_TRUE(LogSettings::isInitRotationPending());
    // Cleared by hand so that the next step shows a change of scheme alone is not enough: going
    // from "size,init" to "init" keeps init, and nothing becomes pending.
    LogSettings::setInitRotationPending(false);
    configureWith("log () = \"\" { rotation () = \"\" { scheme (String) = \"init\" { } } }");
    EXPECT_FALSE(LogSettings::isInitRotationPending());
}

TEST_F(LoggingTest, ConfigureNeedsAReaderAndStartupRunsItOnASecondCall) {
    EXPECT_FALSE(Veltra::LoggerCentre::configure(context_));
    ASSERT_TRUE(Logging::startup(context_));
    EXPECT_FALSE(Logging::startup(context_));
    // This reader is given no text, so it holds no keys. The threshold of 3 set next must then
    // drop to the default 0, which proves that startup really went through configure.
    context_.confReader = SmartPointer<ConfReader>(new ConfReader());
    LogSettings::setSeverityThreshold(3);
    EXPECT_TRUE(Logging::startup(context_));
    EXPECT_EQ(0, LogSettings::getSeverityThreshold());
}

// The reader logs through a unit of the configuration module, and its
// messages read as the shipped catalogue's texts.
TEST_F(LoggingTest, ReaderMessagesUseTheConfigurationCatalogue) {
    ASSERT_TRUE(Logging::startup(context_));
    Veltra::LogCommons commons;
    ASSERT_TRUE(commons.loadMessages(VeltraTest::fixturePath("../.."), "configuration"));
    // Installed before the reader is made, since the reader's creation line is among those
    // checked.
    Veltra::LogMessenger::setLogCommons(&commons);
    context_.confReader = SmartPointer<ConfReader>(new ConfReader(context_.loggerCentre));
    context_.confReader->buildFromText("a (String) = 1 { }\n}\n", "broken.conf");
    const std::string log = VeltraTest::readFile(logFile());
    EXPECT_NE(std::string::npos, log.find("ConfReader: Created."));
    // Program 22, module 1 (Configuration) and a third number. Lines without the third number are
    // padded to the same width, as in " (22.26)    " in the start-up test.
    EXPECT_NE(std::string::npos, log.find(" (22.01.04) "));
    EXPECT_NE(std::string::npos,
              log.find(": Unexpected \"}\" in the configuration file \"broken.conf\" at line 2; "
                       "the rest of the file was ignored.\r\n"));
}

} // namespace
