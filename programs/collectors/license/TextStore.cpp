#include "TextStore.h"

#include <cstring>

namespace Veltra {

namespace {

const std::size_t BLOCK_BYTES = 64 * 1024;
// A text above this size gets a block of its own, so that little room is lost.
const std::size_t OWN_BLOCK_BYTES = BLOCK_BYTES / 8;

} // namespace

std::string_view TextStore::keep(std::string_view text) {
    if (text.empty()) {
        return std::string_view();
    }
    char* copy = room(text.size());
    std::memcpy(copy, text.data(), text.size());
    return std::string_view(copy, text.size());
}

std::string_view TextStore::keep(std::string_view first, char separator,
                                 std::string_view second) {
    const std::size_t size = first.size() + 1 + second.size();
    char* copy = room(size);
    std::memcpy(copy, first.data(), first.size());
    copy[first.size()] = separator;
    std::memcpy(copy + first.size() + 1, second.data(), second.size());
    return std::string_view(copy, size);
}

void TextStore::clear() {
    blocks_.clear();
    free_ = nullptr;
    left_ = 0;
}

char* TextStore::room(std::size_t size) {
    if (size > OWN_BLOCK_BYTES) {
        blocks_.emplace_back(new char[size]);
        return blocks_.back().get();
    }
    if (size > left_) {
        blocks_.emplace_back(new char[BLOCK_BYTES]);
        free_ = blocks_.back().get();
        left_ = BLOCK_BYTES;
    }
    char* start = free_;
    free_ += size;
    left_ -= size;
    return start;
}

} // namespace Veltra
