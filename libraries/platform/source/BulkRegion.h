#pragma once

#include <cstddef>

namespace VeltraPlatform {

// Zeroed memory for large buffers that live as long as their owner and are
// filled front to back: mapped as one region and backed by large pages where the
// system grants them, so that filling it takes a fault per large page rather
// than one per small page. Untouched parts take no memory. Not copyable.
class BulkRegion {
public:
    // The size a region is best asked for in: one large page.
    static constexpr std::size_t GRAIN = std::size_t(2) << 20;

    BulkRegion() = default;
    // Maps at least `size` bytes; an empty region when that fails (data() null).
    explicit BulkRegion(std::size_t size);
    ~BulkRegion();
    BulkRegion(BulkRegion&& other) noexcept;
    BulkRegion& operator=(BulkRegion&& other) noexcept;
    BulkRegion(const BulkRegion&) = delete;
    BulkRegion& operator=(const BulkRegion&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void unmap() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace VeltraPlatform
