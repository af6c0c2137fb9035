/*
 * Hands out memory by moving free_ through the newest region while left_ counts its remaining
 * bytes; older regions stay in regions_ only to keep earlier views valid.
 */
#include "TextStore.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Veltra {

using VeltraPlatform::BulkRegion;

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
    regions_.clear();
    free_ = nullptr;
    left_ = 0;
}

// What is left of the current region is given up when the room does not fit in it.
void* TextStore::room(std::size_t size, std::size_t alignment) {
    // Bytes up to the next aligned address: at an address ending in 5 with alignment 8 it is 3,
    // and on a multiple of 8 the outer remainder makes it 0.
    const std::size_t skip =
        (alignment - reinterpret_cast<std::uintptr_t>(free_) % alignment) % alignment;
    if (free_ == nullptr || skip + size > left_) {
        BulkRegion region(size > BulkRegion::GRAIN ? size : BulkRegion::GRAIN);
        if (region.data() == nullptr) {
            throw std::bad_alloc();
        }
        free_ = region.data();
        left_ = region.size();
        regions_.push_back(std::move(region));
        // The retry succeeds because the new region holds at least size bytes, provided its start
        // needs no skip.
        return room(size, alignment);
    }
    char* start = free_ + skip;
    free_ = start + size;
    left_ -= skip + size;
    return start;
}

} // namespace Veltra
