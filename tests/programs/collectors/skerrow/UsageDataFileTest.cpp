#include "programs/collectors/skerrow/UsageDataFile.h"
#include "libraries/platform/source/AppendFile.h"
#include "libraries/platform/source/FileSystem.h"
#include "programs/collectors/license/UsageHeader.h"
#include "programs/collectors/skerrow/UsageBlock.h"
#include "shared/library/common/DateTime.h"
#include "tests/programs/collectors/skerrow/PollerTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace SkerrowTest;
using Veltra::DateTime;
using Veltra::UsageBlock;
using Veltra::UsageDataFile;
using Veltra::UsageHeader;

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

TEST_F(UsageDataFileTest, OnlyTheFirstWriterFindsTheFileNew) {
    {
        UsageDataFile file(path());
        ASSERT_TRUE(file.open(NO_WAIT, false));
        EXPECT_TRUE(file.isNew());
        ASSERT_TRUE(file.append("Type=flex\n", "block one\n@END\n", ""));
        ASSERT_TRUE(file.close());
    }
    UsageDataFile file(path());
    ASSERT_TRUE(file.open(NO_WAIT, false));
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
    EXPECT_FALSE(file.open(NO_WAIT, true));
    EXPECT_FALSE(file.lockTimedOut());
    EXPECT_NE(std::string::npos, file.getErrorText().find("missing/usage.data"));
}

struct TailCase {
    const char* name;
    std::string whole; // the whole blocks at the start of the file
    std::string torn;  // what a killed writer left after them
    bool sealed;
};

// What a killed writer left after the last whole block is cut off under the lock
// and appended to the ".torn" companion; a file that held nothing whole is new again.
TEST_F(UsageDataFileTest, AnUnfinishedLastBlockIsCutOffAndKept) {
    const std::string first = sealedBlock("f:1:v:1:1", true);
    const std::string second = sealedBlock("f:1:v:1:2", false);
    const std::string seal = second.substr(second.rfind("C2(S2):"));
    const std::vector<TailCase> cases = {
        {"whole sealed blocks", first + second, "", true},
        {"torn in the body", first, second.substr(0, 20), true},
        {"torn in the seal line", first, second.substr(0, second.size() - 10), true},
        {"seal line without its line feed", first, second.substr(0, second.size() - 1), true},
        {"torn right after @END", first, second.substr(0, second.size() - seal.size()), true},
        {"only a torn first block", "", first.substr(0, first.size() / 2), true},
        {"@END inside a line", first, "\nStart=2\nx@END\n" + seal, true},
        {"not a seal after @END", first, "\nStart=2\n@END\nC2(S2):XYZ\n", true},
        {"unsealed blocks", "Type=flex\nStart=1\n@END\nStart=2\n@END\n", "Start=3\nFEA", false},
        {"unsealed writer after sealed blocks", first + second, "", false},
        {"unsealed writer, torn seal line", first + second.substr(0, second.size() - seal.size()),
         seal.substr(0, 20), false},
        {"empty file", "", "", true},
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
        ASSERT_TRUE(file.open(NO_WAIT, c.sealed)) << file.getErrorText();
        EXPECT_EQ(static_cast<std::int64_t>(c.torn.size()), file.getTornBytes());
        EXPECT_EQ(c.whole.empty(), file.isNew());
        ASSERT_TRUE(file.close());
        EXPECT_EQ(c.whole, VeltraTest::readFile(path()));
        EXPECT_EQ(kept + c.torn, VeltraTest::readFile(tornPath()));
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
        ASSERT_TRUE(file.open(NO_WAIT, true)) << file.getErrorText();
        EXPECT_EQ(static_cast<std::int64_t>(tornSize), file.getTornBytes());
        ASSERT_TRUE(file.close());
        EXPECT_EQ(whole.size(), std::filesystem::file_size(path()));
        EXPECT_EQ(torn.size(), std::filesystem::file_size(tornPath()));
    }
}

// When the cut bytes cannot be kept, nothing is cut and the source fails.
TEST_F(UsageDataFileTest, AnUnfinishedBlockThatCannotBeKeptIsNotCut) {
    const std::string content = "Type=flex\nStart=1\n@END\nStart=2\nFEA";
    ASSERT_EQ(0, VeltraPlatform::FileSystem::writeFileAtomic(path(), content));
    std::filesystem::create_directory(tornPath());

    UsageDataFile file(path());
    EXPECT_FALSE(file.open(NO_WAIT, false));
    EXPECT_FALSE(file.lockTimedOut());
    EXPECT_NE(std::string::npos, file.getErrorText().find(".torn")) << file.getErrorText();
    EXPECT_EQ(content, VeltraTest::readFile(path()));
}

// Another writer holding the lock all the time: the wait ends after its bound, and
// the failure says it was the lock.
TEST_F(UsageDataFileTest, ALockHeldThroughoutTheWaitIsATimeOut) {
    VeltraPlatform::AppendFile holder;
    ASSERT_EQ(0, holder.open(path()));
    ASSERT_EQ(0, holder.lock(1, 0));

    UsageDataFile file(path());
    EXPECT_FALSE(file.open(1000, true));
    EXPECT_TRUE(file.lockTimedOut());
    EXPECT_NE(std::string::npos, file.getErrorText().find("timed out")) << file.getErrorText();
    unsigned waited = 0;
    for (unsigned sleep : sleeps_) {
        waited += sleep;
    }
    EXPECT_EQ(1000u, waited);

    holder.close();
    EXPECT_TRUE(file.open(NO_WAIT, true));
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
