#pragma once

// The seal of a block recomputed the way a reader holding the keys does, shared by
// the digest tests and the poller's end-to-end tests.

#include "libraries/corelib/source/Crypto.h"
#include "libraries/corelib/source/StringTools.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace SkerrowTest {

// MD5 from the keys' start state over every line and its line feed; the digest
// escaped ('\' doubled, NUL as "\0"), prefixed by its length and a line feed, padded
// with NUL bytes to 16-byte blocks; AES-256-ECB; upper-case hex. The framing is
// spelt out here rather than taken from the cipher code it checks.
inline std::string expectedSeal(const std::vector<std::string>& lines) {
    using VeltraCorelib::Crypto;
    const Crypto::Keys& keys = Crypto::compiledKeys();
    Crypto::Md5 md5(keys.md5Start);
    for (const std::string& line : lines) {
        const std::string fed = line + "\n";
        md5.update(reinterpret_cast<const std::uint8_t*>(fed.data()), fed.size());
    }
    const std::array<std::uint8_t, 16> digest = md5.finish();
    std::string escaped;
    for (std::uint8_t byte : digest) {
        if (byte == '\\') {
            escaped += "\\\\";
        } else if (byte == 0) {
            escaped += "\\0";
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    std::string framed = std::to_string(escaped.size()) + "\n" + escaped;
    framed.append((16 - framed.size() % 16) % 16, '\0');
    const Crypto::Aes aes(std::string(keys.aes.begin(), keys.aes.end()));
    for (std::size_t offset = 0; offset < framed.size(); offset += 16) {
        aes.encryptBlock(reinterpret_cast<std::uint8_t*>(&framed[offset]));
    }
    return "C2(S2):" + VeltraCorelib::StringTools::toHex(framed);
}

} // namespace SkerrowTest
