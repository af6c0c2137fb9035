#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VeltraPlatform {

// A file mapped whole and read-only into memory, read in place rather than
// copied. The mapping stays readable when the file is removed afterwards. Its
// pages can be handed back to the system while it is kept: they are read from
// the file again when touched.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the file (a regular one; an empty file maps to an empty view). Returns
    // 0 or an errno value; EBUSY when a file is mapped already.
    int open(const std::string& path);
    // Maps the file open on fd, as open does; fd may be closed afterwards.
    int mapDescriptor(int fd);
    std::string_view view() const { return std::string_view(data_, size_); }
    // Hands the resident pages of the first `length` bytes (of all, by default)
    // back; the view stays valid.
    void releasePages(std::size_t length = SIZE_MAX) const;
    void close();

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

} // namespace VeltraPlatform
