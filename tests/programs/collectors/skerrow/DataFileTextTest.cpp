// Outside text in the usage data file: field values, header values and file names.
#include "programs/collectors/license/UsageHeader.h"
#include "programs/collectors/skerrow/DataFileName.h"
#include "programs/collectors/skerrow/UsageBlock.h"
#include "programs/collectors/skerrow/UsageHeaderWriter.h"
#include "shared/library/common/DateTime.h"
#include "tests/programs/collectors/skerrow/ExpectedSeal.h"
#include "tests/programs/collectors/skerrow/PollerTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace SkerrowTest;
using Veltra::DataFileName;
using Veltra::DateTime;
using Veltra::UsageBlock;
using Veltra::UsageHeader;
using Veltra::UsageHeaderWriter;
using VeltraTest::EnvGuard;

namespace {

std::size_t fieldCount(const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ':')) + 1;
}

struct FieldCase {
    const char* name;
    std::string feature;
    std::string user;
    std::string host;
    std::string expected;
};

// A USAGE row from a status text that a reader in text mode would see as two rows, a
// user that adds a field, and every other byte below 0x20: each row keeps its eight
// fields and the block's seal covers what was written. Rows without such bytes are
// written as they are.
TEST(UsageBlockFieldsTest, EveryRowKeepsItsFieldsAndTheSealVerifies) {
    std::string allControls;
    for (char c = 1; c < 0x20; ++c) {
        allControls += c;
    }
    // A value longer than a body piece is mapped across the pieces it fills.
    const std::string longUser = std::string(UsageBlock::PIECE_BYTES, 'u') + ":\r\n";
    const std::vector<FieldCase> cases = {
        {"plain", "solver", "alice", "ws01", "solver:2.0:cadvend:10:1:alice:ws01:0"},
        {"forged row", "solver", "x\rFAKE:5.2:simvend:8:9:root:h:0:0", "ws01",
         "solver:2.0:cadvend:10:1:x_FAKE_5.2_simvend_8_9_root_h_0_0:ws01:0"},
        {"colon", "solver", "ev:il", "h:o:st", "solver:2.0:cadvend:10:1:ev_il:h_o_st:0"},
        {"line feed and tab", "sol\nver", "a\tb", "ws\r\n01",
         "sol_ver:2.0:cadvend:10:1:a_b:ws__01:0"},
        {"other control bytes", "f" + allControls, "u\x1a", std::string("h\0x", 3),
         "f" + std::string(0x1f, '_') + ":2.0:cadvend:10:1:u_:h_x:0"},
        {"high bytes and DEL stay", "f\x7f\xc3\xa9", "u", "h",
         "f\x7f\xc3\xa9:2.0:cadvend:10:1:u:h:0"},
        {"across pieces", "solver", longUser, "ws01",
         "solver:2.0:cadvend:10:1:" + std::string(UsageBlock::PIECE_BYTES, 'u') + "___:ws01:0"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        UsageHeader header;
        header.logVersion = 4;
        header.type = "flex";
        UsageBlock block(header);
        block.addLine("USAGE:");
        block.addFields(std::string_view(c.feature), std::string_view("2.0"),
                        std::string_view("cadvend"), 10, 1, std::string_view(c.user),
                        std::string_view(c.host), 0);
        block.endLine();
        block.addLine("@END");
        std::vector<std::string_view> pieces;
        ASSERT_TRUE(block.finish(true, pieces));
        std::string written;
        for (std::string_view piece : pieces) {
            written += piece;
        }
        const std::vector<DataBlock> blocks = splitBlocks(written, true);
        ASSERT_EQ(1u, blocks.size());
        EXPECT_EQ(expectedSeal(blocks[0].lines), blocks[0].seal);
        const std::vector<std::string> rows = section(blocks[0], "USAGE:");
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(8u, fieldCount(rows[0]));
        EXPECT_EQ(c.expected, rows[0]);
    }
}

struct HeaderValueCase {
    const char* name;
    std::string value;
    std::string expected;
};

// A value with a line end or another control byte never breaks a header line; ':'
// and other bytes are kept.
TEST(UsageHeaderWriterTest, ControlBytesInValuesAreWrittenAsUnderscores) {
    const std::vector<HeaderValueCase> cases = {
        {"plain", "example_linux_12", "example_linux_12"},
        {"line feed", "a\nb", "a_b"},
        {"carriage return and line feed", "a\r\n", "a__"},
        {"tab and other", "a\tb\x01", "a_b_"},
        {"colon and DEL stay", "27000@h:x\x7f", "27000@h:x\x7f"},
    };
    for (const HeaderValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        UsageHeader header;
        header.logVersion = 4;
        header.type = "flex";
        header.tz = c.value;
        header.product = c.value;
        header.server = c.value;
        header.vendor = c.value;
        header.customerId = c.value;
        header.clientHostname = c.value;
        header.clientDomain = c.value;
        header.clientOs = c.value;
        header.clientArch = c.value;
        header.clientIp = {c.value};
        std::vector<std::string> lines;
        UsageHeaderWriter::writeHeader(header, true, lines);
        for (const char* key :
             {"TZ", "Product", "Server", "Vendor", "CustomerID", "Client.Hostname", "Client.Domain",
              "Client.OS", "Client.Arch", "Client.IP"}) {
            EXPECT_NE(lines.end(),
                      std::find(lines.begin(), lines.end(), std::string(key) + "=" + c.expected))
                << key;
        }
    }
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

struct NameCase {
    const char* name;
    std::string prefix, product, source, suffix;
    std::string expected;
};

class DataFileNameTest : public ::testing::Test {
protected:
    void SetUp() override { DateTime::resetProcessZone(); }
    void TearDown() override { DateTime::resetProcessZone(); }

    std::string make(const NameCase& c, bool& shortened) const {
        return DataFileName::make(c.prefix, c.product, c.source, start_, c.suffix, shortened);
    }

    EnvGuard zone_{"VELTRA_TZ", "+01:00"};
    // 2020-03-02 08:30:00 UTC is half past nine at +01:00.
    const DateTime start_{std::string("2020-03-02T08:30:00Z")};
};

// Each part of the name is outside text: separators and control bytes never reach the
// file system; names without them are as they always were.
TEST_F(DataFileNameTest, EveryPartIsAFileNamePart) {
    const std::vector<NameCase> cases = {
        {"plain", "flex", "Design", "main", "data", "flex-Design-main-20200302T09.data"},
        {"product separators", "p", "a/b\\c", "main", "s", "p-a_b_c-main-20200302T09.s"},
        {"product climbing", "flex", "..\\..\\etc", "main", "data",
         "flex-.._.._etc-main-20200302T09.data"},
        {"os with slash", "flex", "debian_gnu/linux_12", "main", "data",
         "flex-debian_gnu_linux_12-main-20200302T09.data"},
        {"vendor control byte", "flex", "Design_cad\x1avend", "main", "data",
         "flex-Design_cad_vend-main-20200302T09.data"},
        {"source with slash", "flex", "Design", "../main", "data",
         "flex-Design-.._main-20200302T09.data"},
        {"prefix and suffix", "fl\nex", "Design", "main", "da/ta\x7f",
         "fl_ex-Design-main-20200302T09.da_ta_"},
        {"high bytes stay", "flex", "D\xc3\xa9sign", "main", "data",
         "flex-D\xc3\xa9sign-main-20200302T09.data"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool shortened = true;
        EXPECT_EQ(c.expected, make(c, shortened));
        EXPECT_FALSE(shortened);
    }
}

// A name the file system would refuse keeps its front and its hour and suffix, with a
// hash of the whole name between them: the same source gets the same file every
// poll of the hour, and two long names do not meet.
TEST_F(DataFileNameTest, ANameTooLongIsShortenedTheSameWayEveryTime) {
    const std::string tail = "-20200302T09.data";
    const std::string fits(DataFileName::NAME_LIMIT - 10 - tail.size(), 'x');
    const std::vector<NameCase> cases = {
        {"at the limit", "flex", fits, "main", "data", "flex-" + fits + "-main" + tail},
        {"one over", "flex", fits + "y", "main", "data", ""},
        {"far over", "flex", std::string(400, 'x'), "main", "data", ""},
        {"far over, other", "flex", std::string(399, 'x') + "z", "main", "data", ""},
        {"cut inside a character", "flexx", repeated("\xc3\xa9", 200), "main", "data", ""},
        {"long suffix", "flex", "Design", "main", std::string(300, 's'), ""},
    };
    std::vector<std::string> names;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool shortened = false;
        const std::string name = make(c, shortened);
        EXPECT_LE(name.size(), DataFileName::NAME_LIMIT);
        bool again = false;
        EXPECT_EQ(name, make(c, again));
        EXPECT_EQ(c.expected.empty(), shortened);
        if (!c.expected.empty()) {
            EXPECT_EQ(c.expected, name);
            continue;
        }
        EXPECT_EQ(std::string::npos, name.find('/'));
        EXPECT_EQ(0u, name.rfind(c.prefix + "-", 0));
        EXPECT_NE(std::string::npos, name.find('~'));
        if (c.suffix == "data") {
            EXPECT_EQ(tail, name.substr(name.size() - tail.size()));
        }
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), name));
        names.push_back(name);
    }
    // The cut never leaves half a character before the hash.
    bool shortened = false;
    const std::string cut = make(cases[4], shortened);
    const std::string front = cut.substr(0, cut.find('~'));
    EXPECT_EQ(0u, (front.size() - 6) % 2) << front.size();
}

} // namespace
