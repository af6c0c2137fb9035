/*
 * Drives FileGZ through real files in temporary directories and checks what reaches the disk. A
 * typical test plants a file with writeGz, runs open, writes and close or abort on a FileGZ, then
 * reads the result back with readGz. Both helpers call zlib directly, so a mistake in FileGZ
 * cannot cancel itself out. Failures are caught by expectFileException, whose result is checked
 * for code or detail text. Several tests are tables of cases that differ in access flags, and they
 * look for the side files ".tmp", ".lock" and ".orig.copy" while a writer is open or after it
 * ends.
 */
#include "programs/collectors/skerrow/FileGZ.h"

#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/FileException.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using Veltra::FileBase;
using Veltra::FileException;
using Veltra::FileGZ;
using VeltraPlatform::FileSystem;
using VeltraTest::fileExists;
using VeltraTest::TempDir;

namespace {

const unsigned short READ = FileBase::ACCESS_READ;
const unsigned short WRITE = FileBase::ACCESS_WRITE;
const unsigned short UNSAFE = FileBase::ACCESS_UNSAFE;
const unsigned short NOLOCK = FileBase::ACCESS_NOLOCK;
// How the poller opens its input-data log.
const unsigned short INPUT_LOG = 0x7A;

// Returns void because the ASSERT macros need it. A failed assertion leaves just this helper, and
// the calling test goes on.
void writeGz(const std::string& path, const std::string& content) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    // gzwrite reports an error as 0, which for empty content would look the same as success.
    if (!content.empty()) {
        ASSERT_EQ(static_cast<int>(content.size()),
                  gzwrite(file, content.data(), static_cast<unsigned>(content.size())));
    }
    // gzclose writes out buffered data and the gzip trailer, so the file is complete only after it
    // and its result counts as much as that of the write.
    ASSERT_EQ(Z_OK, gzclose(file));
}

// Gives the uncompressed content, or "<missing>" when the file cannot be opened, so that a
// comparison fails with a readable text instead of a crash.
std::string readGz(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "<missing>";
    }
    std::string content;
    char buffer[256];
    int got;
    // gzread returns 0 at the end and a negative number on damaged data. Both end the loop, and
    // what was decoded up to then is returned.
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(got));
    }
    gzclose(file);
    return content;
}

// Runs code that must throw a FileException and returns it.
FileException expectFileException(const std::function<void()>& code) {
    // Exceptions of other types are not caught here and end the test through the framework.
    try {
        code();
    } catch (const FileException& error) {
        return error;
    }
    // ADD_FAILURE marks the test as failed without leaving it. The FL_NONE exception gives the
    // caller something to compare, so its remaining checks still run.
    ADD_FAILURE() << "no FileException";
    return FileException(FileException::FL_NONE);
}

// Builds 58890 bytes: each of the 2000 lines has 26 fixed characters, line feed included, and the
// numbers 0 to 1999 add 6890 digits. That is far more than the 256-byte buffer of readGz.
std::string lineSample() {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "line " + std::to_string(i) + " of the complete log\n";
    }
    return text;
}

TEST(FileGZTest, WrittenDataReadBack) {
    TempDir dir;
    const std::string path = dir.file("complete.log.gz");
    const std::string body = lineSample();
    {
        FileGZ file(path);
        file.open(WRITE);
        EXPECT_TRUE(file.write(body));
        // writeLine adds a line feed and leaves the carriage return in place, so this call stores
        // 6 bytes.
        EXPECT_TRUE(file.writeLine("last\r"));
        // An empty write succeeds and must not move the position checked next.
        EXPECT_TRUE(file.write(std::string()));
        // tell counts uncompressed bytes: 58890 + 6 = 58896.
        EXPECT_EQ(static_cast<std::int64_t>(body.size() + 6), file.tell());
        file.close();
    }
    EXPECT_EQ(body + "last\r\n", readGz(path));

    FileGZ file(path);
    file.open(READ);
    EXPECT_EQ(static_cast<std::int64_t>(body.size() + 6), file.getUncompressedSize());
    std::string line;
    file.readLine(line);
    EXPECT_EQ("line 0 of the complete log", line);
    std::string piece;
    EXPECT_EQ(5, file.read(piece, 5));
    EXPECT_EQ("line ", piece);
    int lines = 1;
    while (!file.isEof()) {
        file.readLine(line);
        ++lines;
    }
    EXPECT_EQ(2001, lines);
    // The file holds "last\r\n": readLine drops the carriage return along with the line feed.
    EXPECT_EQ("last", line);
    EXPECT_EQ(file.getUncompressedSize(), file.tell());
    // At the end of the data readLine throws FL_EOF, while read just returns 0, so callers of the
    // two must detect the end differently.
    EXPECT_EQ(FileException::FL_EOF, expectFileException([&] { file.readLine(line); }).getCode());
    char buffer[4];
    EXPECT_EQ(0, file.read(buffer, 4));
    file.close();
}

// readGz cannot prove that a file is compressed, since zlib passes plain files through unchanged.
// The gzip program refuses them and also checks the trailer.
TEST(FileGZTest, SystemGzipDecompressesWhatWasWritten) {
    if (std::system("command -v gzip >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no gzip on this system";
    }
    TempDir dir;
    const std::string path = dir.file("data.gz");
    // The explicit length 8 is needed because the literal starts with a NUL byte, where a string
    // built from the bare pointer would end.
    const std::string body = lineSample() + std::string("\0binary\xff", 8);
    {
        FileGZ file(path);
        file.open(WRITE);
        ASSERT_TRUE(file.write(body));
        // Until close the data sits in the companion file, so gzip must not run before this.
        file.close();
    }
    const std::string out = dir.file("data.out");
    ASSERT_EQ(0, std::system(("gzip -dc '" + path + "' > '" + out + "'").c_str()));
    EXPECT_EQ(body, VeltraTest::readFile(out));
}

// A plain WRITE fills path + ".tmp" and leaves the target readable with its old content until
// close puts the new file in its place.
TEST(FileGZTest, SafeWriterWorksThroughTheCompanionUnderALock) {
    TempDir dir;
    const std::string path = dir.file("safe.gz");
    writeGz(path, "old\n");
    FileGZ file(path);
    file.open(WRITE);
    EXPECT_TRUE(fileExists(path + ".tmp"));
    EXPECT_TRUE(fileExists(path + ".lock"));
    EXPECT_EQ("old\n", readGz(path));

    // The lock also holds between two objects of the same process, so a second writer is refused
    // for as long as the first is open.
    FileGZ second(path);
    EXPECT_EQ(FileException::FL_IS_LOCKED,
              expectFileException([&] { second.open(WRITE); }).getCode());

    file.writeLine("new");
    file.close();
    EXPECT_EQ("new\n", readGz(path));
    EXPECT_FALSE(fileExists(path + ".tmp"));
    EXPECT_FALSE(fileExists(path + ".lock"));
}

TEST(FileGZTest, AbortLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        unsigned short access;
        bool existed;
    };
    // The unsafe rows start without a file because such a writer works in the target itself. There
    // abort has to delete what open created.
    const Case cases[] = {
        {"safe, existing", WRITE, true},
        {"safe, new", WRITE, false},
        {"unsafe, new", WRITE | UNSAFE | NOLOCK, false},
        {"unsafe with lock, new", WRITE | UNSAFE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("abort.gz");
        if (c.existed) {
            writeGz(path, "kept\n");
        }
        FileGZ file(path);
        file.open(c.access);
        file.writeLine("thrown away");
        file.abort();
        // The file must exist after the abort exactly when it existed before the open.
        EXPECT_EQ(c.existed, fileExists(path));
        if (c.existed) {
            EXPECT_EQ("kept\n", readGz(path));
        }
        EXPECT_FALSE(fileExists(path + ".tmp"));
        EXPECT_FALSE(fileExists(path + ".lock"));
        // A second abort on a file that is already closed must not throw.
        file.abort();
    }
}

TEST(FileGZTest, InputLogKeepsTheOldContentAtTheStart) {
    struct Case {
        const char* name;
        unsigned short access;
    };
    const Case cases[] = {{"input-data log flags", INPUT_LOG},
                          {"through the companion", WRITE | FileGZ::ACCESS_KEEP_CONTENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("SkerrowComplete.log.gz");
        const std::string old = lineSample();
        writeGz(path, old);
        FileGZ file(path);
        file.open(c.access);
        // The carried-over bytes count towards the position: right after open it stands at 58890,
        // not at 0.
        EXPECT_EQ(static_cast<std::int64_t>(old.size()), file.tell());
        file.writeLine("appended");
        file.close();
        EXPECT_EQ(old + "appended\n", readGz(path));
        // Listing the directory catches leftovers under any name, where single checks would cover
        // just the known suffixes.
        std::vector<FileSystem::Entry> entries;
        ASSERT_EQ(0, FileSystem::listDirectory(dir.path(), entries));
        EXPECT_EQ(1u, entries.size());
    }
}

TEST(FileGZTest, InputLogFlagsCreateAMissingFileWithoutALock) {
    TempDir dir;
    const std::string path = dir.file("new.log.gz");
    FileGZ file(path);
    file.open(INPUT_LOG);
    // Checked before the first write: with these flags open itself creates the file under its
    // final name.
    EXPECT_TRUE(fileExists(path));
    EXPECT_FALSE(fileExists(path + ".lock"));
    EXPECT_FALSE(fileExists(path + ".tmp"));
    file.writeLine("first");
    file.close();
    EXPECT_EQ("first\n", readGz(path));
}

TEST(FileGZTest, WriterFlagsChooseTheWorkingFileAndTheLock) {
    struct Case {
        const char* name;
        unsigned short access;
        bool companion;
        bool lock;
        const char* content;
    };
    // The companion and lock columns hold while the writer is open; after close neither side file
    // may remain. UNSAFE without WRITE is accepted as a writer. Just the last two rows keep "old",
    // the others replace it.
    const Case cases[] = {
        {"safe", WRITE, true, true, "new\n"},
        {"unsafe", WRITE | UNSAFE, false, true, "new\n"},
        {"unsafe alone writes", UNSAFE, false, true, "new\n"},
        {"no lock", WRITE | NOLOCK, true, false, "new\n"},
        {"keep the content", WRITE | FileGZ::ACCESS_KEEP_CONTENT, true, true, "old\nnew\n"},
        {"input-data log", INPUT_LOG, false, false, "old\nnew\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("flags.gz");
        writeGz(path, "old\n");
        FileGZ file(path);
        file.open(c.access);
        EXPECT_EQ(c.companion, fileExists(path + ".tmp"));
        EXPECT_EQ(c.lock, fileExists(path + ".lock"));
        EXPECT_TRUE(file.writeLine("new"));
        file.close();
        EXPECT_EQ(c.content, readGz(path));
        EXPECT_FALSE(fileExists(path + ".tmp"));
        EXPECT_FALSE(fileExists(path + ".lock"));
    }
}

TEST(FileGZTest, LogOfAWriterThatDiedIsCarriedOver) {
    TempDir dir;
    const std::string path = dir.file("cut.log.gz");
    const std::string old = lineSample();
    writeGz(path, old);
    // Without its 8-byte trailer, as a killed writer leaves the file.
    std::string bytes = VeltraTest::readFile(path);
    // The cut removes the checksum and length but leaves the compressed data whole, so every old
    // line must come through.
    dir.write("cut.log.gz", bytes.substr(0, bytes.size() - 8));
    FileGZ file(path);
    file.open(INPUT_LOG);
    file.writeLine("next run");
    file.close();
    EXPECT_EQ(old + "next run\n", readGz(path));
}

// Carrying the old content over fails inside open. The file must then be back byte for byte, with
// no ".orig.copy" beside it and the object closed, so that a failed open loses nothing.
TEST(FileGZTest, UnreadableOldContentIsRestored) {
    TempDir dir;
    const std::string path = dir.file("bad.log.gz");
    // A gzip header followed by data that does not inflate.
    const std::string corrupt =
        std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string(64, '\xff');
    dir.write("bad.log.gz", corrupt);
    FileGZ file(path);
    FileException error = expectFileException([&] { file.open(INPUT_LOG); });
    EXPECT_EQ(FileException::FL_CANNOT_COPY, error.getCode());
    EXPECT_EQ(corrupt, VeltraTest::readFile(path));
    EXPECT_FALSE(fileExists(path + ".orig.copy"));
    EXPECT_TRUE(file.isClosed());
}

TEST(FileGZTest, DataThatDoesNotInflateIsAReadFailure) {
    TempDir dir;
    const std::string path = dir.file("corrupt.gz");
    dir.write("corrupt.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) +
                                std::string(64, '\xff'));
    struct Case {
        const char* name;
        std::function<void(FileGZ&)> read;
    };
    const Case cases[] = {
        {"read",
         [](FileGZ& file) {
             std::string text;
             file.read(text, 100);
         }},
        {"readLine",
         [](FileGZ& file) {
             std::string line;
             file.readLine(line);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileGZ file(path);
        // Opening succeeds because the header is valid. The damage shows up at the first read.
        file.open(READ);
        FileException error = expectFileException([&] { c.read(file); });
        EXPECT_EQ(FileException::FL_READ, error.getCode());
        // The detail names the file, while the reason is kept apart in getErrorText, for which the
        // test requires just some text.
        EXPECT_EQ("Unable to read from the file: " + path, error.getDetail());
        EXPECT_FALSE(file.getErrorText().empty());
        file.close();
    }
}

TEST(FileGZTest, OpenRefusesBadFlagsAndStates) {
    TempDir dir;
    const std::string path = dir.file("flags.gz");
    struct Case {
        const char* name;
        unsigned short access;
        int code;
        std::string detail;
    };
    // Each row must fail in open, leave the object closed and, as checked after the loop, create
    // no file.
    const Case cases[] = {
        {"read and write", READ | WRITE, FileException::FL_ACCESS_COMB,
         "Cannot open gzip file: " + path + "\tfor both reading and writing."},
        {"no direction", 0, FileException::FL_ACCESS_COMB,
         "Only ACCESS_READ or ACCESS_WRITE or ACCESS_WRITE + ACCESS_UNSAFE allowed for gzip "
         "file: " +
             path},
        {"read a missing file", READ, FileException::FL_EXISTS_NOT,
         path + "-->File does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileGZ file(path);
        FileException error = expectFileException([&] { file.open(c.access); });
        EXPECT_EQ(c.code, error.getCode());
        EXPECT_EQ(c.detail, error.getDetail());
        EXPECT_TRUE(file.isClosed());
    }
    EXPECT_FALSE(fileExists(path));

    FileGZ file(path);
    EXPECT_EQ(FileException::FL_IS_CLOSED, expectFileException([&] { file.close(); }).getCode());
    file.open(WRITE | UNSAFE);
    // The refused second open leaves the first one in force: the object is still a writer, so the
    // read below fails with FL_CANNOT_READ.
    EXPECT_EQ(FileException::FL_IS_OPEN, expectFileException([&] { file.open(WRITE); }).getCode());
    std::string text;
    EXPECT_EQ(FileException::FL_CANNOT_READ,
              expectFileException([&] { file.read(text, 1); }).getCode());
    // Closing without a write still leaves a file at the path, which the open for reading on the
    // next line needs.
    file.close();
    file.open(READ);
    EXPECT_EQ(FileException::FL_CANNOT_WRITE,
              expectFileException([&] { file.write("x"); }).getCode());
    file.close();

    // The constructor accepts an empty name; the error comes from open.
    FileGZ unnamed("");
    EXPECT_EQ(FileException::FL_ERROR, expectFileException([&] { unnamed.open(READ); }).getCode());
}

TEST(FileGZTest, SeekStaysWithinTheKnownData) {
    TempDir dir;
    const std::string path = dir.file("seek.gz");
    writeGz(path, "0123456789");
    const int START = FileBase::SEEK_FROM_START;
    const int CURRENT = FileBase::SEEK_FROM_CURRENT;
    const int END = FileBase::SEEK_FROM_END;
    struct Case {
        int origin;
        std::int64_t offset;
        const char* error; // null: allowed
        const char* rest;  // what a read then gives
    };
    // The file holds 10 bytes and each seek starts at position 2. Targets from 0 to 10 are
    // allowed, the end included: CURRENT 3 gives 5, CURRENT 9 gives 11 and overflows, END -3 gives
    // 7, END -11 gives -1 and underflows.
    const Case cases[] = {
        {START, 0, nullptr, "0123456789"},
        {START, 4, nullptr, "456789"},
        {START, 10, nullptr, ""},
        {START, -1, "FileGZ seek underflow.", nullptr},
        {START, 11, "FileGZ seek overflow.", nullptr},
        {CURRENT, 3, nullptr, "56789"}, // from 2
        {CURRENT, -3, "FileGZ seek underflow.", nullptr},
        {CURRENT, 9, "FileGZ seek overflow.", nullptr},
        {END, -3, nullptr, "789"},
        {END, 1, "FileGZ seek overflow.", nullptr},
        {END, -11, "FileGZ seek underflow.", nullptr},
        {START, INT64_MAX, "FileGZ seek overflow.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.origin) + "/" + std::to_string(c.offset));
        FileGZ file(path);
        file.open(READ);
        std::string text;
        // Moves to position 2, so that the CURRENT rows differ from the START rows and START 0 has
        // to go backwards.
        file.read(text, 2);
        if (c.error != nullptr) {
            FileException error = expectFileException([&] { file.seek(c.offset, c.origin); });
            EXPECT_EQ(FileException::FL_POSITION, error.getCode());
            EXPECT_EQ(c.error, error.getDetail());
            // A refused seek must leave the position where it was.
            EXPECT_EQ(2, file.tell());
            continue;
        }
        file.seek(c.offset, c.origin);
        // Asks for more than the file holds, so the read returns everything from the new position
        // to the end.
        file.read(text, 100);
        EXPECT_EQ(c.rest, text);
    }
}

TEST(FileGZTest, WriterSeeksOnlyToItsPosition) {
    TempDir dir;
    FileGZ file(dir.file("w.gz"));
    file.open(WRITE | UNSAFE | NOLOCK);
    file.write("12345");
    // After five bytes these three seeks all name position 5, where the writer already is. A
    // writer allows no other target: one back and one forward fail with different texts.
    file.seek(0, FileBase::SEEK_FROM_CURRENT);
    file.seek(5, FileBase::SEEK_FROM_START);
    file.seek(0, FileBase::SEEK_FROM_END);
    EXPECT_EQ("FileGZ negative seek for FILE_WRITE.",
              expectFileException([&] { file.seek(-1, FileBase::SEEK_FROM_CURRENT); }).getDetail());
    EXPECT_EQ("FileGZ seek overflow.",
              expectFileException([&] { file.seek(1, FileBase::SEEK_FROM_CURRENT); }).getDetail());
    EXPECT_EQ(5, file.tell());
    file.close();
    EXPECT_EQ("12345", readGz(dir.file("w.gz")));
}

TEST(FileGZTest, DestroyingAFileThatWasNeverOpenedDoesNothing) {
    TempDir dir;
    const std::string path = dir.file("never.gz");
    { FileGZ file(path); }
    {
        // A failed open must leave the destructor nothing to commit, so no empty file may appear.
        FileGZ file(path);
        EXPECT_THROW(file.open(READ), FileException);
    }
    std::vector<FileSystem::Entry> entries;
    ASSERT_EQ(0, FileSystem::listDirectory(dir.path(), entries));
    EXPECT_TRUE(entries.empty());
}

TEST(FileGZTest, DestroyingAnOpenWriterCommitsIt) {
    TempDir dir;
    // The block ends without close, so the destructor does the commit. A writer whose data should
    // be dropped has to call abort.
    const std::string path = dir.file("open.gz");
    {
        FileGZ file(path);
        file.open(WRITE);
        file.writeLine("kept by the destructor");
    }
    EXPECT_EQ("kept by the destructor\n", readGz(path));
    EXPECT_FALSE(fileExists(path + ".tmp"));
    EXPECT_FALSE(fileExists(path + ".lock"));
}

TEST(FileGZTest, FailedCommitIsReportedAndCleansUp) {
    TempDir dir;
    // A directory in the file's place: the companion can never replace it.
    const std::string path = dir.file("blocked.gz");
    dir.write("blocked.gz/inside", "x");
    int waits = 0;
    // Counts the pauses between commit attempts instead of sleeping. The sleeper is shared by the
    // whole process and this one refers to a local variable, so the previous one must be put back
    // before the test ends.
    FileSystem::Sleeper previous = FileSystem::setSleeper([&](unsigned) { ++waits; });
    {
        FileGZ file(path);
        file.open(WRITE);
        file.writeLine("never committed");
        FileException error = expectFileException([&] { file.close(); });
        EXPECT_EQ(FileException::FL_RENAME, error.getCode());
        EXPECT_EQ("Failed to update the file: " + path, error.getDetail());
        // There is a pause between attempts but none after the last, hence one fewer than the
        // attempts.
        EXPECT_EQ(FileGZ::COMMIT_ATTEMPTS - 1, waits);

        waits = 0;
        // Opening again works only because the failed close gave up its lock. This writer is left
        // open, so its destructor runs the same attempts and must not let the exception out.
        FileGZ again(path);
        again.open(WRITE);
        again.writeLine("the destructor swallows the failure");
    }
    FileSystem::setSleeper(previous);
    // Both objects are destroyed by now. The count covers a single round of attempts, so the one
    // whose close had failed did not try again.
    EXPECT_EQ(FileGZ::COMMIT_ATTEMPTS - 1, waits);
    EXPECT_FALSE(fileExists(path + ".tmp"));
    EXPECT_FALSE(fileExists(path + ".lock"));
}

// The input-data log in a directory that others may write: nothing planted at
// its name is followed, read, moved or waited on; the open fails naming the file
// and why, and what was planted stays as it was.
TEST(FileGZTest, APlantedInputLogNameIsRefusedAndLeftAlone) {
    struct Row {
        const char* what;
        std::function<void(const std::string& log, const std::string& victim)> plant;
        const char* why; // empty: opened, the old content kept
        bool needsRoot;
    };
    const Row rows[] = {
        {"own log of an earlier run",
         [](const std::string& log, const std::string&) { writeGz(log, "old\n"); }, "", false},
        {"symbolic link to a file of root",
         [](const std::string& log, const std::string& victim) {
             ::symlink(victim.c_str(), log.c_str());
         },
         "is a symbolic link", false},
        {"hard link to a file of root",
         [](const std::string& log, const std::string& victim) {
             ::link(victim.c_str(), log.c_str());
         },
         "has 2 links", false},
        {"FIFO", [](const std::string& log, const std::string&) { ::mkfifo(log.c_str(), 0666); },
         "is not a regular file", false},
        {"file of another user",
         [](const std::string& log, const std::string&) {
             writeGz(log, "theirs\n");
             VeltraTest::giveToNobody(log);
         },
         "is owned by user", true},
    };
    TempDir dir;
    const std::string open = dir.file("open");
    ASSERT_EQ(0, ::mkdir(open.c_str(), 0700));
    // mkdir applies the umask to its mode, so chmod sets the wide permissions and the sticky bit
    // exactly.
    ASSERT_EQ(0, ::chmod(open.c_str(), 01777));
    const std::string victim = dir.file("victim");
    writeGz(victim, "root's own bytes\n");
    ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
    const std::string victimBytes = VeltraTest::readFile(victim);
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Giving a file to another user needs root, so without it this row is passed over.
        if (row.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        // Every row gets its own name, so nothing planted by an earlier row is in the way.
        const std::string path = open + "/SkerrowComplete-" + std::to_string(++number) + ".log.gz";
        row.plant(path, victim);
        const unsigned plantedMode = VeltraTest::modeOf(path);
        const std::string why = row.why;
        // Opening a FIFO can block until another process opens its other end, which would stall
        // the whole test program if it happened in its own process.
        EXPECT_TRUE(VeltraTest::finishesInChild([&] {
            FileGZ file(path);
            try {
                file.open(INPUT_LOG);
            } catch (const FileException& error) {
                // Looks for the path followed by the reason, such as path + " has 2 links", and
                // tolerates text around it. An exception in the row that should open counts as a
                // failure.
                return !why.empty() && error.getDetail().find(path + " " + why) != std::string::npos;
            }
            file.writeLine("new");
            file.close();
            // Reached when open did not throw, which is right just for the row without a reason.
            return why.empty();
        }));
        // The links lead to this file, so a change made through one of them would show in its
        // bytes or its mode.
        EXPECT_EQ(victimBytes, VeltraTest::readFile(victim));
        EXPECT_EQ(0600u, VeltraTest::modeOf(victim));
        EXPECT_FALSE(fileExists(path + ".orig.copy"));
        if (why.empty()) {
            EXPECT_EQ("old\nnew\n", readGz(path));
        } else {
            EXPECT_EQ(plantedMode, VeltraTest::modeOf(path));
        }
    }
}

// A disk that fills up while the log is written (here: a file size limit): the
// write comes up short and the file says why.
TEST(FileGZTest, AWriteCutShortSaysWhy) {
    TempDir dir;
    const std::string path = dir.file("full.log.gz");
    // A lowered hard limit cannot be raised again without privileges, so setting it in the test's
    // own process would affect the tests that follow.
    EXPECT_TRUE(VeltraTest::finishesInChild([&] {
        const struct rlimit limit = {4096, 4096};
        // Exceeding the limit sends SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write fails with EFBIG instead.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
            return false;
        }
        // Random bytes do not compress: the limit is reached while writing.
        std::string noise(256 * 1024, '\0');
        // Fills 256 KiB, 64 times the limit of 4096 bytes.
        FileSystem::randomBytes(reinterpret_cast<unsigned char*>(&noise[0]), noise.size());
        FileGZ file(path);
        file.open(INPUT_LOG);
        // A short write is reported by the return value, not by an exception.
        const bool written = file.write(noise);
        try {
            file.close();
        } catch (const FileException&) {
            // The close fails too; the reason stays with the file.
        }
        // The text is read after the failed close, which must not have replaced the reason
        // recorded by the write.
        return !written && file.getErrorText() == std::strerror(EFBIG);
    }));
    EXPECT_TRUE(fileExists(path));
}

} // namespace
