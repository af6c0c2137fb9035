#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace Veltra {

// An immutable text that copies share instead of duplicating: the checkouts of a
// large status text name the same few servers, vendors and versions tens of
// thousands of times. One pointer wide, so that each checkout stays small. Like
// SmartPointer, its count is not guarded: the interfaces are single-threaded.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string_view text);
    SharedText(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept;
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText();

    const std::string& str() const;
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
    struct Block;

    void release() noexcept;

    Block* block_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

} // namespace Veltra
