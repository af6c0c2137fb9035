#include "SharedText.h"

#include <cstdint>
#include <ostream>
#include <utility>

namespace Veltra {

struct SharedText::Block {
    explicit Block(std::string_view value) : text(value) {}

    std::uint32_t holders = 1;
    const std::string text;
};

SharedText::SharedText(std::string_view text) : block_(text.empty() ? nullptr : new Block(text)) {}

SharedText::SharedText(const SharedText& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) {
        ++block_->holders;
    }
}

SharedText::SharedText(SharedText&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)) {}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
    if (block_ == other.block_) {
        return *this;
    }
    SharedText copy(other);
    std::swap(block_, copy.block_);
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this != &other) {
        release();
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

SharedText::~SharedText() {
    release();
}

const std::string& SharedText::str() const {
    static const std::string none;
    return block_ != nullptr ? block_->text : none;
}

void SharedText::assign(std::string_view text) {
    if (str() != text) {
        *this = SharedText(text);
    }
}

void SharedText::release() noexcept {
    if (block_ != nullptr && --block_->holders == 0) {
        delete block_;
    }
    block_ = nullptr;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.str();
}

} // namespace Veltra
