/*
 * Runs LoggerAgentFile against real files in a temporary directory and checks their exact content:
 * the opening banner, the closing note, rotation at start, by time and by size, moving to another
 * name, and refusal of unsuitable files. The fixture supplies a clock, a sleeper, a registry and a
 * run directory, so time moves when a test sets now_ and waits return at once. Settings are
 * process-wide and are reset around each test. Destroying the agent writes the closing note, so
 * tests that check the end of a file reset agent_ first and then read.
 */
#include "shared/library/logger/LoggerAgentFile.h"
#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/NamedLock.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/FilePlain.h"
#include "shared/library/common/SystemInfo.h"
#include "shared/library/logger/LogSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Veltra::LoggerAgentFile;
using Veltra::LogSettings;
using Veltra::SystemInfo;

const long long START = 1551780303; // 2019-03-05T10:05:03Z
// START as it appears in rotated file names; it matches while the zone is +00:00.
const char* const START_COMPACT = "20190305T100503";

// Counts overlapping matches too, since the search goes on one character after each hit: "aa" is
// found twice in "aaa".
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
    // The guards set the environment first; the resets then drop what was read earlier, so the
    // temporary registry and the zone take effect. The prefix "Skerrow" makes the stored values
    // SkerrowLogCounter and SkerrowLogOpened, the names the tests read back.
    LoggerAgentFileTest()
        : registry_("VELTRA_REGISTRY_ROOT", dir_.file("registry")),
          runDir_("VELTRA_RUN_DIR", dir_.file("run")), zone_("VELTRA_TZ", "+00:00"),
          counter_("SkerrowLogCounter"), opened_("SkerrowLogOpened"), path_(dir_.file("x.log")) {
        Veltra::DateTime::resetProcessZone();
        SystemInfo::reset();
        LogSettings::reset();
        LogSettings::setCounterPrefix("Skerrow");
        // The clock reads now_ through this, so it must be taken out again before the fixture is
        // gone.
        previousClock_ = Veltra::DateTime::setClock([this] { return now_; });
        previousSleeper_ = VeltraPlatform::FileSystem::setSleeper([](unsigned) {});
    }
    // The agent goes first: its closing note still needs the test clock and the settings that the
    // next lines put back.
    ~LoggerAgentFileTest() override {
        agent_.reset();
        Veltra::DateTime::setClock(previousClock_);
        VeltraPlatform::FileSystem::setSleeper(previousSleeper_);
        LogSettings::reset();
        SystemInfo::reset();
        Veltra::DateTime::resetProcessZone();
    }

    // Creates the agent on first use, so a test can change path_, plant files or set values
    // beforehand. After agent_.reset() the next call builds a new agent, which stands for a new
    // run of the program.
    LoggerAgentFile& agent() {
        if (!agent_) {
            agent_ = std::make_unique<LoggerAgentFile>(path_);
        }
        return *agent_;
    }

    // A failed lookup gives a visible text instead of an empty one, so a value that was never
    // stored differs from one stored empty.
    static std::string stored(const std::string& name) {
        std::string value;
        return SystemInfo::getSystemValue(name, value) == 0 ? value : std::string("<missing>");
    }

    // For counter 0 and the start time the name is x_20190305T100503_0.log: the stamp and counter
    // go between the base name and the extension.
    std::string rotated(const char* stamp, int counter) const {
        return dir_.file(std::string("x_") + stamp + "_" + std::to_string(counter) + ".log");
    }

    // Takes the time from the test clock at the moment of the call, so now_ must equal the opening
    // time of the file when a test compares with it.
    std::string banner() const {
        return std::string("\r\nVeltra ") + LoggerAgentFile::SUITE_VERSION +
               "\r\nOpened log file \"" + path_ + "\". Time: " + Veltra::DateTime().toString() +
               " +00:00\r\n";
    }

    // Must stay the first member: the guards and path_ below are initialised from it, and members
    // are initialised in order of declaration.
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
    // The second line comes later, which shows that the stored time is that of the opening and not
    // of the last write.
    now_ += 5;
    ASSERT_TRUE(agent().write("second"));
    // Set back because banner() prints the current test time, and the closing note below is
    // expected at START too.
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
    // Stands for the time an earlier run opened the file. The rotated name takes this stamp, not
    // the current time.
    ASSERT_EQ(0, SystemInfo::setSystemValue("SkerrowLogOpened", "20190304T080000Z"));
    LogSettings::applyRotationScheme("init");
    ASSERT_TRUE(agent().write("new line"));
    // Rotation at start happens once, so this line joins the new file.
    ASSERT_TRUE(agent().write("more"));
    EXPECT_EQ("old line\r\n", VeltraTest::readFile(rotated("20190304T080000", 0)));
    EXPECT_EQ(banner() + "Log continued from \"x_20190304T080000_0.log\".\r\nnew line\r\nmore\r\n",
              VeltraTest::readFile(path_));
    // The rotated file used 0, and the next free counter is stored.
    EXPECT_EQ("1", stored("SkerrowLogCounter"));
    EXPECT_EQ("20190305T100503Z", stored("SkerrowLogOpened"));
}

TEST_F(LoggerAgentFileTest, DoesNotRotateAtStartWithoutAFile) {
    LogSettings::applyRotationScheme("init");
    ASSERT_TRUE(agent().write("a"));
    // The file exists by now, but the chance to rotate at start was used up by the first line, so
    // nothing is renamed and no counter is stored.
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
    // Third case: the stored counter is 7, names 7 and 8 are taken, so the file becomes 9 and 10
    // is stored. A missing or unreadable counter starts at 0.
    const Case cases[] = {
        {nullptr, 0, 0, "1"}, {"7", 0, 7, "8"}, {"7", 2, 9, "10"}, {"junk", 0, 0, "1"}};
    for (const Case& c : cases) {
        // Each case gets an empty registry; otherwise the counter stored by the case before would
        // be used. SystemInfo must be reset after the switch to look there.
        VeltraTest::TempDir registry;
        VeltraTest::EnvGuard root("VELTRA_REGISTRY_ROOT", registry.path());
        SystemInfo::reset();
        LogSettings::reset();
        LogSettings::setCounterPrefix("Skerrow");
        ASSERT_EQ(0, SystemInfo::setSystemValue("SkerrowLogOpened", "20190304T080000Z"));
        if (c.storedCounter != nullptr) {
            ASSERT_EQ(0, SystemInfo::setSystemValue("SkerrowLogCounter", c.storedCounter));
        }
        // atoi gives 0 for "junk", the same start the agent is expected to use.
        const int first = c.storedCounter == nullptr ? 0 : std::atoi(c.storedCounter);
        for (int index = 0; index < c.existing; ++index) {
            dir_.write("x_20190304T080000_" + std::to_string(first + index) + ".log", "keep\r\n");
        }
        dir_.write("x.log", "old\r\n");
        LogSettings::applyRotationScheme("init");
        agent_.reset();
        ASSERT_TRUE(agent().write("line"));
        // Closes the file before it is checked and removed, and lets the next case begin with a
        // new agent.
        agent_.reset();
        EXPECT_EQ("old\r\n", VeltraTest::readFile(rotated("20190304T080000", c.expected)))
            << c.expected;
        for (int index = 0; index < c.existing; ++index) {
            EXPECT_EQ("keep\r\n", VeltraTest::readFile(rotated("20190304T080000", first + index)));
        }
        EXPECT_EQ(c.next, stored("SkerrowLogCounter"));
        // Clears the kept files and the rotated one, so the next case finds the names it expects
        // to be free. Removing a name that does not exist is harmless.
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
    // Exactly one period after the opening already counts as due. The new file opens now, so the
    // next rotation is due at START + 7200 and the line at START + 3700 stays in it.
    now_ = START + 3600;
    ASSERT_TRUE(agent().write("c"));
    now_ = START + 3700;
    ASSERT_TRUE(agent().write("d"));
    now_ = START + 7200;
    ASSERT_TRUE(agent().write("e"));

    const std::string first = VeltraTest::readFile(rotated(START_COMPACT, 0));
    // The note about the rotation is written to the old file before it is renamed, while the line
    // that set it off goes to the new one.
    EXPECT_NE(std::string::npos, first.find("a\r\nb\r\n\r\nRotate condition(s): Time "
                                            "2019-03-05T11:05:03 <= 2019-03-05T11:05:03\r\n"
                                            "Rotation process started...\r\nRenaming file from"));
    EXPECT_NE(std::string::npos, first.find("Reason: Rotating log file.\r\n"));
    // The stamp is the opening time of the second file, an hour after the first, and the counter
    // goes on from 0 to 1.
    const std::string second = VeltraTest::readFile(rotated("20190305T110503", 1));
    EXPECT_NE(std::string::npos, second.find("Log continued from \"x_20190305T100503_0.log\"."
                                             "\r\nc\r\nd\r\n\r\nRotate condition(s): Time"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(path_).find("_1.log\".\r\ne\r\n"));
    EXPECT_EQ("2", stored("SkerrowLogCounter"));
}

// A period configured while the file is open counts from the file's start; it
// does not rotate the file on the next line.
TEST_F(LoggerAgentFileTest, PeriodSetWhileOpenCountsFromTheFileStart) {
    LogSettings::applyRotationScheme("time");
    ASSERT_TRUE(agent().write("before"));
    LogSettings::setRotationPeriod(Veltra::TimeSpan(3600));
    now_ = START + 10;
    ASSERT_TRUE(agent().write("configured"));
    now_ = START + 3599;
    ASSERT_TRUE(agent().write("still the first file"));
    EXPECT_FALSE(VeltraTest::fileExists(rotated(START_COMPACT, 0)));
    // A period counted from the line at START + 10 would end at START + 3610 and leave this line
    // in the first file.
    now_ = START + 3600;
    ASSERT_TRUE(agent().write("second file"));
    const std::string first = VeltraTest::readFile(rotated(START_COMPACT, 0));
    EXPECT_NE(std::string::npos, first.find("before\r\nconfigured\r\nstill the first file\r\n"
                                            "\r\nRotate condition(s): Time "));
}

TEST_F(LoggerAgentFileTest, RotatesBySize) {
    LogSettings::applyRotationScheme("size");
    agent();
    LogSettings::setRotationSize(1);
    // The size is checked before a line is written. This line therefore goes into the first file
    // and takes it over 1 MiB, and the next line finds the limit reached and starts a new file.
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

    // A limit of 0 MiB rotates an existing file at every line (the configuration
    // never sets one: it keeps the default instead).
    agent_.reset();
    std::remove(path_.c_str());
    agent();
    LogSettings::setRotationSize(0);
    // No file exists yet, so "one" rotates nothing. "two" then moves the file with "one" to
    // counter 1, since 0 was used above, and "three" moves the file with "two" to counter 2. The
    // stamp stays the same because the clock stands still.
    ASSERT_TRUE(agent().write("one"));
    ASSERT_TRUE(agent().write("two"));
    ASSERT_TRUE(agent().write("three"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(rotated(START_COMPACT, 1)).find("one\r\n"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(rotated(START_COMPACT, 2)).find("two\r\n"));
    EXPECT_NE(std::string::npos, VeltraTest::readFile(path_).find("three\r\n"));
}

// A rename that fails keeps the old file in use and is tried again only when
// its condition holds anew: init never, time one period later, size after
// more growth.
TEST_F(LoggerAgentFileTest, FailedRenameKeepsTheFileAndDoesNotRepeat) {
    struct Step {
        long long at;      // seconds after START
        std::size_t bytes; // length of the line written then
    };
    struct Case {
        const char* scheme;
        std::vector<Step> steps;
        std::size_t errors;
    };
    const std::size_t mebibyte = 1024 * 1024;
    // With "time" the rename fails at 3600 and again at 7200, while 3700 and 7100 lie within the
    // period after the first failure. With "size" it fails at step 1; a further quarter of a MiB
    // is not enough for a second try, but the whole MiB of step 4 is, so step 5 fails again.
    const Case cases[] = {
        {"init", {{0, 1}, {1, 1}, {2, 1}}, 1},
        {"time", {{0, 1}, {3600, 1}, {3700, 1}, {7100, 1}, {7200, 1}, {7300, 1}}, 2},
        {"size", {{0, mebibyte}, {1, 1}, {2, mebibyte / 4}, {3, 1}, {4, mebibyte}, {5, 1}}, 2},
    };
    // The rotated name of so long a name is too long for the file system.
    const std::string name = std::string(236, 'n') + ".log";
    path_ = dir_.file(name);
    for (const Case& c : cases) {
        agent_.reset();
        LogSettings::reset();
        LogSettings::setCounterPrefix("Skerrow");
        dir_.write(name, "old\r\n");
        LogSettings::applyRotationScheme(c.scheme);
        LogSettings::setRotationPeriod(Veltra::TimeSpan(3600));
        agent();
        LogSettings::setRotationSize(1);
        for (const Step& step : c.steps) {
            now_ = START + step.at;
            // A failed rotation does not cost the line: write still reports success.
            ASSERT_TRUE(agent().write(std::string(step.bytes, 'x'))) << c.scheme << step.at;
        }
        agent_.reset();
        now_ = START;
        const std::string content = VeltraTest::readFile(path_);
        // The old content at the very start shows that the same file was kept and added to.
        EXPECT_EQ(0u, content.find("old\r\n")) << c.scheme;
        EXPECT_EQ(c.errors, count(content, "Log file rotation error. (")) << c.scheme;
    }
}

// What the agent answered to the lines logged from inside it; inside stops a
// line logged from inside from logging again, even through another file.
struct Reentry {
    std::vector<bool> results;
    bool inside = false;
};

// A file whose every write logs through its own agent, as a library call on
// the agent's write path could.
class ReenteringFile : public Veltra::FilePlain {
public:
    ReenteringFile(const std::string& name, LoggerAgentFile& agent, Reentry& reentry)
        : FilePlain(name), agent_(agent), reentry_(reentry) {}

    using FilePlain::write;
    // The flag is raised before the call into the agent and lowered after it, so a line that did
    // get through would not start an endless chain. The text the agent wanted to write follows in
    // either case.
    bool write(const std::string& text) override {
        if (!reentry_.inside) {
            reentry_.inside = true;
            reentry_.results.push_back(agent_.write("from inside"));
            reentry_.inside = false;
        }
        return FilePlain::write(text);
    }

private:
    LoggerAgentFile& agent_;
    Reentry& reentry_;
};

// Replaces the factory method, so files the agent creates through it log back into this same
// agent. By the rules of C++ the override is not reached from the base constructor or destructor,
// but a file created earlier keeps its behaviour while the base destructor closes it.
class ReenteringAgent : public LoggerAgentFile {
public:
    ReenteringAgent(const std::string& name, Reentry& reentry)
        : LoggerAgentFile(name), reentry_(reentry) {}

protected:
    Veltra::SmartPointer<Veltra::FileBase> createFile(const std::string& fileName) override {
        return Veltra::SmartPointer<Veltra::FileBase>(
            new ReenteringFile(fileName, *this, reentry_));
    }

private:
    Reentry& reentry_;
};

// Opening, rotating, moving and closing all write from inside the agent: a log
// call made there is refused at once instead of waiting for the agent itself.
TEST_F(LoggerAgentFileTest, RefusesLinesLoggedFromInsideItsOwnWork) {
    LogSettings::applyRotationScheme("size");
    Reentry reentry;
    const std::string moved = dir_.file("y.log");
    {
        // Lives in its own block so that the closing note is written, and its nested log call
        // answered, before the results are read.
        ReenteringAgent agent(path_, reentry);
        EXPECT_TRUE(agent.write("first line"));
        // Without a size limit the next line rotates the file.
        LogSettings::setRotationSize(0);
        EXPECT_TRUE(agent.write("second line"));
        // A limit well above the file size stops further rotation, so "second line" remains at
        // path_ and the move is tested alone.
        LogSettings::setRotationSize(10);
        agent.setFileName(moved);
        EXPECT_TRUE(agent.write("after the move"));
    }
    // Without this check the next comparison would also hold if no nested call had been made at
    // all.
    ASSERT_FALSE(reentry.results.empty());
    EXPECT_EQ(std::vector<bool>(reentry.results.size(), false), reentry.results);
    const std::pair<std::string, const char*> files[] = {
        {rotated(START_COMPACT, 0), "first line\r\n\r\nRotate condition(s): Size 0 >= 0\r\n"
                                    "Rotation process started...\r\nRenaming file from"},
        {path_, "second line\r\n\r\nClosing log file"},
        {moved, "after the move\r\n\r\nClosing log file"},
    };
    for (const auto& file : files) {
        const std::string content = VeltraTest::readFile(file.first);
        EXPECT_NE(std::string::npos, content.find(file.second)) << file.first;
        EXPECT_EQ(std::string::npos, content.find("from inside")) << file.first;
    }
}

// The opening time is stored in UTC and read back to the second whatever the
// zone, so a later run names the rotated file by the local time it was opened.
TEST_F(LoggerAgentFileTest, ReadsTheStoredOpeningTimeBackInAnyZone) {
    const char* const zones[] = {"+00:00", "+02:00", "-05:30"};
    int counter = 0;
    for (const char* zone : zones) {
        VeltraTest::EnvGuard tz("VELTRA_TZ", zone);
        Veltra::DateTime::resetProcessZone();
        // No file is at path_ at this point, so the first run opens one without rotating and
        // stores its opening time.
        LogSettings::applyRotationScheme("init");
        now_ = START;
        ASSERT_TRUE(agent().write("first run"));
        agent_.reset();
        EXPECT_EQ("20190305T100503Z", stored("SkerrowLogOpened")) << zone;
        // One day, one hour, two minutes and three seconds later, so a name built from the current
        // time would differ in date and time.
        now_ = START + 86400 + 3723;
        // The first run used up the rotation at start; this makes it due again for the second
        // agent.
        LogSettings::setInitRotationPending(true);
        ASSERT_TRUE(agent().write("second run"));
        agent_.reset();
        Veltra::DateTime opened;
        opened.setSeconds(static_cast<int>(START));
        // The same instant in the local zone: 20190305T120503 for +02:00 and 20190305T043503 for
        // -05:30.
        const std::string stamp = opened.toString(true, false);
        EXPECT_NE(std::string::npos,
                  VeltraTest::readFile(rotated(stamp.c_str(), counter)).find("first run\r\n"))
            << zone << " " << stamp;
        // The next zone must begin without a file, or its first run would have something to
        // rotate. The registry is kept, which is why the expected counter grows by one per zone.
        ASSERT_EQ(0, std::remove(path_.c_str()));
        ++counter;
    }
    now_ = START;
}

TEST_F(LoggerAgentFileTest, NoticesAFileRotatedByAnotherProcess) {
    ASSERT_TRUE(agent().write("a"));
    const std::string other = dir_.file("other.log");
    // An open file follows a rename, so without a check of the path the agent would go on writing
    // to other.log.
    ASSERT_EQ(0, std::rename(path_.c_str(), other.c_str()));
    dir_.write("x.log", "foreign\r\n");
    ASSERT_TRUE(agent().write("b"));
    EXPECT_EQ(banner() + "a\r\n", VeltraTest::readFile(other));
    // The foreign file is continued, not replaced: its content stays in front and the agent adds
    // its own banner before the line.
    EXPECT_EQ("foreign\r\n" + banner() + "b\r\n", VeltraTest::readFile(path_));
}

TEST_F(LoggerAgentFileTest, MovesToAnotherFile) {
    ASSERT_TRUE(agent().write("a"));
    const std::string moved = dir_.file("y.log");
    // The old file gets a closing note that names the new one, and the new file begins with a
    // banner of its own.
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
    // The agent does not create the missing directory.
    EXPECT_FALSE(VeltraTest::fileExists(path_));
}

// In a directory that others may write, nothing planted at the log file's name
// is written through, waited on or changed: the line is not written, as for a
// file that cannot be opened, and the agent goes on.
TEST_F(LoggerAgentFileTest, APlantedLogFileIsNeverWrittenThrough) {
    // plant prepares what lies at the log file's name, and written is the answer expected from the
    // agent. Rows that give a file away need root, because changing an owner does.
    struct Row {
        const char* what;
        std::function<void(const std::string& log, const std::string& victim)> plant;
        bool written;
        bool needsRoot;
    };
    // The first row shows that an existing file is not refused as such. The hard link is also a
    // regular file of the same owner, so its second name must be what gives it away.
    const Row rows[] = {
        {"own file", [](const std::string& log, const std::string&) { VeltraTest::touch(log); }, true, false},
        {"symbolic link to a file of root",
         [](const std::string& log, const std::string& victim) {
             ::symlink(victim.c_str(), log.c_str());
         },
         false, false},
        {"hard link to a file of root",
         [](const std::string& log, const std::string& victim) {
             ::link(victim.c_str(), log.c_str());
         },
         false, false},
        {"FIFO", [](const std::string& log, const std::string&) { ::mkfifo(log.c_str(), 0666); },
         false, false},
        {"file of another user",
         [](const std::string& log, const std::string&) {
             VeltraTest::touch(log);
             VeltraTest::giveToNobody(log);
         },
         false, true},
    };
    const std::string open = dir_.file("open");
    ASSERT_EQ(0, ::mkdir(open.c_str(), 0700));
    // Set with chmod because the umask may take bits away from the mode given to mkdir. The result
    // is a directory like /tmp: open to everyone, with the sticky bit.
    ASSERT_EQ(0, ::chmod(open.c_str(), 01777));
    const std::string victim = dir_.write("victim", "root's own bytes\n");
    ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        // A new name for each row, so nothing planted earlier is in the way.
        path_ = open + "/planted" + std::to_string(++number) + ".log";
        row.plant(path_, victim);
        // Runs in a child because opening a FIFO without a reader can block for good. The agent is
        // created there too, so agent_ stays empty here and the next row gets an agent for its own
        // path.
        EXPECT_TRUE(VeltraTest::finishesInChild([&] { return agent().write("line") == row.written; }));
        EXPECT_EQ("root's own bytes\n", VeltraTest::readFile(victim));
        // Content and mode are both compared, since opening the file could also have changed its
        // permissions.
        EXPECT_EQ(0600u, VeltraTest::modeOf(victim));
        if (row.written) {
            EXPECT_NE(std::string::npos, VeltraTest::readFile(path_).find("line\r\n"));
        }
    }
}

// Without a usable run directory, or with a rotation lock that another user
// owns, every line is written at once without the lock and rotation waits; a
// lock that another holder has is waited for as usual.
TEST_F(LoggerAgentFileTest, ALockThatCannotBeKeptCostsNoWaitAndPostponesRotation) {
    // sleeps is the number of waits for both lines together, and rotated tells whether the old
    // content has left the log file.
    struct Row {
        const char* what;
        std::function<void(const std::string& runDir)> plant;
        std::size_t sleeps;
        bool rotated;
        bool needsRoot;
    };
    // Builds the path where the agent looks for the rotation lock: the lock carries the log file's
    // name and lies in locks under the run directory.
    const auto lockFile = [](const std::string& runDir) {
        ::mkdir(runDir.c_str(), 0700);
        ::mkdir((runDir + "/locks").c_str(), 0700);
        return runDir + "/locks/x.log";
    };
    // Declared outside the rows because the lock must stay held after plant returns, until both
    // lines are written.
    std::unique_ptr<VeltraPlatform::NamedLock> holder;
    const Row rows[] = {
        {"usable run directory", [](const std::string&) {}, 0, true, false},
        {"run directory writable by others",
         [](const std::string& runDir) {
             ::mkdir(runDir.c_str(), 0700);
             ::chmod(runDir.c_str(), 0777);
         },
         0, false, false},
        {"run directory that is a symbolic link",
         [this](const std::string& runDir) {
             ::symlink(dir_.path().c_str(), runDir.c_str());
         },
         0, false, false},
        {"rotation lock file of another user",
         [&](const std::string& runDir) {
             const std::string lock = lockFile(runDir);
             VeltraTest::touch(lock);
             VeltraTest::giveToNobody(lock);
         },
         0, false, true},
        {"rotation lock held by another holder",
         [&](const std::string&) {
             // Created inside plant, when the run directory of this row is already set, so that it
             // takes the same lock as the agent. Each of the two lines then waits 49 times, as the
             // rotation is still pending at the second one.
             holder = std::make_unique<VeltraPlatform::NamedLock>("x.log");
             holder->tryAcquire();
         },
         2 * 49, false, false},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        const std::string runDir = dir_.file("run" + std::to_string(++number));
        VeltraTest::EnvGuard useRunDir("VELTRA_RUN_DIR", runDir);
        row.plant(runDir);
        dir_.write("x.log", "old line\r\n");
        LogSettings::applyRotationScheme("init");
        // Makes the rotation due again for this row, whatever the row before has used up.
        LogSettings::setInitRotationPending(true);
        std::vector<unsigned> sleeps;
        // Counts the waits instead of waiting.
        VeltraPlatform::FileSystem::setSleeper([&](unsigned ms) { sleeps.push_back(ms); });
        EXPECT_TRUE(agent().write("new line"));
        EXPECT_TRUE(agent().write("next line"));
        agent_.reset();
        // The sleeper above refers to the local vector, so it must be replaced before that goes
        // out of scope. The agent is closed first, so waits during closing would be counted too.
        VeltraPlatform::FileSystem::setSleeper([](unsigned) {});
        // Frees the lock for the rows and tests that follow.
        holder.reset();
        EXPECT_EQ(row.sleeps, sleeps.size());
        const std::string content = VeltraTest::readFile(path_);
        EXPECT_EQ(row.rotated, content.find("old line") == std::string::npos) << content;
        // The lines follow each other directly, so both were written and nothing came between
        // them.
        EXPECT_NE(std::string::npos, content.find("new line\r\nnext line\r\n"));
        std::remove(path_.c_str());
    }
}

} // namespace
