/*
 * Hashes text with two digests at once and enciphers strings with AES or DES under the keys that
 * compiledKeys() returns. Signature::update feeds each piece of text to both a rolling number and
 * MD5; finalize picks one of them, sends its plain form through Crypto::encrypt and returns hex,
 * with or without a prefix naming the two methods. For the full ciphers, encrypt frames the data
 * to whole blocks, then a cipher object whose round keys were expanded in its constructor
 * enciphers them in place, one by one. A signature needs an update before finalize, and once its
 * MD5 digest has been taken it refuses more text until reset.
 */
#include "Crypto.h"

#include "StringTools.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace VeltraCorelib {

namespace {

// A message with a % is thrown with one value streamed into its ParamStream, the others with an
// empty one; keep the two in step.
const char* const INVALID_METHOD_MESSAGE = "@crypto.invalid-method{Invalid cipher method %};";
const char* const INVALID_INPUT_MESSAGE = "@crypto.invalid-input{Invalid input: %};";
const char* const OUT_OF_MEMORY_MESSAGE = "@out-of-memory{Out of memory};";
const char* const ALREADY_FINALIZED_MESSAGE =
    "@crypto.digest-finalized{The digest is already finalized};";
const char* const NO_DIGEST_MESSAGE = "@crypto.no-digest{No data to digest};";
// Both methodName functions return this for a number they have no case for, so an unknown method
// shows up in the prefix instead of throwing.
const char* const ERROR_TAG = "-ERROR-";

const std::size_t AES_BLOCK = 16;
// Also the exact key length Crypto::Des accepts, which is why encrypt cuts the DES key to it.
const std::size_t DES_BLOCK = 8;
// Short DES: at most this many framed bytes are taken, of which the first two DES
// blocks are enciphered.
const std::size_t SHORT_DES_INPUT = 32;
// Two DES blocks; it has to match the two encryptBlock calls in encryptShortDes.
const std::size_t SHORT_DES_OUTPUT = 16;

// The line comes in as an argument because __LINE__ must be expanded where the throw stands; used
// in here it would give the same line for each error.
std::string tag(int line) {
    return Exception::makeSourceTag(__FILE__, line);
}

// The cipher constructors and frame rely on this not returning: the code after their checks takes
// the sizes as valid.
[[noreturn]] void throwInvalidInput(const std::string& what, int line) {
    ParamStream parameters;
    parameters << what;
    throw Crypto::Crypto_InvalidInput(INVALID_INPUT_MESSAGE, tag(line), parameters);
}

// Takes an explicit count, so zero bytes inside a key or digest do not end the string early.
std::string keyText(const std::uint8_t* bytes, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

// ---- MD5 (RFC 1321) ----

const std::uint32_t MD5_SINE[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Indexed by [step / 16][step % 4]: step 21 takes row 1, column 1, a rotation by 9.
const int MD5_SHIFTS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The count must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value. MD5_SHIFTS stays within 4 to 23.
std::uint32_t rotateLeft(std::uint32_t value, int count) {
    return (value << count) | (value >> (32 - count));
}

// ---- AES (FIPS 197) ----

struct AesTables {
    std::uint8_t sbox[256];

    // Computes the S-box instead of storing it: each byte is replaced by its inverse in the field,
    // which is then XORed with four rotations of itself and 0x63. For a = 1 the inverse is 1, and
    // 1 ^ 2 ^ 4 ^ 8 ^ 16 ^ 0x63 gives 0x7c.
    AesTables() {
        // Powers of the generator 3 give the multiplicative inverses in GF(2^8).
        std::uint8_t power[255];
        std::uint8_t logarithm[256] = {};
        std::uint8_t value = 1;
        for (int i = 0; i < 255; ++i) {
            power[i] = value;
            logarithm[value] = static_cast<std::uint8_t>(i);
            // Multiplies by 3, as value ^ 2 * value. The powers of 3 run through all 255 nonzero
            // bytes before repeating, so the loop sets every logarithm but that of 0.
            value = static_cast<std::uint8_t>(value ^ times2(value));
        }
        for (int a = 0; a < 256; ++a) {
            // Zero has no inverse and stands for itself. The modulo is there for a = 1, whose
            // logarithm is 0: index 255 would lie past the end of power.
            std::uint8_t inverse = a == 0 ? 0 : power[(255 - logarithm[a]) % 255];
            sbox[a] = static_cast<std::uint8_t>(inverse ^ rotate(inverse, 1) ^ rotate(inverse, 2) ^
                                                rotate(inverse, 3) ^ rotate(inverse, 4) ^ 0x63);
        }
    }

    // Doubling in GF(2^8): when the top bit is shifted out, XOR with 0x1b reduces the result. 0x80
    // becomes 0x100, the XOR makes it 0x11b, and the cast leaves 0x1b.
    static std::uint8_t times2(std::uint8_t value) {
        return static_cast<std::uint8_t>((value << 1) ^ ((value & 0x80) != 0 ? 0x1b : 0));
    }

    static std::uint8_t rotate(std::uint8_t value, int count) {
        return static_cast<std::uint8_t>((value << count) | (value >> (8 - count)));
    }
};

const AesTables& aesTables() {
    // Built on the first call; the language guarantees that a local static is initialized once
    // even when several threads arrive together.
    static const AesTables tables;
    return tables;
}

// Substitutes the four bytes of a key-schedule word, each staying in its place.
std::uint32_t subWord(std::uint32_t word) {
    const std::uint8_t* sbox = aesTables().sbox;
    return (static_cast<std::uint32_t>(sbox[word >> 24]) << 24) |
           (static_cast<std::uint32_t>(sbox[(word >> 16) & 0xff]) << 16) |
           (static_cast<std::uint32_t>(sbox[(word >> 8) & 0xff]) << 8) | sbox[word & 0xff];
}

// The state is stored column by column, and each key word covers one column with its top byte in
// row 0. For the word 0x00010203, row 2 shifts by 8 and takes 0x02.
void addRoundKey(std::uint8_t* state, const std::uint32_t* words) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            state[4 * column + row] ^= static_cast<std::uint8_t>(words[column] >> (24 - 8 * row));
        }
    }
}

void subBytesShiftRows(std::uint8_t* state) {
    const std::uint8_t* sbox = aesTables().sbox;
    std::uint8_t old[AES_BLOCK];
    // The copy is needed because the row shift reads bytes from columns that the loop has already
    // overwritten.
    std::memcpy(old, state, AES_BLOCK);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Row r moves left by r columns, wrapping round: column 3, row 2 takes its byte from
            // column 5 % 4 = 1, which is old[6].
            state[4 * column + row] = sbox[old[4 * ((column + row) % 4) + row]];
        }
    }
}

void mixColumns(std::uint8_t* state) {
    for (int column = 0; column < 4; ++column) {
        std::uint8_t* a = state + 4 * column;
        std::uint8_t all = static_cast<std::uint8_t>(a[0] ^ a[1] ^ a[2] ^ a[3]);
        // By the time row 3 needs its neighbour, a[0] holds the new value, so the old one is kept
        // here.
        std::uint8_t first = a[0];
        // b[i] = a[i] ^ all ^ 2 * (a[i] ^ a[i + 1]), the usual xtime form.
        for (int row = 0; row < 4; ++row) {
            std::uint8_t next = row == 3 ? first : a[row + 1];
            // XOR with all leaves the sum of the other three bytes, and the doubled term adds 2 *
            // a[row] and 2 * next. Together this is the matrix row 2, 3, 1, 1 with a single
            // doubling per byte.
            a[row] = static_cast<std::uint8_t>(a[row] ^ all ^ AesTables::times2(a[row] ^ next));
        }
    }
}

// ---- DES (FIPS 46-3) ----

// The tables as FIPS 46-3 prints them, row by row.
// clang-format off
const std::uint8_t DES_IP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,
    60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6,
    64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17,  9, 1,
    59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5,
    63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of DES_IP: that table brings bit 58 to place 1, and entry 58 here is 1, which takes
// it back.
const std::uint8_t DES_FP[64] = {
    40, 8, 48, 16, 56, 24, 64, 32,
    39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30,
    37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28,
    35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26,
    33, 1, 41,  9, 49, 17, 57, 25};

// Widens 32 bits to 48: each group of four also gets the bit on either side of it, with bits 32
// and 1 treated as neighbours.
const std::uint8_t DES_E[48] = {
    32,  1,  2,  3,  4,  5,
     4,  5,  6,  7,  8,  9,
     8,  9, 10, 11, 12, 13,
    12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21,
    20, 21, 22, 23, 24, 25,
    24, 25, 26, 27, 28, 29,
    28, 29, 30, 31, 32,  1};

const std::uint8_t DES_P[32] = {
    16,  7, 20, 21,
    29, 12, 28, 17,
     1, 15, 23, 26,
     5, 18, 31, 10,
     2,  8, 24, 14,
    32, 27,  3,  9,
    19, 13, 30,  6,
    22, 11,  4, 25};

// Bits 8, 16 and so on up to 64 do not occur, so the lowest bit of each key byte has no effect on
// the subkeys.
const std::uint8_t DES_PC1[56] = {
    57, 49, 41, 33, 25, 17,  9,
     1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27,
    19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,
     7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29,
    21, 13,  5, 28, 20, 12,  4};

const std::uint8_t DES_PC2[48] = {
    14, 17, 11, 24,  1,  5,
     3, 28, 15,  6, 21, 10,
    23, 19, 12,  4, 26,  8,
    16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55,
    30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53,
    46, 42, 50, 36, 29, 32};

// The shifts add up to 28, the width of a key half, so after 16 rounds both halves are back where
// they began.
const int DES_SHIFTS[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each line of 16 is one row of a box, and desRound reads it as [box][row * 16 + column].
const std::uint8_t DES_SBOX[8][64] = {
    {14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
      0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
      4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
     15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13},
    {15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
      3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
      0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
     13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9},
    {10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
     13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
     13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
      1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12},
    { 7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
     13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
     10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
      3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14},
    { 2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
     14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
      4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
     11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3},
    {12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
     10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
      9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
      4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13},
    { 4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
     13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
      1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
      6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12},
    {13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
      1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
      7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
      2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11}};
// clang-format on

// Output bit i (counted from the top) is input bit table[i] (1-based from the top of
// an inputBits-wide value).
std::uint64_t permute(std::uint64_t input, const std::uint8_t* table, int count, int inputBits) {
    std::uint64_t output = 0;
    for (int i = 0; i < count; ++i) {
        // Entry 1 shifts by inputBits - 1 and so takes the top bit; entry inputBits shifts by 0.
        // An inputBits that does not fit the table would pick the wrong bits without any error.
        output = (output << 1) | ((input >> (inputBits - table[i])) & 1);
    }
    return output;
}

// The DES round function: widen the half to 48 bits, mix in the subkey, shrink it to 32 bits
// through the eight boxes, then scatter those bits with DES_P.
std::uint32_t desRound(std::uint32_t right, std::uint64_t subkey) {
    std::uint64_t mixed = permute(right, DES_E, 48, 32) ^ subkey;
    std::uint64_t substituted = 0;
    for (int box = 0; box < 8; ++box) {
        // Box 0 takes the top six of the 48 bits (shift 42), box 7 the lowest six (shift 0).
        unsigned bits = static_cast<unsigned>((mixed >> (42 - 6 * box)) & 0x3f);
        // The two outer bits form the row and the four inner ones the column. For 011011 the row
        // is 01 = 1 and the column 1101 = 13, where box 0 holds 5.
        unsigned row = ((bits & 0x20) >> 4) | (bits & 1);
        unsigned column = (bits >> 1) & 0xf;
        substituted = (substituted << 4) | DES_SBOX[box][row * 16 + column];
    }
    return static_cast<std::uint32_t>(permute(substituted, DES_P, 32, 32));
}

// Reads exactly 8 bytes. The first byte ends up on top, so that bit 1 of the DES tables is the top
// bit of the first byte, whatever the byte order of the machine.
std::uint64_t loadBigEndian(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

void storeBigEndian(std::uint64_t value, std::uint8_t* bytes) {
    // Filled from the last byte backwards, since each step peels off the lowest byte of the value.
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

} // namespace

// ---- Crypto::Md5 ----

const std::array<std::uint32_t, 4>& Crypto::Md5::standardStart() {
    static const std::array<std::uint32_t, 4> start = {0x67452301, 0xefcdab89, 0x98badcfe,
                                                       0x10325476};
    return start;
}

Crypto::Md5::Md5(const std::array<std::uint32_t, 4>& start) : state_(start) {}

void Crypto::Md5::reset(const std::array<std::uint32_t, 4>& start) {
    state_ = start;
    // Has to go with the state: update works out from this count how full the buffer is.
    bitCount_ = 0;
    buffer_.fill(0);
}

// Hashes whole 64-byte blocks as they fill up and keeps the remainder in buffer_. With 10 bytes
// waiting and 70 new ones, 54 complete the first block and the other 16 move to the start of the
// buffer.
void Crypto::Md5::update(const std::uint8_t* data, std::size_t length) {
    // The fill level is the byte count modulo 64, and must be read before the count grows on the
    // next line.
    std::size_t index = static_cast<std::size_t>((bitCount_ >> 3) & 63);
    bitCount_ += static_cast<std::uint64_t>(length) << 3;
    std::size_t room = 64 - index;
    std::size_t done = 0;
    if (length >= room) {
        std::memcpy(buffer_.data() + index, data, room);
        transform(buffer_.data());
        // Further whole blocks are hashed straight from the caller's memory, without passing
        // through the buffer.
        for (done = room; done + 64 <= length; done += 64) {
            transform(data + done);
        }
        index = 0;
    }
    // Also keeps memcpy from being called for an empty piece, whose pointer may be null.
    if (length > done) {
        std::memcpy(buffer_.data() + index, data + done, length - done);
    }
}

// Pads and hashes the last block, which changes the state: a second call without a reset would
// give another digest. Signature therefore keeps the result in digest_.
std::array<std::uint8_t, 16> Crypto::Md5::finish() {
    std::uint8_t length[8];
    // The length is saved before padding, because the update calls below add the padding to
    // bitCount_ as well.
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<std::uint8_t>(bitCount_ >> (8 * i));
    }
    std::size_t index = static_cast<std::size_t>((bitCount_ >> 3) & 63);
    // Fills up to byte 56 of a block, leaving 8 bytes for the length, and adds at least one byte.
    // Index 55 needs 1 byte; index 56 no longer leaves room, so it takes 64 and runs into the next
    // block.
    std::size_t padding = index < 56 ? 56 - index : 120 - index;
    std::uint8_t pad[64] = {0x80};
    update(pad, padding);
    // These 8 bytes complete the block, so update runs the last transform here and state_ is final
    // afterwards.
    update(length, sizeof length);
    std::array<std::uint8_t, 16> digest;
    for (int i = 0; i < 16; ++i) {
        digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    }
    return digest;
}

void Crypto::Md5::transform(const std::uint8_t* block) {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        // MD5 words are little-endian; building them byte by byte gives the same result on any
        // machine and needs no aligned input.
        words[i] = static_cast<std::uint32_t>(block[4 * i]) |
                   (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
                   (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) |
                   (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t mixed;
        int word;
        // Each group of 16 steps has its own mixing function and its own order of reading the
        // words. In the second group, steps 16, 17 and 18 read words 1, 6 and 11.
        switch (i / 16) {
        case 0:
            mixed = (b & c) | (~b & d);
            word = i;
            break;
        case 1:
            mixed = (d & b) | (~d & c);
            word = (5 * i + 1) % 16;
            break;
        case 2:
            mixed = b ^ c ^ d;
            word = (3 * i + 5) % 16;
            break;
        default:
            mixed = c ^ (b | ~d);
            word = (7 * i) % 16;
            break;
        }
        std::uint32_t rotated =
            rotateLeft(a + mixed + MD5_SINE[i] + words[word], MD5_SHIFTS[i / 16][i % 4]);
        // The order matters: each variable is handed on before it is overwritten, and b changes
        // last, after c has taken its old value.
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    // Adding to the earlier state, rather than replacing it, chains each block to those before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

// ---- Crypto::Aes ----

Crypto::Aes::Aes(const std::string& key) {
    std::size_t keyWords = key.size() / 4;
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
        throwInvalidInput("AES key of " + std::to_string(key.size()) + " bytes", __LINE__);
    }
    // Key lengths of 16, 24 and 32 bytes give 4, 6 and 8 words, hence 10, 12 and 14 rounds.
    rounds_ = static_cast<int>(keyWords) + 6;
    // One round key of four words per round plus one before the first: 44, 52 or 60 words, so
    // roundKeys_ must have room for 60.
    std::size_t total = 4 * (static_cast<std::size_t>(rounds_) + 1);
    std::uint32_t roundConstant = 0x01;
    for (std::size_t i = 0; i < total; ++i) {
        if (i < keyWords) {
            // The key's own words come first, top byte first. The inner cast to an unsigned byte
            // stops a negative char from spreading ones over the higher bits.
            roundKeys_[i] =
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(key[4 * i])) << 24) |
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(key[4 * i + 1])) << 16) |
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(key[4 * i + 2])) << 8) |
                static_cast<std::uint8_t>(key[4 * i + 3]);
            continue;
        }
        std::uint32_t word = roundKeys_[i - 1];
        if (i % keyWords == 0) {
            // At the start of each key-length group the word is rotated by one byte, substituted
            // and given the round constant in its top byte.
            word = subWord((word << 8) | (word >> 24)) ^ (roundConstant << 24);
            // Doubling in the field, not plain shifting: after 0x80 comes 0x1b, which the longer
            // run of a 16-byte key reaches.
            roundConstant = AesTables::times2(static_cast<std::uint8_t>(roundConstant));
        } else if (keyWords > 6 && i % keyWords == 4) {
            // Reached with 32-byte keys alone, which get an extra substitution halfway through
            // each group of eight words.
            word = subWord(word);
        }
        roundKeys_[i] = roundKeys_[i - keyWords] ^ word;
    }
}

// Enciphers 16 bytes in place. The round keys are only read, so one object serves all the blocks
// of a message.
void Crypto::Aes::encryptBlock(std::uint8_t* block) const {
    addRoundKey(block, roundKeys_.data());
    for (int round = 1; round < rounds_; ++round) {
        subBytesShiftRows(block);
        mixColumns(block);
        addRoundKey(block, roundKeys_.data() + 4 * round);
    }
    // The last round leaves out mixColumns, as AES defines it, and so stands outside the loop.
    subBytesShiftRows(block);
    addRoundKey(block, roundKeys_.data() + 4 * rounds_);
}

// ---- Crypto::Des ----

Crypto::Des::Des(const std::string& key) {
    if (key.size() != DES_BLOCK) {
        throwInvalidInput("DES key of " + std::to_string(key.size()) + " bytes", __LINE__);
    }
    std::uint64_t permuted =
        permute(loadBigEndian(reinterpret_cast<const std::uint8_t*>(key.data())), DES_PC1, 56, 64);
    // Each key half has 28 bits in a 32-bit variable; the mask drops what a shift pushes above
    // them. Rotating 0x8000001 by 1 gives 0x10000003, masked to 0x0000003.
    const std::uint32_t mask = 0x0fffffff;
    std::uint32_t left = static_cast<std::uint32_t>(permuted >> 28) & mask;
    std::uint32_t right = static_cast<std::uint32_t>(permuted) & mask;
    for (int round = 0; round < 16; ++round) {
        int shift = DES_SHIFTS[round];
        left = ((left << shift) | (left >> (28 - shift))) & mask;
        right = ((right << shift) | (right >> (28 - shift))) & mask;
        std::uint64_t joined = (static_cast<std::uint64_t>(left) << 28) | right;
        // The halves keep rotating from round to round, and each subkey is a choice of 48 of their
        // 56 bits at that point.
        subkeys_[round] = permute(joined, DES_PC2, 48, 56);
    }
}

// Enciphers 8 bytes in place with 16 Feistel rounds, each changing one half by a function of the
// other.
void Crypto::Des::encryptBlock(std::uint8_t* block) const {
    std::uint64_t permuted = permute(loadBigEndian(block), DES_IP, 64, 64);
    std::uint32_t left = static_cast<std::uint32_t>(permuted >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(permuted);
    for (int round = 0; round < 16; ++round) {
        std::uint32_t next = left ^ desRound(right, subkeys_[round]);
        left = right;
        right = next;
    }
    // The right half goes on top, undoing the exchange that the loop also made after its last
    // round.
    std::uint64_t swapped = (static_cast<std::uint64_t>(right) << 32) | left;
    storeBigEndian(permute(swapped, DES_FP, 64, 64), block);
}

// ---- Crypto::Signature ----

Crypto::Signature::Signature(std::int32_t method, bool altStart)
    : method_(method), altStart_(altStart) {
    // Must follow the setting of altStart_, which reset reads to choose the MD5 starting state.
    reset();
}

// Makes the object ready for a new text. The method and the choice of starting state stay as
// constructed.
void Crypto::Signature::reset() {
    rolling_ = 0;
    md5_.reset(altStart_ ? compiledKeys().md5Start : Md5::standardStart());
    hasData_ = false;
    finalized_ = false;
    digest_.fill(0);
}

void Crypto::Signature::update(std::string_view text) {
    // Set only when the MD5 digest is taken; finalizing with the rolling method leaves the
    // signature open for more text.
    if (finalized_) {
        throw Digest_AlreadyFinalized(ALREADY_FINALIZED_MESSAGE, tag(__LINE__), ParamStream());
    }
    // The sum wraps modulo 2^64. For "ab" it is 97 * 37 + 98 = 3687, while a byte 0xff counts as
    // -1 and lowers the sum by one.
    for (char c : text) {
        // The byte counts as a signed 8-bit value, as the readers of the seal take it.
        rolling_ = rolling_ * 37 + static_cast<std::uint64_t>(
                                       static_cast<std::int64_t>(static_cast<std::int8_t>(c)));
    }
    md5_.update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // Set for an empty text too, so one update with "" is enough for finalize to go ahead.
    hasData_ = true;
}

std::string Crypto::Signature::finalize(int cipherMethod, bool withPrefix, int signatureMethod) {
    if (!hasData_) {
        throw Signature_NoDigest(NO_DIGEST_MESSAGE, tag(__LINE__), ParamStream());
    }
    // 0 means the method given to the constructor; another value overrides it for this call alone.
    int method = signatureMethod != 0 ? signatureMethod : method_;
    // For a method that is neither rolling nor MD5 the plain digest is empty: CIPHER_NONE passes
    // that on, while a real cipher makes encrypt throw Crypto_InvalidInput.
    std::string hex = StringTools::toHex(encrypt(plainDigest(method), cipherMethod));
    if (!withPrefix) {
        return hex;
    }
    // AES over MD5 gives "C2(S2):" and then the hex. The cipher's name needs the Crypto:: in
    // front, since the bare name means Signature's own function.
    return Crypto::methodName(cipherMethod) + "(" + methodName(method) + "):" + hex;
}

std::string Crypto::Signature::plainDigest(int method) {
    if (method == METHOD_ROLLING) {
        // The rolling value is passed on as decimal text, whereas MD5 yields its 16 raw bytes.
        return std::to_string(rolling_);
    }
    if (method != METHOD_MD5) {
        return std::string();
    }
    // The digest is computed once and kept, so finalize can be called again, for instance with
    // another cipher.
    if (!finalized_) {
        digest_ = md5_.finish();
        finalized_ = true;
    }
    return keyText(digest_.data(), digest_.size());
}

std::string Crypto::Signature::methodName(int method) {
    switch (method) {
    case 0:
        return "S0";
    case METHOD_ROLLING:
        return "S1";
    case METHOD_MD5:
        return "S2";
    default:
        return ERROR_TAG;
    }
}

// ---- Crypto ----

template <typename Cipher>
std::string Crypto::encryptFramed(const Cipher& cipher, const std::string& data,
                                  std::size_t blockSize) {
    std::string framed = frame(data, blockSize, false);
    std::string output = allocate(framed.size());
    std::memcpy(&output[0], framed.data(), framed.size());
    // frame has padded to a multiple of blockSize, so the last step still covers a full block.
    for (std::size_t offset = 0; offset < output.size(); offset += blockSize) {
        cipher.encryptBlock(reinterpret_cast<std::uint8_t*>(&output[offset]));
    }
    return output;
}

std::string Crypto::encrypt(const std::string& data, int method) {
    // Comes before the other checks, so without a cipher even empty data is returned unchanged.
    if (method == CIPHER_NONE) {
        return data;
    }
    if (method != CIPHER_DES && method != CIPHER_AES && method != CIPHER_SHORT_DES) {
        ParamStream parameters;
        parameters << static_cast<std::int32_t>(method);
        throw Crypto_InvalidMethod(INVALID_METHOD_MESSAGE, tag(__LINE__), parameters);
    }
    if (data.empty()) {
        throwInvalidInput("empty data", __LINE__);
    }
    const Keys& keys = compiledKeys();
    switch (method) {
    case CIPHER_DES:
        // Single DES: only the first 8 bytes of the DES key take part.
        return encryptFramed(Des(keyText(keys.des.data(), DES_BLOCK)), data, DES_BLOCK);
    case CIPHER_AES:
        return encryptFramed(Aes(keyText(keys.aes.data(), keys.aes.size())), data, AES_BLOCK);
    // The check above has let through just the three ciphers, so this is CIPHER_SHORT_DES.
    default:
        return encryptShortDes(data);
    }
}

// Brings data to whole blocks by adding zero bytes. Unless raw is set, the text is escaped and its
// length written in front: an escaped text "abc" with blocks of 8 becomes "3", a newline, "abc"
// and three zeros.
std::string Crypto::frame(const std::string& data, std::size_t blockSize, bool raw) {
    if (blockSize == 0) {
        throwInvalidInput("block size 0", __LINE__);
    }
    std::string text;
    if (raw) {
        text = data;
    } else {
        std::string escaped = StringTools::escape(data, '\0', '0', '\\');
        // The length counts the escaped text, so the padding can be told from the data.
        text = std::to_string(escaped.size()) + "\n" + escaped;
    }
    std::size_t rest = text.size() % blockSize;
    // Text that already fills its blocks gets no extra one, and raw empty data stays empty.
    if (rest != 0) {
        text.append(blockSize - rest, '\0');
    }
    return text;
}

std::string Crypto::methodName(int method) {
    switch (method) {
    case CIPHER_NONE:
        return "C0";
    case CIPHER_DES:
        return "C1";
    case CIPHER_AES:
        return "C2";
    default:
        return ERROR_TAG;
    }
}

// Turns a failed allocation into Crypto_OutOfMemory, so callers meet the library's own exception
// type.
std::string Crypto::allocate(std::size_t size) {
    try {
        return std::string(size, '\0');
    } catch (const std::bad_alloc&) {
        throw Crypto_OutOfMemory(OUT_OF_MEMORY_MESSAGE, tag(__LINE__), ParamStream());
    }
}

std::string Crypto::encryptShortDes(const std::string& data) {
    const Keys& keys = compiledKeys();
    Des cipher(keyText(keys.shortDes.data(), keys.shortDes.size()));
    // Raw framing: no length and no escaping, just zero padding to a multiple of 8.
    std::string framed = frame(data, DES_BLOCK, true);
    // A fresh, zeroed work buffer on every call: input shorter than two blocks must
    // not pick up bytes of an earlier call.
    std::uint8_t work[SHORT_DES_INPUT + 1] = {};
    // The smaller of the two sizes bounds the copy on both sides: long input is cut to fit work,
    // and short input is not read past its end.
    std::memcpy(work, framed.data(), std::min(framed.size(), SHORT_DES_INPUT));
    cipher.encryptBlock(work);
    // Runs even for input of 8 bytes or fewer, where this block is all zeros, so the result is 16
    // bytes for any length.
    cipher.encryptBlock(work + DES_BLOCK);
    std::string output = allocate(SHORT_DES_OUTPUT);
    std::memcpy(&output[0], work, SHORT_DES_OUTPUT);
    return output;
}

} // namespace VeltraCorelib
