#pragma once

#include "libraries/corelib/source/Exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VeltraCorelib {

// The seal ciphers: AES-256 and DES in ECB over a framed text, a short DES form, and
// the digest state (rolling hash or MD5) that a seal is computed from. The keys and
// the non-standard MD5 start state are compiled in from the build's key file.
class Crypto {
public:
    VELTRA_NESTED_EXCEPTION(Crypto_InvalidMethod)
    VELTRA_NESTED_EXCEPTION(Crypto_InvalidInput)
    VELTRA_NESTED_EXCEPTION(Crypto_OutOfMemory)

    static constexpr int CIPHER_NONE = 0;
    static constexpr int CIPHER_DES = 1;
    static constexpr int CIPHER_AES = 2;
    static constexpr int CIPHER_SHORT_DES = 3;

    // The secret material of the seal, as the key file gives it.
    struct Keys {
        std::array<std::uint8_t, 32> aes;
        std::array<std::uint8_t, 24> des;
        std::array<std::uint8_t, 8> shortDes;
        std::array<std::uint32_t, 4> md5Start;
    };

    // The keys compiled into this build (defined by the generated key source).
    static const Keys& compiledKeys();

    // An MD5 context (RFC 1321) whose start state the caller chooses.
    class Md5 {
    public:
        // The standard start state.
        static const std::array<std::uint32_t, 4>& standardStart();

        explicit Md5(const std::array<std::uint32_t, 4>& start = standardStart());
        void reset(const std::array<std::uint32_t, 4>& start);
        void update(const std::uint8_t* data, std::size_t length);
        // Pads, appends the bit length and gives the 16 digest bytes; once per reset.
        std::array<std::uint8_t, 16> finish();

    private:
        void transform(const std::uint8_t* block);

        std::array<std::uint32_t, 4> state_;
        std::uint64_t bitCount_ = 0;
        std::array<std::uint8_t, 64> buffer_{};
    };

    // AES (FIPS 197) encryption with a 16-, 24- or 32-byte key.
    class Aes {
    public:
        // Any other key length throws Crypto_InvalidInput.
        explicit Aes(const std::string& key);
        // Enciphers 16 bytes in place.
        void encryptBlock(std::uint8_t* block) const;

    private:
        int rounds_ = 0;
        std::array<std::uint32_t, 60> roundKeys_{};
    };

    // DES (FIPS 46-3) encryption with an 8-byte key (parity bits ignored).
    class Des {
    public:
        // Any other key length throws Crypto_InvalidInput.
        explicit Des(const std::string& key);
        // Enciphers 8 bytes in place.
        void encryptBlock(std::uint8_t* block) const;

    private:
        std::array<std::uint64_t, 16> subkeys_{};
    };

    // The digest state one seal is computed from.
    class Signature {
    public:
        VELTRA_NESTED_EXCEPTION(Digest_AlreadyFinalized)
        VELTRA_NESTED_EXCEPTION(Signature_NoDigest)

        static constexpr std::int32_t METHOD_ROLLING = 1;
        static constexpr std::int32_t METHOD_MD5 = 2;

        // altStart: MD5 starts from the compiled-in state instead of RFC 1321's.
        Signature(std::int32_t method, bool altStart);

        // Back to fresh: no data, not finalised, rolling hash 0.
        void reset();
        // Throws Digest_AlreadyFinalized once the MD5 digest was computed.
        void update(std::string_view text);
        // The digest (signatureMethod 0: this signature's own method) enciphered with
        // cipherMethod, in hex; withPrefix puts "<cipher tag>(<signature tag>):" in front.
        // Throws Signature_NoDigest before the first update.
        std::string finalize(int cipherMethod, bool withPrefix, int signatureMethod = 0);

        static std::string methodName(int method);

        std::int32_t getMethod() const { return method_; }
        std::uint64_t getRolling() const { return rolling_; }
        bool hasData() const { return hasData_; }
        bool isFinalized() const { return finalized_; }

    private:
        std::string plainDigest(int method);

        std::int32_t method_;
        std::uint64_t rolling_ = 0;
        Md5 md5_;
        bool altStart_;
        bool hasData_ = false;
        bool finalized_ = false;
        std::array<std::uint8_t, 16> digest_{};
    };

    // Enciphers data with a cipher method (0 none, 1 DES, 2 AES-256, 3 short DES).
    // Empty data for methods 1 to 3 throws Crypto_InvalidInput; an unknown method
    // throws Crypto_InvalidMethod.
    static std::string encrypt(const std::string& data, int method);
    // Pads data with NUL bytes to a multiple of blockSize; unless raw, the data are
    // first escaped ('\' doubled, NUL as "\0") and prefixed by their decimal length
    // and a line feed.
    static std::string frame(const std::string& data, std::size_t blockSize, bool raw);
    static std::string methodName(int method);

private:
    static std::string allocate(std::size_t size);
    // The framed data enciphered block by block (ECB) with a ready cipher.
    template <typename Cipher>
    static std::string encryptFramed(const Cipher& cipher, const std::string& data,
                                     std::size_t blockSize);
    static std::string encryptShortDes(const std::string& data);
};

} // namespace VeltraCorelib
