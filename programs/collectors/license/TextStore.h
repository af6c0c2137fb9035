#pragma once

#include "libraries/platform/source/BulkRegion.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace Veltra {

// Memory of a feature table: its user names, hosts and displays and the arrays of
// its users, placed one after the other in large regions, never moved, and freed
// together. A table of tens of thousands of checkouts keeps them here instead of
// in as many heap blocks, and fills its memory a large page at a time.
class TextStore {
public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // A copy of text that stays valid until clear(). Inline: a large status text
    // keeps a user name and a display for each of its checkouts.
    std::string_view keep(std::string_view text) {
        if (text.empty()) {
            return std::string_view();
        }
        char* copy = room(text.size());
        std::memcpy(copy, text.data(), text.size());
        return std::string_view(copy, text.size());
    }
    // The parts copied one after the other, as one text.
    std::string_view keep(std::string_view first, char separator, std::string_view second);
    // Room for size bytes aligned to `alignment` (a power of two), valid until
    // clear(); never null (std::bad_alloc when no memory is left).
    void* room(std::size_t size, std::size_t alignment);
    void clear();

private:
    char* room(std::size_t size) {
        if (free_ == nullptr || size > left_) {
            return static_cast<char*>(room(size, 1));
        }
        char* const start = free_;
        free_ += size;
        left_ -= size;
        return start;
    }

    std::vector<VeltraPlatform::BulkRegion> regions_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

} // namespace Veltra
