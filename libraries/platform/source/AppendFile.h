#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace VeltraPlatform {

// A file that writers append whole blocks to. The file is opened for appending
// (created when missing) and locked exclusively, so the writer can decide from
// its size whether it is new and append one block that no other locking writer
// interleaves with. A block that cannot be written in full is cut off again, so
// the file never holds half a block. Every call returns 0 or an errno value.
//
// The file is opened by the trust rule (Trust::openFile): no link is followed, a
// FIFO or device is never waited on, and in a directory other users may write only
// a file of the effective user's with one link is taken.
class AppendFile {
public:
    // The steps a test can make fail through a fault injector.
    enum class Step { Open, Write, Close };
    // Consulted before each step: 0 lets it go on, an errno value makes it fail
    // with that value (a close still closes).
    using FaultInjector = std::function<int(Step)>;
    // Installs an injector (an empty one removes it); returns the previous one.
    static FaultInjector setFaultInjector(FaultInjector injector);

    AppendFile() = default;
    // Closes (and so unlocks) the file.
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the file for appending (and reading), creating it when missing (mode
    // less the umask; the descriptor is close-on-exec). EBUSY when already open. On
    // failure `reason` is a sentence naming the path and why.
    int open(const std::string& path, std::string& reason, unsigned mode = 0666);
    int open(const std::string& path);
    // Takes the exclusive lock, trying without blocking up to `attempts` times,
    // `waitMilliseconds` apart (FileSystem::sleep); EWOULDBLOCK when still held.
    int lock(unsigned attempts, unsigned waitMilliseconds);
    // The file's size now, in `size`; call under the lock.
    int size(std::int64_t& size) const;
    // The file's permission bits.
    int mode(unsigned& mode) const;
    // Whether path names the open file now (false when the name is gone or names
    // another file, such as after a rename).
    int isAt(const std::string& path, bool& same) const;
    // Writes all of `block` at the end of the file. On any failure the file is
    // truncated back to the size it had before and the write's error is returned.
    int append(const std::string& block);
    // The same for a block given in pieces, written one after the other.
    int append(std::initializer_list<std::string_view> pieces);
    int append(const std::vector<std::string_view>& pieces);
    // Up to count bytes from offset into data (fewer at the end of the file).
    int readAt(std::int64_t offset, std::size_t count, std::string& data) const;
    // Cuts the file back to size bytes; call under the lock.
    int truncate(std::int64_t size);
    // Closes the file; a close error is returned (it may mean lost data).
    int close();

    bool isOpen() const { return fd_ >= 0; }

private:
    int appendPieces(const std::string_view* pieces, std::size_t count);

    int fd_ = -1;
};

} // namespace VeltraPlatform
