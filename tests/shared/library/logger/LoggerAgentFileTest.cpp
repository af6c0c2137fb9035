#include "shared/library/logger/LoggerAgentFile.h"
#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/SystemInfo.h"
#include "shared/library/logger/LogSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using Veltra::LoggerAgentFile;
using Veltra::LogSettings;
using Veltra::SystemInfo;

const long long START = 1551780303; // 2019-03-05T10:05:03Z
const char* const START_COMPACT = "20190305T100503";

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// A log file in a temp directory, persistent values in a temp registry, a
// clock the test moves and retry waits that do not wait.
class LoggerAgentFileTest : public ::testing::Test {
protected:
    LoggerAgentFileTest()
        : registry_("VELTRA_REGISTRY_ROOT", dir_.file("registry")),
          runDir_("VELTRA_RUN_DIR", dir_.file("run")), zone_("VELTRA_TZ", "+00:00"),
          counter_("SkerrowLogCounter"), opened_("SkerrowLogOpened"), path_(dir_.file("x.log")) {
        Veltra::DateTime::resetProcessZone();
        SystemInfo::reset();
        LogSettings::reset();
        LogSettings::setCounterPrefix("Skerrow");
        previousClock_ = Veltra::DateTime::setClock([this] { return now_; });
        previousSleeper_ = VeltraPlatform::FileSystem::setSleeper([](unsigned) {});
    }
    ~LoggerAgentFileTest() override {
        agent_.reset();
        Veltra::DateTime::setClock(previousClock_);
        VeltraPlatform::FileSystem::setSleeper(previousSleeper_);
        LogSettings::reset();
        SystemInfo::reset();
        Veltra::DateTime::resetProcessZone();
    }

    LoggerAgentFile& agent() {
        if (!agent_) {
            agent_ = std::make_unique<LoggerAgentFile>(path_);
        }
        return *agent_;
    }

    static std::string stored(const std::string& name) {
        std::string value;
        return SystemInfo::getSystemValue(name, value) == 0 ? value : std::string("<missing>");
    }

    std::string rotated(const char* stamp, int counter) const {
        return dir_.file(std::string("x_") + stamp + "_" + std::to_string(counter) + ".log");
    }

    std::string banner() const {
        return "\r\nVeltra 1.0.0.0\r\nOpened log file \"" + path_ +
               "\". Time: " + Veltra::DateTime().toString() + " +00:00\r\n";
    }

    VeltraTest::TempDir dir_;
    VeltraTest::EnvGuard registry_;
    VeltraTest::EnvGuard runDir_;
    VeltraTest::EnvGuard zone_;
    VeltraTest::EnvGuard counter_;
    VeltraTest::EnvGuard opened_;
    std::string path_;
    long long now_ = START;
    std::unique_ptr<LoggerAgentFile> agent_;

private:
    Veltra::DateTime::Clock previousClock_;
    VeltraPlatform::FileSystem::Sleeper previousSleeper_;
};

TEST_F(LoggerAgentFileTest, OpensWithABannerAndStoresTheOpeningTimeExactly) {
    EXPECT_EQ("file:///" + path_, agent().getLocation());
    ASSERT_TRUE(agent().write("first"));
    now_ += 5;
    ASSERT_TRUE(agent().write("second"));
    now_ = START;
    EXPECT_EQ(banner() + "first\r\nsecond\r\n", VeltraTest::readFile(path_));
    const std::string opened = stored("SkerrowLogOpened");
    EXPECT_EQ("20190305T100503Z", opened);
    EXPECT_EQ(START, Veltra::DateTime(opened).getSeconds());
    agent_.reset();
    const std::string closing = "second\r\n\r\nClosing log file \"" + path_ +
                                "\". Time: 2019-03-05T10:05:03. Reason: Quitting Logger Agent.\r\n";
    const std::string content = VeltraTest::readFile(path_);
    ASSERT_GE(content.size(), closing.size());
    EXPECT_EQ(closing, content.substr(content.size() - closing.size()));
}

TEST_F(LoggerAgentFileTest, RotatesAnExistingFileAtStart) {
    dir_.write("x.log", "old line\r\n");
    ASSERT_EQ(0, SystemInfo::setSystemValue("SkerrowLogOpened", "20190304T080000Z"));
    LogSettings::applyRotationScheme("init");
    ASSERT_TRUE(agent().write("new line"));
    ASSERT_TRUE(agent().write("more"));
    EXPECT_EQ("old line\r\n", VeltraTest::readFile(rotated("20190304T080000", 0)));
    EXPECT_EQ(banner() + "Log continued from \"x_20190304T080000_0.log\".\r\nnew line\r\nmore\r\n",
              VeltraTest::readFile(path_));
    EXPECT_EQ("1", stored("SkerrowLogCounter"));
    EXPECT_EQ("20190305T100503Z", stored("SkerrowLogOpened"));
}

TEST_F(LoggerAgentFileTest, DoesNotRotateAtStartWithoutAFile) {
    LogSettings::applyRotationScheme("init");
    ASSERT_TRUE(agent().write("a"));
    ASSERT_TRUE(agent().write("b"));
    EXPECT_EQ(banner() + "a\r\nb\r\n", VeltraTest::readFile(path_));
    EXPECT_EQ("<missing>", stored("SkerrowLogCounter"));
}

// The counter comes from the persistent value and advances past names in use:
// a rotation never replaces an earlier rotated file.
TEST_F(LoggerAgentFileTest, RotatedNamesUseTheStoredCounterAndNeverReplaceAFile) {
    struct Case {
        const char* storedCounter;
        int existing; // rotated names from the stored counter on that exist already
        int expected;
        const char* next;
    };
    const Case cases[] = {
        {nullptr, 0, 0, "1"}, {"7", 0, 7, "8"}, {"7", 2, 9, "10"}, {"junk", 0, 0, "1"}};
    for (const Case& c : cases) {
        VeltraTest::TempDir registry;
        VeltraTest::EnvGuard root("VELTRA_REGISTRY_ROOT", registry.path());
        SystemInfo::reset();
        LogSettings::reset();
        LogSettings::setCounterPrefix("Skerrow");
        ASSERT_EQ(0, SystemInfo::setSystemValue("SkerrowLogOpened", "20190304T080000Z"));
        if (c.storedCounter != nullptr) {
            ASSERT_EQ(0, SystemInfo::setSystemValue("SkerrowLogCounter", c.storedCounter));
        }
        const int first = c.storedCounter == nullptr ? 0 : std::atoi(c.storedCounter);
        for (int index = 0; index < c.existing; ++index) {
            dir_.write("x_20190304T080000_" + std::to_string(first + index) + ".log", "keep\r\n");
        }
        dir_.write("x.log", "old\r\n");
        LogSettings::applyRotationScheme("init");
        agent_.reset();
        ASSERT_TRUE(agent().write("line"));
        agent_.reset();
        EXPECT_EQ("old\r\n", VeltraTest::readFile(rotated("20190304T080000", c.expected)))
            << c.expected;
        for (int index = 0; index < c.existing; ++index) {
            EXPECT_EQ("keep\r\n", VeltraTest::readFile(rotated("20190304T080000", first + index)));
        }
        EXPECT_EQ(c.next, stored("SkerrowLogCounter"));
        for (int index = 0; index <= c.expected; ++index) {
            std::remove(rotated("20190304T080000", index).c_str());
        }
        std::remove(path_.c_str());
    }
}

TEST_F(LoggerAgentFileTest, RotatesOncePerPeriod) {
    LogSettings::applyRotationScheme("time");
    LogSettings::setRotationPeriod(Veltra::TimeSpan(3600));
    ASSERT_TRUE(agent().write("a"));
    now_ = START + 100;
    ASSERT_TRUE(agent().write("b"));
    now_ = START + 3600;
    ASSERT_TRUE(agent().write("c"));
    now_ = START + 3700;
    ASSERT_TRUE(agent().write("d"));
    now_ = START + 7200;
    ASSERT_TRUE(agent().write("e"));

    const std::string first = VeltraTest::readFile(rotated(START_COMPACT, 0));
    EXPECT_NE(std::string::npos, first.find("a\r\nb\r\n\r\nRotate condition(s): Time "
                                            "2019-03-05T11:05:03 <= 2019-03-05T11:05:03\r\n"
                                            "Rotation process started...\r\nRenaming file from"));
    EXPECT_NE(std::string::npos, first.find("Reason: Rotating log file.\r\n"));
    const std::string second = VeltraTest::readFile(rotated("20190305T110503", 1));
    EXPECT_NE(std::string::npos, second.find("Log continued from \"x_20190305T100503_0.log\"."
                                             "\r\nc\r\nd\r\n\r\nRotate condition(s): Time"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(path_).find("_1.log\".\r\ne\r\n"));
    EXPECT_EQ("2", stored("SkerrowLogCounter"));
}

TEST_F(LoggerAgentFileTest, RotatesBySize) {
    LogSettings::applyRotationScheme("size");
    agent();
    LogSettings::setRotationSize(1);
    ASSERT_TRUE(agent().write(std::string(1024 * 1024, 'x')));
    ASSERT_TRUE(agent().write("over the limit"));
    ASSERT_TRUE(agent().write("fresh file"));
    const std::string old = VeltraTest::readFile(rotated(START_COMPACT, 0));
    const std::string notes =
        "x\r\n\r\nRotate condition(s): Size 1 >= 1\r\nRotation process started...";
    EXPECT_NE(std::string::npos, old.find(notes));
    EXPECT_EQ(std::string::npos, old.find("over the limit"));
    EXPECT_EQ(banner() + "Log continued from \"x_20190305T100503_0.log\".\r\nover the limit\r\n"
                         "fresh file\r\n",
              VeltraTest::readFile(path_));

    // Without a configured size every line of an existing file rotates it.
    agent_.reset();
    std::remove(path_.c_str());
    agent();
    LogSettings::setRotationSize(0);
    ASSERT_TRUE(agent().write("one"));
    ASSERT_TRUE(agent().write("two"));
    ASSERT_TRUE(agent().write("three"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(rotated(START_COMPACT, 1)).find("one\r\n"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(rotated(START_COMPACT, 2)).find("two\r\n"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(path_).find("three\r\n"));
}

// A rename that fails keeps the old file in use and is not tried on every line.
TEST_F(LoggerAgentFileTest, FailedRenameKeepsTheFileAndDoesNotRepeat) {
    // The rotated name of so long a name is too long for the file system.
    path_ = dir_.file(std::string(236, 'n') + ".log");
    dir_.write(std::string(236, 'n') + ".log", "old\r\n");
    LogSettings::applyRotationScheme("init");
    ASSERT_TRUE(agent().write("a"));
    ASSERT_TRUE(agent().write("b"));
    ASSERT_TRUE(agent().write("c"));
    const std::string content = VeltraTest::readFile(path_);
    EXPECT_EQ(0u, content.find("old\r\n"));
    EXPECT_EQ(1u, count(content, "Log file rotation error. ("));
    EXPECT_NE(std::string::npos, content.find("a\r\nb\r\nc\r\n"));
}

TEST_F(LoggerAgentFileTest, NoticesAFileRotatedByAnotherProcess) {
    ASSERT_TRUE(agent().write("a"));
    const std::string other = dir_.file("other.log");
    ASSERT_EQ(0, std::rename(path_.c_str(), other.c_str()));
    dir_.write("x.log", "foreign\r\n");
    ASSERT_TRUE(agent().write("b"));
    EXPECT_EQ(banner() + "a\r\n", VeltraTest::readFile(other));
    EXPECT_EQ("foreign\r\n" + banner() + "b\r\n", VeltraTest::readFile(path_));
}

TEST_F(LoggerAgentFileTest, MovesToAnotherFile) {
    ASSERT_TRUE(agent().write("a"));
    const std::string moved = dir_.file("y.log");
    agent().setFileName(moved);
    EXPECT_EQ(moved, agent().getFileName());
    ASSERT_TRUE(agent().write("b"));
    const std::string old = VeltraTest::readFile(path_);
    EXPECT_NE(std::string::npos, old.find("a\r\n\r\nClosing log file \"" + path_ +
                                          "\". Time: 2019-03-05T10:05:03. "
                                          "Reason: Log file moved to \"" +
                                          moved + "\".\r\n"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(moved).find("\"" + moved + "\". Time: "));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(moved).find("\r\nb\r\n"));
}

TEST_F(LoggerAgentFileTest, FailsWhenTheFileCannotBeOpened) {
    path_ = dir_.file("missing-dir/x.log");
    EXPECT_FALSE(agent().write("lost"));
    EXPECT_FALSE(VeltraTest::fileExists(path_));
}

} // namespace
