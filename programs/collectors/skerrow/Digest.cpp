#include "Digest.h"

#include <new>

namespace Veltra {

using VeltraCorelib::Crypto;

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

bool Digest::update(const std::string& text) {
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

} // namespace Veltra
