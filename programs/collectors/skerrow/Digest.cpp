/*
 * Feeds text into one signature and finishes it as the seal text, turning exceptions into false or
 * an empty string. When the constructor could not make the signature, the pointer stays null,
 * which reset, update and finalize test first. The seal-line check needs no signature: it looks at
 * a line's form, not at whether the seal matches any text.
 */
#include "Digest.h"

#include <new>

namespace Veltra {

using VeltraCorelib::Crypto;

namespace {

// A seal enciphers at most 48 bytes.
const std::size_t MAX_SEAL_DIGITS = 128;

std::string sealPrefix() {
    return Crypto::methodName(Crypto::CIPHER_AES) + "(" +
           Crypto::Signature::methodName(Crypto::Signature::METHOD_MD5) + "):";
}

} // namespace

Digest::Digest(bool altStart) {
    try {
        signature_.reset(new Crypto::Signature(Crypto::Signature::METHOD_MD5, altStart));
    } catch (...) {
        // Without a signature every update and seal reports failure.
        signature_.reset();
    }
}

Digest::~Digest() = default;

bool Digest::reset() {
    if (!signature_) {
        return false;
    }
    signature_->reset();
    return true;
}

bool Digest::update(std::string_view text) {
    if (!signature_) {
        return false;
    }
    try {
        signature_->update(text);
        return true;
    } catch (...) {
        return false;
    }
}

std::string Digest::finalize(bool withPrefix) {
    if (!signature_) {
        return std::string();
    }
    try {
        return signature_->finalize(Crypto::CIPHER_AES, withPrefix, 0);
    } catch (...) {
        return std::string();
    }
}

bool Digest::isSealLine(const std::string& line) {
    static const std::string prefix = sealPrefix();
    if (line.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // Cannot wrap below zero: a line shorter than the prefix has already failed the comparison.
    const std::size_t digits = line.size() - prefix.size();
    // Two digits make a byte, so 64 digits pass, while 63 or 130 fail, as does lower-case hex.
    return digits > 0 && digits <= MAX_SEAL_DIGITS && digits % 2 == 0 &&
           line.find_first_not_of("0123456789ABCDEF", prefix.size()) == std::string::npos;
}

} // namespace Veltra
