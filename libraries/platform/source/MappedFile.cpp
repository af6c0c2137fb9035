/*
 * Maps a regular file read-only and gives the mapping to one owner, which unmaps it on close(),
 * destruction or move assignment. open() gets a descriptor and leaves the checks and the mapping
 * to mapDescriptor. mapped_ is kept apart from data_ because an empty file counts as mapped while
 * its pointer stays null.
 */
#include "MappedFile.h"

#include "libraries/platform/source/FileSystem.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {

MappedFile::~MappedFile() {
    close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The mapping held so far must go first, or its address would be lost and its memory never
        // unmapped.
        close();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

int MappedFile::open(const std::string& path) {
    if (mapped_) {
        return EBUSY;
    }
    int fd;
    do {
        fd = ::open(FileSystem::nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno;
    }
    // A mapping needs no open descriptor.
    const int error = mapDescriptor(fd);
    ::close(fd);
    return error;
}

int MappedFile::mapDescriptor(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > SIZE_MAX) {
        return EFBIG;
    }
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file is recorded as mapped without calling it.
    if (size > 0) {
        void* address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) {
            return errno;
        }
        data_ = static_cast<const char*>(address);
    }
    size_ = size;
    mapped_ = true;
    return 0;
}

void MappedFile::releasePages(std::size_t length) const {
    if (data_ == nullptr) {
        return;
    }
    // Only whole pages; the mapping starts on a page.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages a length of 10000 becomes 8192, so the page still partly in use is
    // kept. A length reaching the end covers the last, partial page too, as the kernel rounds the
    // length up.
    const std::size_t whole = length >= size_ ? size_ : length / page * page;
    if (whole > 0) {
        ::madvise(const_cast<char*>(data_), whole, MADV_DONTNEED);
    }
}

void MappedFile::close() {
    if (data_ != nullptr) {
        ::munmap(const_cast<char*>(data_), size_);
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

} // namespace VeltraPlatform
