#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace Veltra {

// An immutable text that copies share instead of duplicating: the checkouts of a
// large status text name the same few servers, vendors and versions tens of
// thousands of times. One pointer wide, so that each checkout stays small. Like
// SmartPointer, its count is not guarded: the interfaces are single-threaded.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string_view text);
    // Inline, as are str() and release(): tens of thousands of checkouts copy
    // and compare these texts.
    SharedText(const SharedText& other) noexcept : block_(other.block_) {
        if (block_ != nullptr) {
            ++block_->holders;
        }
    }
    SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedText& operator=(const SharedText& other) noexcept {
        if (block_ != other.block_) {
            SharedText copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText() { release(); }

    const std::string& str() const { return block_ != nullptr ? block_->text : none(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return str().empty(); }

    // Keeps the text held when it reads the same, else holds a new one; copies
    // taken before keep what they held.
    void assign(std::string_view text);

    friend bool operator==(const SharedText& left, std::string_view right) {
        return left.str() == right;
    }
    friend bool operator==(std::string_view left, const SharedText& right) { return right == left; }
    friend bool operator!=(const SharedText& left, std::string_view right) {
        return !(left == right);
    }
    friend bool operator!=(std::string_view left, const SharedText& right) {
        return !(right == left);
    }

private:
    struct Block {
        explicit Block(std::string_view value) : text(value) {}
        std::uint32_t holders = 1;
        const std::string text;
    };

    static const std::string& none();
    void release() noexcept {
        if (block_ != nullptr && --block_->holders == 0) {
            delete block_;
        }
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

} // namespace Veltra
