/*
 * Checks the digests, block ciphers, framing and signatures of Crypto. MD5, AES and DES are held
 * against published vectors; encrypt() and Signature are then checked by doing the same steps by
 * hand, frame() followed by the block cipher, with the compiled keys. A signature takes data
 * through update() until finalize() closes it, and reset() opens it again. Tests with fixed
 * results for the development keys skip themselves when another key file is built in.
 */
#include "libraries/corelib/source/Crypto.h"
#include "libraries/corelib/source/StringTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

using VeltraCorelib::Crypto;
using VeltraCorelib::StringTools::toHex;
using namespace std::string_literals;

namespace {

// A last odd digit is ignored, since the loop needs a full pair. Digits may be of either case,
// while toHex() writes capitals.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The elements must be one byte wide, because size() counts elements but is used here as a byte
// count. Passing the length keeps NUL bytes.
template <typename Bytes> std::string bytesOf(const Bytes& array) {
    return std::string(reinterpret_cast<const char*>(array.data()), array.size());
}

// Enciphers each 16-byte block on its own, without chaining. The length of data must be a multiple
// of 16, or the last call would run past the end. The string is taken by value, so the caller's
// text stays as it was.
std::string aesBlocks(const std::string& key, std::string data) {
    Crypto::Aes cipher(key);
    for (std::size_t offset = 0; offset < data.size(); offset += 16) {
        cipher.encryptBlock(reinterpret_cast<std::uint8_t*>(&data[offset]));
    }
    return data;
}

std::string desBlocks(const std::string& key, std::string data) {
    Crypto::Des cipher(key);
    for (std::size_t offset = 0; offset < data.size(); offset += 8) {
        cipher.encryptBlock(reinterpret_cast<std::uint8_t*>(&data[offset]));
    }
    return data;
}

// The development key file is compiled in unless the build names another one.
bool builtWithDevelopmentKeys() {
    // Only the short DES key is compared, so a change of that key makes the tests with fixed
    // results skip themselves.
    return toHex(bytesOf(Crypto::compiledKeys().shortDes)) == "019578A1D14FD47E";
}

std::string md5Hex(const std::string& text) {
    // The false here asks for the standard MD5 start state, and the one in finalize() for a digest
    // without tags. The text must not be empty, or finalize() throws.
    Crypto::Signature signature(Crypto::Signature::METHOD_MD5, false);
    signature.update(text);
    return signature.finalize(Crypto::CIPHER_NONE, false);
}

TEST(CryptoTest, Md5MatchesTheRfc1321Suite) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.text.empty()) {
            // A signature refuses to finish without data; the context itself still
            // gives the empty digest.
            Crypto::Md5 md5;
            EXPECT_EQ(c.digest, toHex(bytesOf(md5.finish())));
            continue;
        }
        EXPECT_EQ(c.digest, md5Hex(c.text));
    }
}

TEST(CryptoTest, Md5GivesTheSameDigestWhateverTheUpdateSizes) {
    std::string text;
    // 300 bytes are four MD5 blocks of 64 and 44 bytes over. Since 7 is odd, the values run
    // through all 256 bytes, NUL included.
    for (int i = 0; i < 300; ++i) {
        text += static_cast<char>(i * 7);
    }
    const std::string whole = md5Hex(text);
    // Sizes around the 64-byte block leave different remainders: with 63 the second piece adds one
    // byte to fill the first block, with 65 one byte stays over. The last piece may be shorter, as
    // in 128, 128 and 44.
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 128u}) {
        SCOPED_TRACE(piece);
        Crypto::Signature signature(Crypto::Signature::METHOD_MD5, false);
        for (std::size_t offset = 0; offset < text.size(); offset += piece) {
            signature.update(text.substr(offset, piece));
        }
        EXPECT_EQ(whole, signature.finalize(Crypto::CIPHER_NONE, false));
    }
}

TEST(CryptoTest, AesMatchesFips197AppendixC) {
    struct Case {
        const char* key;
        const char* cipherText;
    };
    // The key length picks the variant: 16, 24 and 32 bytes give AES-128, AES-192 and AES-256.
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "DDA97CA4864CDFE06EAF70A0EC0D7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8EA2B7CA516745BFEAFC49904B496089"},
    };
    const std::string plain = fromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.cipherText, toHex(aesBlocks(fromHex(c.key), plain)));
    }
}

TEST(CryptoTest, DesMatchesPublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipherText;
    };
    const Case cases[] = {
        // FIPS 46-3 worked example.
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.cipherText, toHex(desBlocks(fromHex(c.key), fromHex(c.plain))));
    }
}

TEST(CryptoTest, CipherKeysOfAWrongLengthAreRefused) {
    EXPECT_THROW(Crypto::Aes(std::string(20, 'k')), Crypto::Crypto_InvalidInput);
    EXPECT_THROW(Crypto::Aes(std::string()), Crypto::Crypto_InvalidInput);
    // A DES key has exactly 8 bytes. 24 are refused as well, which is why the test of encrypt()
    // cuts the compiled key to its first 8.
    EXPECT_THROW(Crypto::Des(std::string(7, 'k')), Crypto::Crypto_InvalidInput);
    EXPECT_THROW(Crypto::Des(std::string(24, 'k')), Crypto::Crypto_InvalidInput);
}

TEST(CryptoTest, FramePrefixesTheEscapedLengthAndPadsWithNul) {
    struct Case {
        std::string data;
        std::size_t block;
        bool raw;
        std::string framed;
    };
    // In the first row the 3, the newline and abc take 5 bytes, so 11 NULs fill the block of 16. A
    // raw frame has neither length nor escapes, gets no padding when the data already fills its
    // blocks, and stays empty for empty data.
    const Case cases[] = {
        {"abc", 16, false, "3\nabc"s + std::string(11, '\0')},
        {"abc", 8, true, "abc"s + std::string(5, '\0')},
        {"abcdefgh", 8, true, "abcdefgh"},
        {"", 8, true, ""},
        {"0123456789ab", 16, false, "12\n0123456789ab"s + std::string(1, '\0')},
        // '\' doubles and NUL becomes "\0"; the length counts the escaped bytes.
        {"a\\b"s, 8, false, "4\na\\\\b"s + std::string(2, '\0')},
        {"\0x\0"s, 16, false, "5\n\\0x\\0"s + std::string(9, '\0')},
        {"\\\0"s, 8, true, "\\\0"s + std::string(6, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toHex(c.data));
        EXPECT_EQ(toHex(c.framed), toHex(Crypto::frame(c.data, c.block, c.raw)));
    }
    // No length is a multiple of 0, so there would be nothing to pad to.
    EXPECT_THROW(Crypto::frame("abc", 0, true), Crypto::Crypto_InvalidInput);
}

TEST(CryptoTest, MethodTags) {
    // Number 3 has no tag, although encrypt() accepts it as a method. An unknown number gives an
    // error text and not an exception.
    const std::pair<int, const char*> ciphers[] = {{0, "C0"},      {1, "C1"},      {2, "C2"},
                                                   {3, "-ERROR-"}, {4, "-ERROR-"}, {-1, "-ERROR-"}};
    for (const auto& c : ciphers) {
        EXPECT_EQ(c.second, Crypto::methodName(c.first)) << c.first;
    }
    const std::pair<int, const char*> signatures[] = {
        {0, "S0"}, {1, "S1"}, {2, "S2"}, {3, "-ERROR-"}, {-7, "-ERROR-"}};
    for (const auto& s : signatures) {
        EXPECT_EQ(s.second, Crypto::Signature::methodName(s.first)) << s.first;
    }
}

TEST(CryptoTest, EncryptUsesTheCompiledKeys) {
    const Crypto::Keys& keys = Crypto::compiledKeys();
    // These 16 bytes hold one backslash and one NUL and escape to 18. With the digits 18 and a
    // newline that makes 21 bytes, which fill two AES blocks or three DES blocks.
    const std::string data = "seal me\\\0 please"s;
    EXPECT_EQ(data, Crypto::encrypt(data, Crypto::CIPHER_NONE));
    EXPECT_EQ(toHex(aesBlocks(bytesOf(keys.aes), Crypto::frame(data, 16, false))),
              toHex(Crypto::encrypt(data, Crypto::CIPHER_AES)));
    EXPECT_EQ(toHex(desBlocks(bytesOf(keys.des).substr(0, 8), Crypto::frame(data, 8, false))),
              toHex(Crypto::encrypt(data, Crypto::CIPHER_DES)));
    // Short DES uses neither length nor escapes, so the 16 bytes go in as they are, as two blocks.
    std::string shortInput = Crypto::frame(data, 8, true).substr(0, 16);
    EXPECT_EQ(toHex(desBlocks(bytesOf(keys.shortDes), shortInput)),
              toHex(Crypto::encrypt(data, Crypto::CIPHER_SHORT_DES)));
}

TEST(CryptoTest, ShortDesNeverEnciphersBytesOfAnEarlierCall) {
    const std::string shortKey = bytesOf(Crypto::compiledKeys().shortDes);
    const std::string expected =
        toHex(desBlocks(shortKey, std::string("abc") + std::string(13, '\0')));
    // The longer text goes first on purpose: if its bytes stayed in a buffer, they would follow
    // abc in the next result, where 13 NULs are expected. That result has two blocks, although abc
    // would fit into one.
    Crypto::encrypt("0123456789abcdefghijklmnopqrstuvwxyz", Crypto::CIPHER_SHORT_DES);
    std::string result = Crypto::encrypt("abc", Crypto::CIPHER_SHORT_DES);
    EXPECT_EQ(16u, result.size());
    EXPECT_EQ(expected, toHex(result));
}

TEST(CryptoTest, EncryptRefusesEmptyInputAndUnknownMethods) {
    for (int method : {1, 2, 3}) {
        SCOPED_TRACE(method);
        EXPECT_THROW(Crypto::encrypt("", method), Crypto::Crypto_InvalidInput);
    }
    EXPECT_EQ("", Crypto::encrypt("", Crypto::CIPHER_NONE));
    for (int method : {4, -1, 100}) {
        SCOPED_TRACE(method);
        // Caught by hand so that the type name can be checked; an exception of another type leaves
        // the loop and fails the test.
        try {
            Crypto::encrypt("x", method);
            ADD_FAILURE() << "no exception";
        } catch (const Crypto::Crypto_InvalidMethod& error) {
            EXPECT_EQ("Crypto_InvalidMethod", error.getTypeName());
        }
    }
}

TEST(CryptoTest, AesSealIs64Or96DigitsByTheEscapedDigestLength) {
    // 16 digest bytes escape to 16..32 bytes: up to 29 escaped bytes frame into two
    // AES blocks, from 30 on into three.
    struct Case {
        int nulBytes;
        std::size_t digits;
    };
    // Each NUL adds one byte to the 16: 13 of them give 29, and with the length and the newline 32
    // bytes, exactly two blocks or 64 digits. One more gives 33 bytes, three blocks and 96 digits.
    const Case cases[] = {{0, 64}, {13, 64}, {14, 96}, {16, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nulBytes);
        std::string digest = std::string(c.nulBytes, '\0') + std::string(16 - c.nulBytes, 'd');
        std::string hex = toHex(Crypto::encrypt(digest, Crypto::CIPHER_AES));
        EXPECT_EQ(c.digits, hex.size());
    }
}

TEST(CryptoTest, RollingHashTakesBytesAsSigned) {
    struct Case {
        std::string text;
        std::uint64_t rolling;
    };
    // Each step multiplies by 37 and adds the byte as a signed number, modulo 2 to the power 64.
    // For FF 01 that is -1 * 37 + 1 = -36, and in the last row E9 adds -23.
    const Case cases[] = {
        {"abc", (97u * 37u + 98u) * 37u + 99u},
        {"\x80", static_cast<std::uint64_t>(-128)},
        {"\xff\x01", static_cast<std::uint64_t>(-36)},
        {"a\xe9", 97u * 37u + static_cast<std::uint64_t>(-23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toHex(c.text));
        Crypto::Signature signature(Crypto::Signature::METHOD_ROLLING, false);
        signature.update(c.text);
        EXPECT_EQ(c.rolling, signature.getRolling());
        // The hash is written in decimal digits, and those characters in hex: abc gives 136518 and
        // so 313336353138.
        EXPECT_EQ("C0(S1):" + toHex(std::to_string(c.rolling)),
                  signature.finalize(Crypto::CIPHER_NONE, true));
    }
}

TEST(CryptoTest, FinalizeWithoutCipherGivesTheTagsAndThePlainDigest) {
    Crypto::Signature signature(Crypto::Signature::METHOD_MD5, false);
    signature.update("abc");
    EXPECT_EQ("C0(S2):900150983CD24FB0D6963F7D28E17F72",
              signature.finalize(Crypto::CIPHER_NONE, true));
    // Finishing twice gives the same digest; the rolling hash stays available.
    EXPECT_EQ("900150983CD24FB0D6963F7D28E17F72", signature.finalize(Crypto::CIPHER_NONE, false));
    // The last argument picks the method for this one call. That works because update() has fed
    // the rolling hash too, though the signature was made for MD5.
    EXPECT_EQ(toHex(std::to_string(signature.getRolling())),
              signature.finalize(Crypto::CIPHER_NONE, false, Crypto::Signature::METHOD_ROLLING));
}

TEST(CryptoTest, AlternativeStartUsesTheCompiledStartState) {
    Crypto::Signature signature(Crypto::Signature::METHOD_MD5, true);
    signature.update("abc");
    Crypto::Md5 expected(Crypto::compiledKeys().md5Start);
    expected.update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    const std::string digest = bytesOf(expected.finish());
    EXPECT_EQ(toHex(digest), signature.finalize(Crypto::CIPHER_NONE, false));
    // This is the standard digest of abc; an equal result would mean that the compiled start state
    // had no effect.
    EXPECT_NE("900150983CD24FB0D6963F7D28E17F72", toHex(digest));
    const std::string seal = signature.finalize(Crypto::CIPHER_AES, true);
    // The cipher gets the 16 digest bytes themselves, framed with length and escapes, and not
    // their hex text.
    EXPECT_EQ("C2(S2):" + toHex(aesBlocks(bytesOf(Crypto::compiledKeys().aes),
                                          Crypto::frame(digest, 16, false))),
              seal);
}

TEST(CryptoTest, SignatureStateRules) {
    Crypto::Signature signature(Crypto::Signature::METHOD_MD5, true);
    // The failed call does not close the signature: the update() that follows is accepted.
    EXPECT_THROW(signature.finalize(Crypto::CIPHER_AES, true),
                 Crypto::Signature::Signature_NoDigest);
    signature.update("first block\n");
    const std::string first = signature.finalize(Crypto::CIPHER_AES, true);
    EXPECT_TRUE(signature.isFinalized());
    EXPECT_THROW(signature.update("more"), Crypto::Signature::Digest_AlreadyFinalized);

    signature.reset();
    EXPECT_FALSE(signature.hasData());
    EXPECT_FALSE(signature.isFinalized());
    EXPECT_EQ(0u, signature.getRolling());
    EXPECT_THROW(signature.finalize(Crypto::CIPHER_AES, true),
                 Crypto::Signature::Signature_NoDigest);
    signature.update("second block\n");
    // A used signature must match a new one after reset(), so nothing of the first block may
    // remain in the digest.
    Crypto::Signature fresh(Crypto::Signature::METHOD_MD5, true);
    fresh.update("second block\n");
    EXPECT_EQ(fresh.finalize(Crypto::CIPHER_AES, true),
              signature.finalize(Crypto::CIPHER_AES, true));

    signature.reset();
    signature.update("first block\n");
    EXPECT_EQ(first, signature.finalize(Crypto::CIPHER_AES, true));
}

// Method 5 yields an empty digest. Without a cipher that shows as an empty result behind the error
// tag; with AES it reaches the rule that empty data is refused.
TEST(CryptoTest, UnknownSignatureMethodEnciphersNothing) {
    Crypto::Signature signature(Crypto::Signature::METHOD_MD5, false);
    signature.update("abc");
    EXPECT_EQ("C0(-ERROR-):", signature.finalize(Crypto::CIPHER_NONE, true, 5));
    EXPECT_THROW(signature.finalize(Crypto::CIPHER_AES, true, 5), Crypto::Crypto_InvalidInput);
}

TEST(CryptoTest, CompiledKeysAreTheDevelopmentKeysByDefault) {
    // The default build uses keys/development.keys; a build with other keys skips this.
    if (!builtWithDevelopmentKeys()) {
        GTEST_SKIP() << "built with another key file";
    }
    const Crypto::Keys& keys = Crypto::compiledKeys();
    EXPECT_EQ("A8A9D14092AA1B0116D35670FE02B8ECD26A4FAA678263ACB65E3830B344F3E9",
              toHex(bytesOf(keys.aes)));
    EXPECT_EQ("BA3B36A24319440D3BBEEE7CDCF407AD24E9F33BDF7E9D2C", toHex(bytesOf(keys.des)));
    EXPECT_EQ(0xe48b885au, keys.md5Start[0]);
    EXPECT_EQ(0x91d6c445u, keys.md5Start[3]);
}

TEST(CryptoTest, ResultsMatchValuesComputedIndependently) {
    // Computed outside this code base from the development keys: MD5 written from
    // RFC 1321 with the key file's start state, AES and DES from a separate library.
    if (!builtWithDevelopmentKeys()) {
        GTEST_SKIP() << "built with another key file";
    }
    struct Case {
        const char* name;
        std::function<std::string()> result;
        const char* expected;
    };
    const auto sign = [](int method, const std::string& text, int cipher) {
        Crypto::Signature signature(method, true);
        signature.update(text);
        return signature.finalize(cipher, true);
    };
    const auto encryptHex = [](const std::string& data, int cipher) {
        return toHex(Crypto::encrypt(data, cipher));
    };
    // The lengths follow from the framing. The digest of abc has no byte to escape, so the DES
    // seal takes 2 + 1 + 16 = 19 bytes, padded to 24, or 48 digits. The rolling hash of abc and E9
    // is 136518 * 37 - 23 = 5051143, 9 bytes with its length and newline, which fit into one AES
    // block.
    const Case cases[] = {
        {"digest from the start state", [&] { return sign(2, "abc", Crypto::CIPHER_NONE); },
         "C0(S2):C54C9A797CC97BB65621342B90695370"},
        {"DES seal", [&] { return sign(2, "abc", Crypto::CIPHER_DES); },
         "C1(S2):CD69E3341A19E7905B19E70BD0EE980E0A149A4262B569A0"},
        {"rolling hash under AES", [&] { return sign(1, "abc\xe9", Crypto::CIPHER_AES); },
         "C2(S1):BDDE65391B2B6C9FB3B4BCA7C84D583B"},
        {"13 escapes: two AES blocks",
         [&] { return encryptHex(std::string(13, '\0') + "ddd", Crypto::CIPHER_AES); },
         "7E58994CFB3C3F1A2D6E311F6DEC2603380CAB80A307E9FF757C8D634D5EB72D"},
        {"14 escapes: three AES blocks",
         [&] { return encryptHex(std::string(14, '\0') + "dd", Crypto::CIPHER_AES); },
         "1BB3E1B8A12CF29F5B646542B3974CD0AF15416E10A5CDEA512C37612E91E627"
         "05744EB7AC6842805C59B7027901E99C"},
        {"backslashes and NULs",
         [&] {
             // The seven backslashes and seven NULs each grow by one byte: 16 bytes become 30,
             // framed 33, which takes three blocks.
             return encryptHex(std::string(7, '\\') + std::string(7, '\0') + "xy",
                               Crypto::CIPHER_AES);
         },
         "FC72CDE8C6443F48974F9BB3E20978B01396D52CB27DAA3B03952650CA88AA41"
         "7E81586B6674B40CCDA519EA0AC419EA"},
        {"DES", [&] { return encryptHex("seal me\\\0 please"s, Crypto::CIPHER_DES); },
         "809B38D36AD330FA70B4202D1506A59C28244C20FEAC6C4E"},
        {"short DES", [&] { return encryptHex("seal me\\\0 please"s, Crypto::CIPHER_SHORT_DES); },
         "982A9FC1827E30A1EED4D4C50C8534FA"},
        {"short DES of a short text", [&] { return encryptHex("abc", Crypto::CIPHER_SHORT_DES); },
         "4584343AEF5469604A313DF94A95AB9F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.result());
    }
}

TEST(CryptoTest, SignatureFailuresCarryTheirTypeNames) {
    struct Case {
        const char* typeName;
        std::function<void(Crypto::Signature&)> action;
    };
    const Case cases[] = {
        {"Signature_NoDigest", [](Crypto::Signature& s) { s.finalize(Crypto::CIPHER_AES, true); }},
        {"Digest_AlreadyFinalized",
         [](Crypto::Signature& s) {
             // Three steps are needed, because it is finalize() that closes the signature and only
             // the second update() that throws.
             s.update("x");
             s.finalize(Crypto::CIPHER_NONE, false);
             s.update("y");
         }},
        {"Crypto_InvalidInput",
         [](Crypto::Signature& s) {
             s.update("x");
             s.finalize(Crypto::CIPHER_AES, false, 0x7f);
         }},
        {"Crypto_InvalidMethod",
         [](Crypto::Signature& s) {
             // Data goes in first, so that the failure comes from the unknown cipher and not from
             // a missing digest.
             s.update("x");
             s.finalize(9, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        Crypto::Signature signature(Crypto::Signature::METHOD_MD5, true);
        // One handler for the common base type serves all rows, as getTypeName() tells the
        // failures apart.
        try {
            c.action(signature);
            ADD_FAILURE() << "no exception";
        } catch (const VeltraCorelib::Exception& error) {
            EXPECT_EQ(c.typeName, error.getTypeName());
        }
    }
}

} // namespace
