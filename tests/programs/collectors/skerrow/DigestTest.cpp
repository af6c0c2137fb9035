/*
 * Checks the seal Digest computes over a block of lines, against a separate recomputation and a
 * fixed value. Text goes in through update(), finalize() gives the seal with or without its
 * prefix, and reset() must come before the next block. The last test covers the start state chosen
 * in the constructor.
 */
#include "programs/collectors/skerrow/Digest.h"

#include "libraries/corelib/source/Crypto.h"
#include "libraries/corelib/source/StringTools.h"
#include "tests/programs/collectors/skerrow/ExpectedSeal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using SkerrowTest::expectedSeal;
using Veltra::Digest;
using VeltraCorelib::Crypto;

namespace {

// Each line is sealed with its line feed. A failed assertion leaves only this helper, not the
// calling test.
void feed(Digest& digest, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        ASSERT_TRUE(digest.update(line + "\n"));
    }
}

const std::vector<std::string> BLOCK = {
    "LogVersion=4", "Type=flex", "Start=1700000000", "FEATURES:", "cad:1.0:vendor:10",
    "USAGE:",       "@END"};

TEST(DigestTest, SealOfABlockMatchesARecomputation) {
    Digest digest(true);
    feed(digest, BLOCK);
    std::string seal = digest.finalize(true);
    EXPECT_EQ(expectedSeal(BLOCK), seal);
    // The prefix has 7 characters, so the seal is 71 long and substr(7) leaves the 64 hex digits.
    EXPECT_EQ(std::string("C2(S2):").size() + 64, seal.size());
    EXPECT_EQ(seal.substr(7), digest.finalize(false));
}

TEST(DigestTest, SealOfABlockMatchesAKnownValue) {
    // Computed outside this code base from the development key file.
    if (VeltraCorelib::StringTools::toHex(std::string(
            reinterpret_cast<const char*>(Crypto::compiledKeys().shortDes.data()), 8)) !=
        "019578A1D14FD47E") {
        // The seal depends on the compiled key, so the fixed value can match only a build with
        // that key.
        GTEST_SKIP() << "built with another key file";
    }
    Digest digest(true);
    feed(digest, BLOCK);
    EXPECT_EQ("C2(S2):DECFBF16046B4547CC8CB119BE5CCB322FC87600328767F53CE5E91D77E669F4",
              digest.finalize(true));
}

TEST(DigestTest, EachBlockSealCoversOnlyItsOwnLines) {
    const std::vector<std::string> first = {"Start=1", "FEATURES:", "a:1:v:1", "@END"};
    // The empty first line counts too: it adds a lone line feed to the sealed text.
    const std::vector<std::string> second = {"", "Start=2", "FEATURES:", "b:1:v:2", "@END"};
    Digest digest(true);
    feed(digest, first);
    std::string firstSeal = digest.finalize(true);
    ASSERT_TRUE(digest.reset());
    feed(digest, second);
    std::string secondSeal = digest.finalize(true);
    EXPECT_EQ(expectedSeal(first), firstSeal);
    EXPECT_EQ(expectedSeal(second), secondSeal);
    EXPECT_NE(firstSeal, secondSeal);
}

TEST(DigestTest, FailuresGiveFalseOrAnEmptySeal) {
    Digest digest(true);
    // With no text fed there is no seal, yet the digest still accepts updates afterwards.
    EXPECT_EQ("", digest.finalize(true));
    ASSERT_TRUE(digest.update("line\n"));
    ASSERT_FALSE(digest.finalize(true).empty());
    EXPECT_FALSE(digest.update("after the seal\n"));
    // The seal stays what it was.
    EXPECT_EQ(expectedSeal({"line"}), digest.finalize(true));
}

TEST(DigestTest, StandardStartDiffersFromTheSealStart) {
    Digest standard(false);
    Digest sealing(true);
    ASSERT_TRUE(standard.update("abc"));
    ASSERT_TRUE(sealing.update("abc"));
    EXPECT_NE(standard.finalize(true), sealing.finalize(true));
    ASSERT_NE(nullptr, standard.getSignature());
    // This is the well-known MD5 of "abc", so Digest(false) begins from the standard state.
    EXPECT_EQ("C0(S2):900150983CD24FB0D6963F7D28E17F72",
              standard.getSignature()->finalize(Crypto::CIPHER_NONE, true));
}

} // namespace
