#include "programs/collectors/skerrow/UsageDataFile.h"
#include "libraries/platform/source/AppendFile.h"
#include "libraries/platform/source/FileSystem.h"
#include "programs/collectors/license/UsageHeader.h"
#include "programs/collectors/skerrow/UsageBlock.h"
#include "shared/library/common/DateTime.h"
#include "tests/programs/collectors/skerrow/PollerTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SkerrowTest;
using Veltra::DateTime;
using Veltra::UsageBlock;
using Veltra::UsageDataFile;
using Veltra::UsageHeader;
using VeltraTest::EnvGuard;

namespace {

const unsigned NO_WAIT = 0;

// A sealed block as the poller writes it after the first: an empty line, the body,
// "@END" and a seal made by the poller's own digest.
std::string sealedBlock(const std::string& body, bool first) {
    UsageHeader header;
    header.logVersion = 4;
    header.type = "flex";
    header.start = 1000;
    header.end = 1001;
    UsageBlock block(header);
    block.addLine("FEATURES:");
    block.addLine(body);
    block.addLine("@END");
    std::string seal;
    EXPECT_TRUE(block.seal(first, seal));
    return block.getHeader(first) + block.getBody() + seal;
}

class UsageDataFileTest : public VeltraTest::SleepRecordingTest {
protected:
    void TearDown() override {
        DateTime::resetProcessZone();
        VeltraTest::SleepRecordingTest::TearDown();
    }

    std::string path() const { return dir_.file("usage.data"); }
    std::string tornPath() const { return path() + ".torn"; }
};

TEST_F(UsageDataFileTest, TheNameCarriesDateAndHourOfTheStartInTheConfiguredZone) {
    EnvGuard zone("VELTRA_TZ", "+01:00");
    DateTime::resetProcessZone();
    // 2020-03-02 08:30:00 UTC is half past nine at +01:00.
    const DateTime start(std::string("2020-03-02T08:30:00Z"));
    EXPECT_EQ("/w/flex-Design-main-20200302T09.data",
              UsageDataFile::makeName("/w/", "flex", "Design", "main", start, "data"));
    EXPECT_EQ("/w/p-a_b_c-main-20200302T09.s",
              UsageDataFile::makeName("/w/", "p", "a/b\\c", "main", start, "s"));
}

TEST_F(UsageDataFileTest, OnlyTheFirstWriterFindsTheFileNew) {
    {
        UsageDataFile file(path());
        ASSERT_TRUE(file.open(NO_WAIT));
        EXPECT_TRUE(file.isNew());
        ASSERT_TRUE(file.append("Type=flex\n", "block one\n@END\n", ""));
        ASSERT_TRUE(file.close());
    }
    UsageDataFile file(path());
    ASSERT_TRUE(file.open(NO_WAIT));
    EXPECT_FALSE(file.isNew());
    EXPECT_EQ(0, file.getTornBytes());
    ASSERT_TRUE(file.append("Start=2\n", "block two\n@END\n", ""));
    ASSERT_TRUE(file.close());
    EXPECT_EQ("Type=flex\nblock one\n@END\nStart=2\nblock two\n@END\n",
              VeltraTest::readFile(path()));
    EXPECT_FALSE(VeltraTest::fileExists(tornPath()));
}

TEST_F(UsageDataFileTest, AFileThatCannotBeOpenedSaysWhy) {
    UsageDataFile file(dir_.file("missing/usage.data"));
    EXPECT_FALSE(file.open(NO_WAIT));
    EXPECT_FALSE(file.lockTimedOut());
    EXPECT_NE(std::string::npos, file.getErrorText().find("missing/usage.data"));
}

struct TailCase {
    const char* name;
    std::string whole; // the whole blocks at the start of the file
    std::string torn;  // what a killed writer left after them
};

// What a killed writer left after the last whole block is cut off under the lock
// and appended to the ".torn" companion; a file that held nothing whole is new again.
// Whether blocks end with a seal is the file's own, from its first line.
TEST_F(UsageDataFileTest, AnUnfinishedLastBlockIsCutOffAndKept) {
    const std::string first = sealedBlock("f:1:v:1:1", true);
    const std::string second = sealedBlock("f:1:v:1:2", false);
    const std::string seal = second.substr(second.rfind("C2(S2):"));
    const std::string unsealed = "Type=flex\nStart=1\n@END\nStart=2\n@END\n";
    const std::vector<TailCase> cases = {
        {"whole sealed blocks", first + second, ""},
        {"torn in the body", first, second.substr(0, 20)},
        {"torn in the seal line", first, second.substr(0, second.size() - 10)},
        {"seal line without its line feed", first, second.substr(0, second.size() - 1)},
        {"torn right after @END", first, second.substr(0, second.size() - seal.size())},
        {"torn in the empty line's wake", first, "\n"},
        {"only a torn first block", "", first.substr(0, first.size() / 2)},
        {"only the start of the first line", "", "LogVers"},
        {"@END inside a line", first, "\nStart=2\nx@END\n" + seal},
        {"not a seal after @END", first, "\nStart=2\n@END\nC2(S2):XYZ\n"},
        {"unsealed blocks", unsealed, "Start=3\nFEA"},
        {"unsealed blocks, then a whole sealed one", unsealed + second, ""},
        {"unsealed blocks, then a sealed one torn in its seal", unsealed,
         second.substr(0, second.size() - 10)},
        {"unsealed blocks, the next one torn in its first line", unsealed + "Start=3\n@END\n",
         "St"},
        {"empty file", "", ""},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path());
        std::filesystem::remove(tornPath());
        // What earlier cuts kept stays in front.
        const std::string kept = "earlier cut\n";
        ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(path(), c.whole + c.torn));
        ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(tornPath(), kept));

        UsageDataFile file(path());
        ASSERT_TRUE(file.open(NO_WAIT)) << file.getErrorText();
        EXPECT_EQ(static_cast<std::int64_t>(c.torn.size()), file.getTornBytes());
        EXPECT_EQ(c.whole.empty(), file.isNew());
        ASSERT_TRUE(file.close());
        EXPECT_EQ(c.whole, VeltraTest::readFile(path()));
        EXPECT_EQ(kept + c.torn, VeltraTest::readFile(tornPath()));
    }
}

// A tail that this writer could not have left, or a file that does not start as a
// usage data file, is neither cut nor copied: the file stays as it is.
TEST_F(UsageDataFileTest, WhatIsNotUsageDataIsNeitherCutNorCopied) {
    const std::string first = sealedBlock("f:1:v:1:1", true);
    const std::vector<TailCase> cases = {
        {"text after a whole block", first, "* * * * * root /tmp/x\n"},
        {"a header line after a whole block", first, "\nLogVersion=4\nType=flex\n"},
        {"a foreign first line", "", "root:x:0:0::/root:/bin/sh\n"},
        {"a foreign first line before whole blocks", "#!/bin/sh\n", first},
        {"a log version that is no number", "", "LogVersion=four\nType=flex\n"},
        {"a foreign partial line only", "", "ssh-rsa AAAA"},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(tornPath());
        ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(path(), c.whole + c.torn));

        UsageDataFile file(path());
        EXPECT_FALSE(file.open(NO_WAIT));
        EXPECT_NE(std::string::npos, file.getErrorText().find("not usage data"))
            << file.getErrorText();
        EXPECT_NE(std::string::npos, file.getErrorText().find(path())) << file.getErrorText();
        EXPECT_EQ(c.whole + c.torn, VeltraTest::readFile(path()));
        EXPECT_FALSE(VeltraTest::fileExists(tornPath()));
    }
}

// Whole and torn blocks of many sizes, so that the end of the last whole block falls
// on both sides of every window the search reads.
TEST_F(UsageDataFileTest, TheLastWholeBlockIsFoundHoweverFarBack) {
    const std::string whole = sealedBlock(std::string(3000, 'w'), true);
    const std::size_t mebibyte = 1 << 20;
    for (std::size_t tornSize :
         {std::size_t(1), std::size_t(250), std::size_t(511), std::size_t(512), std::size_t(513),
          std::size_t(770), mebibyte - 1, mebibyte, mebibyte + 1, mebibyte + 512, mebibyte + 513,
          3 * mebibyte + 7}) {
        SCOPED_TRACE(tornSize);
        std::string torn = "\nStart=2\nEnd=3\nFEATURES:\n";
        torn += std::string(tornSize, 'x');
        torn.resize(tornSize);
        ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(path(), whole + torn));
        std::filesystem::remove(tornPath());

        UsageDataFile file(path());
        ASSERT_TRUE(file.open(NO_WAIT)) << file.getErrorText();
        EXPECT_EQ(static_cast<std::int64_t>(tornSize), file.getTornBytes());
        ASSERT_TRUE(file.close());
        EXPECT_EQ(whole.size(), std::filesystem::file_size(path()));
        EXPECT_EQ(torn.size(), std::filesystem::file_size(tornPath()));
    }
}

// An "@END" inside a line is no block end, also when its '@' is the first byte of a
// window the search reads (the last 512 bytes, then 1 MiB before them): the byte
// before the window shows that the line started earlier.
TEST_F(UsageDataFileTest, AnEndInsideALineAtAWindowStartIsNoBlockEnd) {
    const std::string whole = sealedBlock("f:1:v:1:1", true);
    const std::string later = sealedBlock("f:1:v:1:2", false);
    // A real seal after it: only the line start tells this "@END" from a block end.
    const std::string seal = later.substr(later.rfind("C2(S2):"));
    for (std::size_t fromEnd : {std::size_t(512), std::size_t(512 + (1 << 20))}) {
        SCOPED_TRACE(fromEnd);
        const std::string rest =
            "@END\n" + seal + std::string(fromEnd - 6 - seal.size(), 'z') + "\n";
        const std::string torn = "\nStart=2\nEnd=3\nFEATURES:\nx" + rest;
        ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(path(), whole + torn));
        std::filesystem::remove(tornPath());

        UsageDataFile file(path());
        ASSERT_TRUE(file.open(NO_WAIT)) << file.getErrorText();
        EXPECT_EQ(static_cast<std::int64_t>(torn.size()), file.getTornBytes());
        ASSERT_TRUE(file.close());
        EXPECT_EQ(whole, VeltraTest::readFile(path()));
    }
}

// A copy into ".torn" that fails after its first chunk is taken back: ".torn" has
// its old size again and the data file is not cut.
TEST_F(UsageDataFileTest, ACopyThatFailsAfterItsFirstChunkIsTakenBack) {
    const std::string content = sealedBlock("f:1:v:1:1", true) + "\nStart=2\nFEATURES:\n" +
                                std::string((1 << 20) + 100, 'f');
    ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(path(), content));
    ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(tornPath(), "earlier cut\n"));
    unsigned writes = 0;
    const auto previous = VeltraPlatform::AppendFile::setFaultInjector(
        [&writes](VeltraPlatform::AppendFile::Step step) {
            return step == VeltraPlatform::AppendFile::Step::Write && ++writes == 2 ? ENOSPC : 0;
        });
    UsageDataFile file(path());
    const bool opened = file.open(NO_WAIT);
    VeltraPlatform::AppendFile::setFaultInjector(previous);
    EXPECT_FALSE(opened);
    EXPECT_EQ(2u, writes);
    EXPECT_NE(std::string::npos, file.getErrorText().find(tornPath())) << file.getErrorText();
    EXPECT_EQ("earlier cut\n", VeltraTest::readFile(tornPath()));
    EXPECT_EQ(content, VeltraTest::readFile(path()));
}

// When the cut bytes cannot be kept, nothing is cut and the source fails.
TEST_F(UsageDataFileTest, AnUnfinishedBlockThatCannotBeKeptIsNotCut) {
    const std::string content = "Type=flex\nStart=1\n@END\nStart=2\nFEA";
    ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(path(), content));
    std::filesystem::create_directory(tornPath());

    UsageDataFile file(path());
    EXPECT_FALSE(file.open(NO_WAIT));
    EXPECT_FALSE(file.lockTimedOut());
    EXPECT_NE(std::string::npos, file.getErrorText().find(".torn")) << file.getErrorText();
    EXPECT_EQ(content, VeltraTest::readFile(path()));
}

// What a test plants at the names of a data file in a directory others may write.
struct PlantCase {
    const char* name;
    // Plants the thing at the data file `data` (and its ".torn"); `secret` is a
    // file of root's outside that must stay as it is.
    std::function<void(const std::string& data, const std::string& secret)> plant;
    const char* planted; // the name the failure must give: "" the data file, ".torn"
    const char* reason;  // nullptr: the normal case, which must work
    bool needsRoot;
};

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Whether open came back within the bound; a FIFO it waits on is opened from
// here, so a failing test ends instead of hanging.
bool openWithin(UsageDataFile& file, const std::vector<std::string>& fifos, bool& opened) {
    std::future<bool> result = std::async(std::launch::async, [&file] { return file.open(0); });
    const bool inTime = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    for (const std::string& fifo : inTime ? std::vector<std::string>() : fifos) {
        ::close(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
    }
    opened = result.get();
    return inTime;
}

// Nothing planted at the data file's names in a directory that other users may
// write is followed, waited on, written, cut or copied; the failure names the
// planted name and why. The normal case still cuts a real torn block.
TEST_F(UsageDataFileTest, NothingPlantedAtTheFileNamesIsUsed) {
    const std::string whole = sealedBlock("f:1:v:1:1", true);
    const std::string torn = "\nStart=2\nEnd=3\nFEA";
    auto writeOwn = [&](const std::string& file) {
        ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(file, whole + torn));
        ::chmod(file.c_str(), 0640);
    };
    auto link = [](const std::string& from, const std::string& to) {
        ASSERT_EQ(0, ::symlink(to.c_str(), from.c_str()));
        ::lchown(from.c_str(), VeltraTest::nobodyUid(), VeltraTest::nobodyGid());
    };
    const std::vector<PlantCase> cases = {
        {"symbolic link at the data file",
         [&](const std::string& data, const std::string& secret) { link(data, secret); }, "",
         "is a symbolic link", false},
        {"symbolic link at .torn",
         [&](const std::string& data, const std::string& secret) {
             writeOwn(data);
             link(data + ".torn", secret);
         },
         ".torn", "is a symbolic link", false},
        {"hard link at the data file",
         [&](const std::string& data, const std::string& secret) {
             ASSERT_EQ(0, ::link(secret.c_str(), data.c_str()));
         },
         "", "has 2 links", false},
        {"hard link at .torn",
         [&](const std::string& data, const std::string& secret) {
             writeOwn(data);
             ASSERT_EQ(0, ::link(secret.c_str(), (data + ".torn").c_str()));
         },
         ".torn", "has 2 links", false},
        {"FIFO at the data file",
         [&](const std::string& data, const std::string&) {
             ASSERT_EQ(0, ::mkfifo(data.c_str(), 0666));
         },
         "", "is not a regular file", false},
        {"FIFO at .torn",
         [&](const std::string& data, const std::string&) {
             writeOwn(data);
             ASSERT_EQ(0, ::mkfifo((data + ".torn").c_str(), 0666));
         },
         ".torn", "is not a regular file", false},
        {"data file of another user",
         [&](const std::string& data, const std::string&) {
             writeOwn(data);
             ASSERT_TRUE(VeltraTest::giveToNobody(data));
         },
         "", "is owned by user", true},
        {".torn of another user",
         [&](const std::string& data, const std::string&) {
             writeOwn(data);
             writeOwn(data + ".torn");
             ASSERT_TRUE(VeltraTest::giveToNobody(data + ".torn"));
         },
         ".torn", "is owned by user", true},
        {"a tail another user appended",
         [&](const std::string& data, const std::string&) {
             ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(
                              data, whole + "* * * * * root /tmp/run\n"));
         },
         "", "not usage data", false},
        {"nothing planted", [&](const std::string& data, const std::string&) { writeOwn(data); },
         "", nullptr, false},
    };
    const std::string secret = dir_.file("secret");
    const std::string shared = dir_.file("shared");
    const std::string data = shared + "/usage.data";
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        std::filesystem::remove_all(shared);
        std::filesystem::create_directory(shared);
        ::chmod(shared.c_str(), 0777);
        ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(secret, "root only\n"));
        ::chmod(secret.c_str(), 0600);
        c.plant(data, secret);
        const bool regular = std::filesystem::is_regular_file(data);
        const std::string before = regular ? VeltraTest::readFile(data) : "";
        const bool planted = c.reason != nullptr;

        UsageDataFile file(data);
        bool opened = false;
        ASSERT_TRUE(openWithin(file, {data, data + ".torn"}, opened)) << "open hangs";
        EXPECT_EQ(!planted, opened) << file.getErrorText();
        file.close();
        EXPECT_EQ("root only\n", VeltraTest::readFile(secret));
        EXPECT_EQ(0600u, modeOf(secret));
        if (!planted) {
            EXPECT_EQ(whole, VeltraTest::readFile(data));
            EXPECT_EQ(torn, VeltraTest::readFile(data + ".torn"));
            EXPECT_EQ(0u, modeOf(data + ".torn") & ~modeOf(data)) << modeOf(data + ".torn");
            continue;
        }
        EXPECT_NE(std::string::npos, file.getErrorText().find(data + c.planted))
            << file.getErrorText();
        EXPECT_NE(std::string::npos, file.getErrorText().find(c.reason)) << file.getErrorText();
        if (regular) {
            EXPECT_EQ(before, VeltraTest::readFile(data));
        }
    }
}

// Another writer holding the lock all the time: the wait ends after its bound, and
// the failure says it was the lock.
TEST_F(UsageDataFileTest, ALockHeldThroughoutTheWaitIsATimeOut) {
    VeltraPlatform::AppendFile holder;
    ASSERT_EQ(0, holder.open(path()));
    ASSERT_EQ(0, holder.lock(1, 0));

    UsageDataFile file(path());
    EXPECT_FALSE(file.open(1000));
    EXPECT_TRUE(file.lockTimedOut());
    EXPECT_NE(std::string::npos, file.getErrorText().find("timed out")) << file.getErrorText();
    unsigned waited = 0;
    for (unsigned sleep : sleeps_) {
        waited += sleep;
    }
    EXPECT_EQ(1000u, waited);

    holder.close();
    EXPECT_TRUE(file.open(NO_WAIT));
}

// Both headers of a block carry their own seal over the same body; without a seal
// (log version 1) there is no seal line.
TEST(UsageBlockTest, EachHeaderHasTheSealOfItsOwnBlock) {
    for (int version : {1, 2, 4}) {
        SCOPED_TRACE(version);
        UsageHeader header;
        header.logVersion = version;
        header.type = "flex";
        header.product = "P";
        header.start = 5;
        header.end = 6;
        UsageBlock block(header);
        for (const char* line : {"FEATURES:", "f:1.0:v:3", "USAGE:", "f:1.0:v:3:1:u:h:0", "@END"}) {
            block.addLine(line);
        }
        for (bool newFile : {true, false}) {
            const std::string lines = block.getHeader(newFile) + block.getBody();
            EXPECT_EQ(newFile, lines.find("Type=flex\n") != std::string::npos);
            std::string seal;
            ASSERT_TRUE(block.seal(newFile, seal));
            if (version == 1) {
                EXPECT_EQ("", seal);
                continue;
            }
            EXPECT_EQ(expectedSeal(splitLines(lines)) + "\n", seal);
        }
    }
}

// A body of several pieces, with numbers, sealed for the header expected and for
// the other one: the pieces to write are the header, the body and the seal of
// exactly those lines, whichever header the digest was fed first.
TEST(UsageBlockTest, ALargeBodyIsSealedForEitherHeaderWhateverWasExpected) {
    UsageHeader header;
    header.logVersion = 4;
    header.type = "flex";
    header.start = 7;
    header.end = 8;
    const std::size_t lines = 3 * UsageBlock::PIECE_BYTES / 20;
    for (bool expected : {true, false}) {
        for (bool newFile : {expected, !expected}) {
            SCOPED_TRACE(std::to_string(expected) + " " + std::to_string(newFile));
            UsageBlock block(header, expected);
            block.addLine("USAGE:");
            for (std::size_t i = 0; i < lines; ++i) {
                block.add("feature:1.0:vendor:");
                block.add(static_cast<std::int64_t>(i) - 5);
                block.endLine();
            }
            block.addLine("@END");
            std::vector<std::string_view> pieces;
            ASSERT_TRUE(block.finish(newFile, pieces));
            ASSERT_GT(pieces.size(), 4u);
            std::string written;
            for (std::string_view piece : pieces) {
                written += piece;
            }
            const std::string body = block.getBody();
            EXPECT_EQ(body.substr(0, 40), "USAGE:\nfeature:1.0:vendor:-5\nfeature:1.0");
            const std::string text = block.getHeader(newFile) + body;
            EXPECT_EQ(written, text + expectedSeal(splitLines(text)) + "\n");
        }
    }
}

} // namespace
