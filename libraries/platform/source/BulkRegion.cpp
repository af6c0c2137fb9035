/*
 * Maps anonymous memory whose start and length are multiples of GRAIN, and unmaps it with its
 * owner. The constructor maps one grain too much, trims both ends and sets data_ and size_ only on
 * success, so a failure leaves an empty region. Moves hand the pair over and empty the source, so
 * each mapping is released once.
 */
#include "BulkRegion.h"

#include <cstdint>
#include <utility>

#include <sys/mman.h>

namespace VeltraPlatform {

namespace {

std::size_t roundUp(std::size_t size, std::size_t grain) {
    return (size + grain - 1) / grain * grain;
}

} // namespace

// The mapping is made a grain larger and cut to a grain boundary, where large
// pages can start.
BulkRegion::BulkRegion(std::size_t size) {
    // Rounding up adds less than one grain and the spare adds one more, so this bound keeps both
    // sums from wrapping.
    if (size == 0 || size > SIZE_MAX - 2 * GRAIN) {
        return;
    }
    const std::size_t wanted = roundUp(size, GRAIN);
    const std::size_t mapped = wanted + GRAIN;
    void* address =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
        return;
    }
    char* const start = static_cast<char*>(address);
    char* const aligned =
        reinterpret_cast<char*>(roundUp(reinterpret_cast<std::uintptr_t>(start), GRAIN));
    // For 3 MiB, wanted is 4 and mapped 6; a mapping that starts 0.5 MiB past a boundary loses 1.5
    // MiB here and 0.5 MiB at the tail.
    const std::size_t head = static_cast<std::size_t>(aligned - start);
    if (head > 0) {
        ::munmap(start, head);
    }
    if (mapped - head > wanted) {
        ::munmap(aligned + wanted, mapped - head - wanted);
    }
    // Only advice: without large pages the region works page by page.
    ::madvise(aligned, wanted, MADV_HUGEPAGE);
    data_ = aligned;
    size_ = wanted;
}

BulkRegion::~BulkRegion() {
    unmap();
}

BulkRegion::BulkRegion(BulkRegion&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

BulkRegion& BulkRegion::operator=(BulkRegion&& other) noexcept {
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void BulkRegion::unmap() noexcept {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
    }
    data_ = nullptr;
    size_ = 0;
}

} // namespace VeltraPlatform
