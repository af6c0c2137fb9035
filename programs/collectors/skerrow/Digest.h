#pragma once

#include "libraries/corelib/source/Crypto.h"

#include <memory>
#include <string>
#include <string_view>

namespace Veltra {

// The poller's seal digest: one MD5 signature over the lines of a data-file block,
// finished into the AES-enciphered seal text. Never throws.
class Digest {
public:
    explicit Digest(bool altStart);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    // The signature (null when it could not be made); the poller resets it per block.
    VeltraCorelib::Crypto::Signature* getSignature() { return signature_.get(); }
    // Starts a new block; false without a signature.
    bool reset();
    // False without a signature or when the signature refuses the text.
    bool update(std::string_view text);
    // The seal ("C2(S2):" + hex with withPrefix); empty on any failure.
    std::string finalize(bool withPrefix);

    // True for a line finalize(true) could have made: the tags and upper-case hex.
    static bool isSealLine(const std::string& line);

private:
    std::unique_ptr<VeltraCorelib::Crypto::Signature> signature_;
};

} // namespace Veltra
