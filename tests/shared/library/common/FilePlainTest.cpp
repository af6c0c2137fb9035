/*
 * Drives FilePlain against real files in a temporary directory and checks error codes, contents
 * and the directory listing after each way of ending. A write normally goes to a companion,
 * data.txt.tmp, under a lock file, data.txt.lock, and reaches the target when close moves the
 * companion over it; abort and destruction drop both. The fixture puts now_ in place of the clock,
 * so a lock expires when a test advances that number. Waits land in sleeps_, or in a sleeper with
 * which a test changes the disk between two moves. Competing writers are second objects,
 * hand-written lock files or forked children.
 */
#include "shared/library/common/FilePlain.h"
#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/FileException.h"
#include "shared/library/common/FileOps.h"
#include "shared/library/common/LockFile.h"
#include "shared/library/common/SmartPointer.h"
#include "tests/shared/library/common/ForeignLock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Veltra::DateTime;
using Veltra::FileBase;
using Veltra::FileException;
using Veltra::FilePlain;
using Veltra::TimeSpan;
using VeltraPlatform::FileSystem;

namespace {

// The fake present. Expiries are given as offsets from it, so START + 101 is one second past a
// lock that ends at START + 100.
const long long START = 1700000000;
const unsigned short READ = FileBase::ACCESS_READ;
const unsigned short WRITE = FileBase::ACCESS_WRITE;

// The code of the FileException that action throws; -1 when it throws none.
int codeOf(const std::function<void()>& action, std::string* detail = nullptr) {
    // Only a FileException turns into a code; an exception of another type passes through to the
    // test. detail keeps its old value when nothing is thrown.
    try {
        action();
    } catch (const FileException& error) {
        if (detail != nullptr) {
            *detail = error.getDetail();
        }
        return error.getCode();
    }
    return -1;
}

class FilePlainTest : public VeltraTest::SleepRecordingTest {
protected:
    void SetUp() override {
        // zone_ is constructed before SetUp runs, so this reset lets DateTime take up the zone set
        // there and not one kept from an earlier test.
        DateTime::resetProcessZone();
        DateTime::setClock([this] { return now_; });
        SleepRecordingTest::SetUp();
        name_ = dir_.file("data.txt");
    }
    // The clock lambda holds a pointer to this fixture, so an empty Clock has to replace it before
    // the object is destroyed.
    void TearDown() override {
        SleepRecordingTest::TearDown();
        DateTime::setClock(DateTime::Clock());
        DateTime::resetProcessZone();
    }

    // Names keep the order in which listDirectory gives them, and the tests compare them with
    // ordered vectors. As the whole directory is compared, a leftover file under an unexpected
    // name fails a test too.
    std::vector<std::string> entries() {
        std::vector<FileSystem::Entry> found;
        FileSystem::listDirectory(dir_.path(), found);
        std::vector<std::string> names;
        for (const auto& entry : found) {
            names.push_back(entry.name);
        }
        return names;
    }

    void writeForeignLock(long long expiry) {
        dir_.write("data.txt.lock", ForeignLock::text(START, expiry));
    }

    VeltraTest::EnvGuard zone_{"VELTRA_TZ", "+00:00"};
    std::string name_;
    // The clock lambda reads this at each call, so an assignment moves time at once, also for
    // writers that are already open.
    long long now_ = START;
};

TEST_F(FilePlainTest, ReadsAWholeFileAndLineByLine) {
    dir_.write("data.txt", "one\r\ntwo\nthree");
    FilePlain file(name_);
    EXPECT_TRUE(file.isClosed());
    // The size is available while the file is closed: "one" with CR LF is 5, "two" with LF is 4
    // and "three" is 5, 14 in all.
    EXPECT_EQ(14, file.getSize());
    file.open(READ);
    std::string text;
    EXPECT_EQ(14, file.read(text, file.getSize()));
    EXPECT_EQ("one\r\ntwo\nthree", text);
    // Taking exactly the 14 bytes already reports the end, without a further read that fails. The
    // line loop below depends on this, because readLine at the end throws FL_EOF.
    EXPECT_TRUE(file.isEof());
    char byte;
    EXPECT_EQ(FileException::FL_EOF, codeOf([&] { file.read(&byte, 1); }));

    // The seek must clear the end state as well as move back, or the loop would not run once.
    file.seek(0, FileBase::SEEK_FROM_START);
    std::vector<std::string> lines;
    std::string line;
    while (!file.isEof()) {
        file.readLine(line);
        lines.push_back(line);
    }
    // readLine drops CR LF as well as LF, and the last line counts although no line feed ends it.
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), lines);
    EXPECT_EQ(FileException::FL_EOF, codeOf([&] { file.readLine(line); }));
    file.close();
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries()) << "a reader makes no lock";
}

TEST_F(FilePlainTest, IllegalOpens) {
    dir_.write("data.txt", "x");
    struct Case {
        unsigned short access;
        int code;
    };
    // Three rules are covered: truncate, create and append each need write access; truncate and
    // append exclude one another; and an open needs read or write, so ACCESS_NOLOCK alone and 0
    // are refused.
    const Case cases[] = {
        {READ | FileBase::ACCESS_TRUNCATE, FileException::FL_ACCESS_COMB},
        {READ | FileBase::ACCESS_CREATE, FileException::FL_ACCESS_COMB},
        {READ | FileBase::ACCESS_APPEND, FileException::FL_ACCESS_COMB},
        {WRITE | FileBase::ACCESS_TRUNCATE | FileBase::ACCESS_APPEND,
         FileException::FL_ACCESS_COMB},
        {FileBase::ACCESS_NOLOCK, FileException::FL_ACCESS_COMB},
        {0, FileException::FL_ACCESS_COMB},
    };
    for (const Case& c : cases) {
        FilePlain file(name_);
        EXPECT_EQ(c.code, codeOf([&] { file.open(c.access); })) << c.access;
        EXPECT_TRUE(file.isClosed());
    }
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries()) << "nothing left behind";

    FilePlain missing(dir_.file("missing.txt"));
    std::string detail;
    EXPECT_EQ(FileException::FL_EXISTS_NOT, codeOf([&] { missing.open(READ); }, &detail));
    // A missing file gets a worded detail, whereas the directory below gets the errno value after
    // a #.
    EXPECT_EQ(dir_.file("missing.txt") + "-->File does not exist.", detail);

    FilePlain directory(dir_.path());
    EXPECT_EQ(FileException::FL_CANNOT_OPEN, codeOf([&] { directory.open(READ); }, &detail));
    EXPECT_EQ(dir_.path() + " (#" + std::to_string(EISDIR) + ")", detail);

    FilePlain twice(name_);
    twice.open(READ);
    EXPECT_EQ(FileException::FL_IS_OPEN, codeOf([&] { twice.open(READ); }));
}

TEST_F(FilePlainTest, OperationsNeedTheRightState) {
    dir_.write("data.txt", "x\n");
    FilePlain file(name_);
    std::string line;
    struct Case {
        const char* title;
        std::function<void()> action;
    };
    // The lambdas hold file by reference and must run before the open below, while it is still
    // closed.
    const std::vector<Case> onClosed = {
        {"read", [&] { file.read(line, 1); }}, {"readLine", [&] { file.readLine(line); }},
        {"write", [&] { file.write("x"); }},   {"writeLine", [&] { file.writeLine("x"); }},
        {"flush", [&] { file.flush(); }},      {"seek", [&] { file.seek(0, 0); }},
    };
    for (const Case& c : onClosed) {
        EXPECT_EQ(FileException::FL_IS_CLOSED, codeOf(c.action)) << c.title;
    }
    file.open(READ);
    EXPECT_EQ(FileException::FL_CANNOT_WRITE, codeOf([&] { file.write("x"); }));
    EXPECT_EQ(FileException::FL_CANNOT_WRITE, codeOf([&] { file.flush(); }));
    // The offset 0 is valid; it is the origin 7 that seek refuses, with a code of its own.
    EXPECT_EQ(FileException::FL_POSITION, codeOf([&] { file.seek(0, 7); }));
    // A second close, and below a second abort, must not throw, so cleanup code can call them
    // without asking for the state first.
    file.close();
    file.close();

    file.open(WRITE);
    EXPECT_EQ(FileException::FL_CANNOT_READ, codeOf([&] { file.readLine(line); }));
    file.abort();
    file.abort();
}

TEST_F(FilePlainTest, CommitAbortAndDestroyForExistingAndNewFiles) {
    // DESTROY means leaving the scope with neither close nor abort. It has to end like ABORT, so
    // that an exception unwinding past a writer does not commit half a file.
    enum Ending { COMMIT, ABORT, DESTROY };
    struct Case {
        const char* title;
        bool existing;
        Ending ending;
        bool fileAfter;
        const char* contentAfter;
    };
    const Case cases[] = {
        {"existing, commit", true, COMMIT, true, "new\n"},
        {"existing, abort", true, ABORT, true, "old\n"},
        {"existing, destroy", true, DESTROY, true, "old\n"},
        {"new, commit", false, COMMIT, true, "new\n"},
        {"new, abort", false, ABORT, false, ""},
        {"new, destroy", false, DESTROY, false, ""},
    };
    for (const Case& c : cases) {
        ::unlink(name_.c_str());
        if (c.existing) {
            dir_.write("data.txt", "old\n");
        }
        {
            // Held as a FileBase, so in the DESTROY case the cleanup of FilePlain has to run
            // through the base class pointer when the block ends.
            Veltra::SmartPointer<FileBase> file(new FilePlain(name_));
            file->open(WRITE);
            EXPECT_TRUE(VeltraTest::fileExists(name_ + ".tmp")) << c.title;
            std::string lock = VeltraTest::readFile(name_ + ".lock");
            // The last 10 characters are the 8 of "original" and the line feeds on both sides. The
            // word is the same for a new file as for an existing one.
            EXPECT_EQ("\noriginal\n", lock.substr(lock.size() - 10)) << c.title;
            // Opening must not create a new target; until the commit the work exists only in the
            // companion.
            EXPECT_EQ(c.existing, VeltraTest::fileExists(name_)) << c.title;
            file->writeLine("new");
            if (c.ending == COMMIT) {
                file->close();
            } else if (c.ending == ABORT) {
                file->abort();
            }
            // This runs inside the block, so in the DESTROY case the writer is still open and the
            // old text must still be there.
            if (c.existing) {
                EXPECT_EQ(c.ending == COMMIT ? "new\n" : "old\n", VeltraTest::readFile(name_))
                    << c.title << ": the target changes only at the commit";
            }
        }
        std::vector<std::string> expected;
        if (c.fileAfter) {
            expected.push_back("data.txt");
            EXPECT_EQ(c.contentAfter, VeltraTest::readFile(name_)) << c.title;
        }
        EXPECT_EQ(expected, entries()) << c.title << ": no lock, companion or temporary left";
    }
}

TEST_F(FilePlainTest, AppendAndUpdateWorkOnACopy) {
    dir_.write("data.txt", "old\n");
    FilePlain file(name_);
    // Append first copies the old content into the companion. The new line is added there, and the
    // target keeps its 4 bytes until close.
    file.open(WRITE | FileBase::ACCESS_APPEND);
    file.writeLine("new");
    EXPECT_EQ("old\n", VeltraTest::readFile(name_));
    file.close();
    EXPECT_EQ("old\nnew\n", VeltraTest::readFile(name_));

    file.open(READ | WRITE);
    std::string line;
    // Reading "old\n" leaves the position at 4, so NEW replaces bytes 4 to 6 and the line feed at
    // 7 survives. Read-ahead in the stream must not shift the place of the write.
    file.readLine(line);
    EXPECT_EQ("old", line);
    file.write("NEW");
    file.close();
    EXPECT_EQ("old\nNEW\n", VeltraTest::readFile(name_));

    // Only the companion is emptied: the reader is at its end at once, while the target still has
    // its 8 bytes until close.
    file.open(READ | WRITE | FileBase::ACCESS_TRUNCATE);
    EXPECT_TRUE(file.isEof());
    file.write("t");
    file.close();
    EXPECT_EQ("t", VeltraTest::readFile(name_));
}

TEST_F(FilePlainTest, WriteInPlaceWithoutLockOrCompanion) {
    // ACCESS_UNSAFE writes to the target itself instead of a companion, and ACCESS_NOLOCK leaves
    // out the lock file, so a single directory entry remains.
    const unsigned short inPlace = WRITE | FileBase::ACCESS_UNSAFE | FileBase::ACCESS_NOLOCK;
    FilePlain file(name_);
    file.open(inPlace);
    file.write("direct");
    file.flush();
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries());
    EXPECT_EQ("direct", VeltraTest::readFile(name_));
    file.close();

    file.open(WRITE | FileBase::ACCESS_UNSAFE);
    EXPECT_EQ((std::vector<std::string>{"data.txt", "data.txt.lock"}), entries());
    // The last line is "missing" although data.txt exists, so this word does not tell whether the
    // target is there. The 9 characters are the 7 of the word and two line feeds.
    EXPECT_EQ("\nmissing\n", VeltraTest::readFile(name_ + ".lock")
                                 .substr(VeltraTest::readFile(name_ + ".lock").size() - 9));
    file.abort();
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries()) << "an existing file stays";

    struct Case {
        unsigned short access;
        bool kept;
    };
    // Both passes end by destruction without a close. The locked writer takes its new file away;
    // without a lock nothing shows that no other process is using the file, so it stays.
    for (const Case& c : {Case{WRITE | FileBase::ACCESS_UNSAFE, false}, Case{inPlace, true}}) {
        ::unlink(dir_.file("fresh.txt").c_str());
        {
            FilePlain fresh(dir_.file("fresh.txt"));
            fresh.open(c.access);
            fresh.write("x");
        }
        EXPECT_EQ(c.kept, VeltraTest::fileExists(dir_.file("fresh.txt")))
            << "a new file written in place is removed only by the writer that locked it";
    }
}

TEST_F(FilePlainTest, ForeignLocksLiveAndStale) {
    dir_.write("data.txt", "old\n");
    writeForeignLock(START + 100);
    FilePlain file(name_);
    EXPECT_EQ(FileException::FL_IS_LOCKED, codeOf([&] { file.open(WRITE); }));
    EXPECT_EQ((std::vector<std::string>{"data.txt", "data.txt.lock"}), entries());
    // The 10 characters from offset 40 are the third line, the token with its line feed: the
    // failed open left the foreign lock as it was.
    EXPECT_EQ("foreign-1\n", VeltraTest::readFile(name_ + ".lock").substr(40, 10));

    // One second past the expiry. The open now breaks the foreign lock and takes its own, which
    // close removes.
    now_ = START + 101;
    file.open(WRITE);
    file.writeLine("mine");
    file.close();
    EXPECT_EQ("mine\n", VeltraTest::readFile(name_));
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries());
}

TEST_F(FilePlainTest, SecondWriterWaitsForTheFirstOrItsExpiry) {
    dir_.write("data.txt", "old\n");
    FilePlain first(name_);
    FilePlain second(name_);
    first.open(WRITE);
    first.writeLine("first");
    // The refusal has to come before a companion is prepared, because both writers would use the
    // same name, data.txt.tmp.
    EXPECT_EQ(FileException::FL_IS_LOCKED, codeOf([&] { second.open(WRITE); }));
    EXPECT_TRUE(VeltraTest::fileExists(name_ + ".tmp")) << "the first writer's work is intact";

    // The first writer's lock has run out by now. The second breaks it and copies the target,
    // which is still "old\n", so the line "first" is not in its result.
    now_ = START + 31;
    second.open(WRITE | FileBase::ACCESS_APPEND);
    second.writeLine("second");
    std::string detail;
    // close must compare the lock on disk with its own before it moves anything. Going by its own
    // state alone, it would move the second writer's companion, which has the same name, and then
    // delete that writer's lock.
    EXPECT_EQ(FileException::FL_RENAME, codeOf([&] { first.close(); }, &detail))
        << "the first lost its lock and its companion; it must not commit";
    EXPECT_EQ("Failed to update the file \"" + name_ + "\"", detail);
    EXPECT_TRUE(VeltraTest::fileExists(name_ + ".tmp")) << "the second writer's companion stays";
    EXPECT_TRUE(VeltraTest::fileExists(name_ + ".lock")) << "and so does its lock";
    second.close();
    EXPECT_EQ("old\nsecond\n", VeltraTest::readFile(name_));
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries());
}

TEST_F(FilePlainTest, ACommitThatCannotMoveFailsAfterItsRetriesWithoutRealWaits) {
    FilePlain file(name_);
    file.open(WRITE);
    file.writeLine("new");
    // A directory now stands where the file goes: the move can never succeed.
    ASSERT_EQ(0, ::mkdir(name_.c_str(), 0700));
    std::string detail;
    EXPECT_EQ(FileException::FL_RENAME, codeOf([&] { file.close(); }, &detail));
    EXPECT_EQ("Failed to update the file \"" + name_ + "\"", detail);
    // A failed close still ends the writer, so another try needs a new open and the text written
    // again.
    EXPECT_TRUE(file.isClosed());
    // Each commit attempt is a move with its own retries; every wait went through
    // the seam, so the real two minutes were never spent.
    const std::size_t waits = FilePlain::COMMIT_ATTEMPTS * Veltra::FileOps::MOVE_ATTEMPTS - 1;
    EXPECT_EQ(std::vector<unsigned>(waits, FilePlain::COMMIT_WAIT_MILLISECONDS), sleeps_);
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries()) << "no companion, no lock";
    EXPECT_TRUE(Veltra::FileOps::isDirectory(name_)) << "what stands at the target stays";
}

TEST_F(FilePlainTest, ACommitThatOutlastsItsLockNeverMovesAnotherWritersCompanion) {
    FilePlain file(name_);
    file.open(WRITE);
    file.writeLine("mine");
    ASSERT_EQ(0, ::mkdir(name_.c_str(), 0700));
    // After the first round of moves has failed, the lock has expired: another writer
    // breaks it, takes its own, and starts its own companion. The way is free now.
    FileSystem::setSleeper([&](unsigned) {
        // A round of MOVE_ATTEMPTS moves has one wait fewer inside it, so with that many recorded
        // this call is the wait between the first and the second round. The directory is removed
        // too, so that only a new look at the lock can stop the next move.
        if (sleeps_.size() == Veltra::FileOps::MOVE_ATTEMPTS - 1) {
            ::unlink((name_ + ".lock").c_str());
            writeForeignLock(START + 1000);
            ::unlink((name_ + ".tmp").c_str());
            dir_.write("data.txt.tmp", "theirs, half written");
            ::rmdir(name_.c_str());
        }
        // This sleeper stands in for the recording one, so it has to count by hand; the length of
        // sleeps_ matters here and not the value.
        sleeps_.push_back(0);
    });
    EXPECT_EQ(FileException::FL_RENAME, codeOf([&] { file.close(); }));
    // The first round's waits plus the one in which the lock changed hands: close gave up without
    // a further wait once the foreign lock was there.
    EXPECT_EQ(static_cast<std::size_t>(Veltra::FileOps::MOVE_ATTEMPTS), sleeps_.size());
    EXPECT_FALSE(VeltraTest::fileExists(name_)) << "nothing was moved over the target";
    EXPECT_EQ("theirs, half written", VeltraTest::readFile(name_ + ".tmp"));
    EXPECT_EQ("foreign-1\n", VeltraTest::readFile(name_ + ".lock").substr(40, 10));
}

TEST_F(FilePlainTest, TheCommitMovesTheCompanionWhileTheLockIsStillHeld) {
    dir_.write("data.txt", "old\n");
    FilePlain file(name_);
    file.open(WRITE | FileBase::ACCESS_APPEND);
    file.writeLine("first");
    // The first move fails (a directory is in the way); between the attempts a second
    // writer tries its luck: it must still find the lock, and the target unchanged.
    ::unlink(name_.c_str());
    ASSERT_EQ(0, ::mkdir(name_.c_str(), 0700));
    struct Seen {
        bool lockPresent = false;
        int secondWriter = 0;
    };
    std::vector<Seen> seen;
    // Runs inside close, between two moves. It clears the way for the retry and puts the old text
    // back, so the second writer would find an ordinary file to append to if the lock were gone.
    FileSystem::setSleeper([&](unsigned) {
        Seen now;
        now.lockPresent = VeltraTest::fileExists(name_ + ".lock");
        ::rmdir(name_.c_str());
        dir_.write("data.txt", "old\n");
        FilePlain second(name_);
        now.secondWriter = codeOf([&] { second.open(WRITE | FileBase::ACCESS_APPEND); });
        seen.push_back(now);
    });
    file.close();
    // One wait means that the second move succeeded, and that the refused open inside the sleeper
    // did not wait itself.
    ASSERT_EQ(1u, seen.size());
    EXPECT_TRUE(seen[0].lockPresent);
    EXPECT_EQ(FileException::FL_IS_LOCKED, seen[0].secondWriter);
    EXPECT_EQ("old\nfirst\n", VeltraTest::readFile(name_));
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries());
}

TEST_F(FilePlainTest, LockHeldByAnotherProcess) {
    dir_.write("data.txt", "old\n");
    // The pipes fix the order of the two processes: 'r' tells the parent that the child holds the
    // lock, and 'g' lets the child commit. Without them the parent could open before the lock is
    // taken or after it is released.
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(0, ::pipe(toParent));
    ASSERT_EQ(0, ::pipe(toChild));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has its own copy of now_, and both copies stay at START, so the lock cannot expire
    // however slowly the processes run.
    if (child == 0) {
        int status = 0;
        {
            // _exit runs no destructors, so the inner block has to finish the writer first. _exit
            // also keeps the child from running the fixture's cleanup a second time.
            FilePlain file(name_);
            file.open(WRITE);
            file.writeLine("child");
            char ready = 'r';
            char go = 0;
            status =
                ::write(toParent[1], &ready, 1) == 1 && ::read(toChild[0], &go, 1) == 1 ? 0 : 3;
            file.close();
        }
        ::_exit(status);
    }
    char ready = 0;
    ASSERT_EQ(1, ::read(toParent[0], &ready, 1));
    FilePlain file(name_);
    EXPECT_EQ(FileException::FL_IS_LOCKED, codeOf([&] { file.open(WRITE); }));
    char go = 'g';
    ASSERT_EQ(1, ::write(toChild[1], &go, 1));
    int status = 0;
    // Waiting for the child's end ensures that its commit is in place before the parent reads the
    // file and appends to it.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        ::close(fd);
    }
    EXPECT_EQ("child\n", VeltraTest::readFile(name_));
    file.open(WRITE | FileBase::ACCESS_APPEND);
    file.writeLine("parent");
    file.close();
    EXPECT_EQ("child\nparent\n", VeltraTest::readFile(name_));
}

TEST_F(FilePlainTest, TwoProcessesAppendingLoseNoCommit) {
    const int writers = 3;
    const int linesEach = 40;
    DateTime::setClock(DateTime::Clock());
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The recording sleeper returns without waiting, which would let the retries of
            // competing writers run out at once.
            FileSystem::setSleeper(FileSystem::Sleeper());
            int status = 0;
            for (int i = 0; i < linesEach && status == 0; ++i) {
                // Each try uses a new FilePlain. Only FL_IS_LOCKED leads to another try; other
                // codes set status 2, which ends the outer loop as well and reaches the parent as
                // the exit status.
                for (;;) {
                    FilePlain file(name_);
                    int code = codeOf([&] {
                        file.open(WRITE | FileBase::ACCESS_APPEND);
                        file.writeLine("writer " + std::to_string(w) + " line " +
                                       std::to_string(i));
                        file.close();
                    });
                    if (code == -1) {
                        break;
                    }
                    // Losing the race to another writer is its lock, too.
                    if (code != FileException::FL_IS_LOCKED) {
                        status = 2;
                        break;
                    }
                    ::usleep(500);
                }
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string content = VeltraTest::readFile(name_);
    // 3 writers with 40 lines make 120 line feeds. A writer that copied the target before it held
    // the lock would drop a line committed in between, and the count would fall short.
    EXPECT_EQ(writers * linesEach, std::count(content.begin(), content.end(), '\n'));
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < linesEach; ++i) {
            std::string line = "writer " + std::to_string(w) + " line " + std::to_string(i) + "\n";
            EXPECT_NE(std::string::npos, content.find(line)) << line;
        }
    }
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries());
}

// A writer killed while it copies the file into its companion leaves at most the
// companion and its lock, which the next writer replaces once the lock has expired.
TEST_F(FilePlainTest, AWriterKilledWhileCopyingLeavesOnlyItsCompanion) {
    // 8 MiB and a line feed, to make the copy long enough for the kill to fall into it.
    dir_.write("data.txt", std::string(8 << 20, 'x') + "\n");
    int signs[2];
    ASSERT_EQ(0, ::pipe(signs));
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(signs[0]);
        for (;;) {
            if (::write(signs[1], "w", 1) != 1) {
                ::_exit(1);
            }
            FilePlain file(name_);
            file.open(WRITE | FileBase::ACCESS_APPEND);
            file.abort();
        }
    }
    ::close(signs[1]);
    // The signs: the writer opens again, and its copy of the file has begun.
    char sign = 0;
    ASSERT_EQ(1, ::read(signs[0], &sign, 1));
    // The writer sends one sign before each open, so a second one proves that a whole open and
    // abort has already gone through.
    ASSERT_EQ(1, ::read(signs[0], &sign, 1));
    auto copying = [&] {
        for (const std::string& name : entries()) {
            // Matching the start of the name also takes in longer names built on the companion's.
            // The entry may vanish after the listing, so its existence is asked again.
            if (name.rfind("data.txt.tmp", 0) == 0 && FileSystem::exists(dir_.file(name))) {
                return true;
            }
        }
        return false;
    };
    // The number of looks is bounded. If no copy is seen, the kill comes anyway, and the checks
    // below must hold in that case too.
    for (int look = 0; look < 1000000 && !copying(); ++look) {
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ::close(signs[0]);
    // The writer has been reaped, so the directory no longer changes. SIGKILL let no destructor
    // run, which is why companion and lock may both be present.
    for (const std::string& name : entries()) {
        EXPECT_TRUE(name == "data.txt" || name == "data.txt.tmp" || name == "data.txt.lock")
            << name;
    }

    // Past the lock's expiry, and past the age at which a lock file the writer did not
    // finish counts as abandoned.
    now_ = static_cast<long long>(std::time(nullptr)) + 3600;
    FilePlain file(name_);
    file.open(WRITE | FileBase::ACCESS_APPEND);
    file.writeLine("next");
    file.close();
    EXPECT_EQ((std::vector<std::string>{"data.txt"}), entries());
    // The result must come from the whole target; building on the partial copy would give too few
    // x characters.
    EXPECT_EQ(std::string(8 << 20, 'x') + "\nnext\n", VeltraTest::readFile(name_));
}

TEST_F(FilePlainTest, CheckText) {
    FilePlain file(name_);
    struct Case {
        std::string text;
        bool passes;
    };
    // Tab, CR, LF and bytes from 0x80 up pass, so bytes must not be compared as negative numbers.
    // The text with a NUL is given its length, 8, because the constructor would otherwise stop at
    // the NUL.
    const Case cases[] = {
        {"", true},
        {"plain text\twith tab\r\n", true},
        {"bytes \x80\xff above", true},
        {std::string("nul\0byte", 8), false},
        {"bell\a", false},
        {"\x1f", false},
    };
    for (const Case& c : cases) {
        std::string detail;
        int code = codeOf([&] { file.checkText(c.text); }, &detail);
        EXPECT_EQ(c.passes ? -1 : 27, code) << c.text;
        if (!c.passes) {
            EXPECT_EQ(name_, detail);
        }
    }
    try {
        file.checkText("\x01");
    } catch (const FileException& error) {
        EXPECT_EQ("File: Unknown error (Code: 60.27)", error.getMessage());
    }
}

TEST_F(FilePlainTest, ExceptionsCarryATrace) {
    FilePlain file(dir_.file("missing.txt"));
    try {
        file.open(READ);
        FAIL() << "no exception";
    } catch (const FileException& error) {
        // At least two entries are needed, and the check must come before the index below; the
        // first one names the class FilePlain.
        ASSERT_GE(error.getTrace().size(), 2u);
        EXPECT_EQ("FilePlain", error.getTrace()[0].first);
    }
}

TEST_F(FilePlainTest, TellFollowsTheStream) {
    dir_.write("data.txt", "abc\n");
    FilePlain file(name_);
    file.open(WRITE | FileBase::ACCESS_APPEND);
    // The position after an append open is the end of the copied text, 4 bytes, and two more bytes
    // move it to 6.
    EXPECT_EQ(4, file.tell());
    file.write("de");
    EXPECT_EQ(6, file.tell());
    file.close();
    EXPECT_EQ("abc\nde", VeltraTest::readFile(name_));
}

} // namespace
