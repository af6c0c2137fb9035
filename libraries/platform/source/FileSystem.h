#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace VeltraPlatform {

// The file-system calls of the suite. Every path passes through nativePath first,
// so configured paths written with '\' work; every descriptor opened here is
// close-on-exec. Functions returning int give 0 on success, else an errno value.
class FileSystem {
public:
    struct Status {
        bool isDirectory = false;
        bool isRegular = false;
        bool isWritable = false; // the owner's write permission
        std::int64_t size = 0;
        // Creation time where the file system keeps it, else the change time.
        std::int64_t birthTime = 0;
        std::int64_t accessTime = 0;
        std::int64_t modifyTime = 0;
    };

    // Device and inode: tells whether a path still names the file a stream has open.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity& other) const {
            return device == other.device && inode == other.inode;
        }
    };

    struct Entry {
        std::string name;
        bool isDirectory = false;
        bool isRegular = false;
    };

    using Sleeper = std::function<void(unsigned milliseconds)>;
    using RandomSource = std::function<void(unsigned char* buffer, std::size_t count)>;
    using SteadyClock = std::function<std::int64_t()>;

    // Every '\' becomes '/'.
    static std::string nativePath(const std::string& path);

    // Follows symbolic links.
    static int status(const std::string& path, Status& status);
    static bool exists(const std::string& path);
    static int identity(const std::string& path, Identity& identity);
    static int identity(std::FILE* stream, Identity& identity);

    // The entries of a directory without "." and "..", sorted by name (byte order).
    static int listDirectory(const std::string& directory, std::vector<Entry>& entries);

    // Copies a regular file. Without overwrite an existing target fails (EEXIST) and
    // the copy is made in place (a failed one is removed); with overwrite the target
    // is replaced atomically by a fresh file, as writeFileAtomic does.
    static int copyFile(const std::string& from, const std::string& to, bool overwrite);
    // Renames; across file systems the file is copied and the source removed.
    // Without overwrite an existing target fails (EEXIST).
    static int renameFile(const std::string& from, const std::string& to, bool overwrite);
    // Removes one name: a symbolic link itself, its target never touched; never a
    // directory. The file's own mode plays no part, so there is nothing to retry.
    static int removeFile(const std::string& path);
    static int makeDirectory(const std::string& path);
    // Adds the owner's write permission, or takes every write permission away.
    static int setWritable(const std::string& path, bool writable);
    static int currentDirectory(std::string& directory);

    // fopen with a stdio mode ("rb", "wb", "ab", "r+b", "w+b", "a+b"); the stream is
    // close-on-exec, and a directory is refused (EISDIR). Null on failure.
    static std::FILE* openStream(const std::string& path, const std::string& mode, int& error);
    // 64-bit positioning; origin 0 start, 1 current, 2 end.
    static int seekStream(std::FILE* stream, std::int64_t offset, int origin);
    // -1 on failure.
    static std::int64_t tellStream(std::FILE* stream);
    // Flushes the stream and its file to the disk.
    static int syncStream(std::FILE* stream);
    // An exclusive advisory lock on the stream's file, held until the stream is
    // closed. Tries without blocking, sleeping between attempts through sleep().
    static int lockStream(std::FILE* stream, unsigned attempts, unsigned waitMilliseconds);
    // The same for a descriptor: up to attempts tries, waitMilliseconds apart.
    static int lockDescriptor(int fd, unsigned attempts, unsigned waitMilliseconds);
    static int truncateStream(std::FILE* stream, std::int64_t size);
    // Writes all count bytes to a descriptor, going on after interruptions and short
    // writes; a write that makes no progress is EIO.
    static int writeAll(int fd, const char* data, std::size_t count);

    // Creates a new file holding content; fails with EEXIST when the path exists, so
    // exactly one of several creators wins. A failed write leaves no file behind.
    static int createExclusive(const std::string& path, const std::string& content);
    // Removes the file when accept(content, modify time) is true, where content is
    // read under the same exclusive lock that createExclusive writes under, and the
    // path still names the file that was read. ENOENT: no file; ECANCELED: not
    // accepted; EWOULDBLOCK: another process is writing or removing it right now.
    using RemovalCheck = std::function<bool(const std::string& content, std::int64_t modifyTime)>;
    static int removeIfAccepted(const std::string& path, const RemovalCheck& accept);
    static int readFile(const std::string& path, std::string& content);
    // Reads an open descriptor to its end; content holds what was read before an error.
    // More than maxSize bytes (a file that grows while it is read) fail with EFBIG.
    static int readDescriptor(int fd, std::string& content, std::size_t maxSize = SIZE_MAX);
    static void closeDescriptor(int fd);
    // Replaces (or creates) the file through a new file in the same directory,
    // synced and put in its place at once; on failure the old file is untouched. The
    // new file has no name until it is complete (where the file system allows), so a
    // process killed meanwhile leaves no temporary file behind.
    static int writeFileAtomic(const std::string& path, const std::string& content);
    // Replaces the file at path by one holding content, so that readers (and a
    // crash at any moment) see the old file or the new one. A symbolic link is
    // followed and its final target replaced. The new file is written beside that
    // target, where the file system allows as an unnamed file that is named
    // "<target>.tmp" only for the rename, and takes the mode, owner and group of the
    // file it replaces. On failure the old file is untouched and no temporary is
    // left. temporary gets the temporary's name; renameFailed tells a failed
    // rename from a failed write.
    static int replaceFile(const std::string& path, const std::string& content,
                           std::string& temporary, bool& renameFailed);

    // A name in $TMPDIR (else /tmp) that does not exist yet; nothing is created.
    static std::string tempName(const std::string& prefix);
    // The same in the given directory.
    static std::string tempNameIn(std::string directory, const std::string& prefix);
    // count characters of [0-9A-Za-z] from randomBytes.
    static std::string randomToken(std::size_t count);
    static void randomBytes(unsigned char* buffer, std::size_t count);
    static int processId();

    // Waits in retry loops go through sleep(), so tests can replace it.
    static void sleep(unsigned milliseconds);
    // Installs a sleeper (an empty one restores the real sleep); returns the previous.
    static Sleeper setSleeper(Sleeper sleeper);
    // Milliseconds of a clock that never goes back; the deadlines of wait loops are
    // measured on it, so a test's sleeper can move it on instead of waiting.
    static std::int64_t steadyMilliseconds();
    // Installs a clock (an empty one restores the system's); returns the previous.
    static SteadyClock setSteadyClock(SteadyClock clock);
    // Installs a random source (an empty one restores the system's); returns the previous.
    static RandomSource setRandomSource(RandomSource source);
};

} // namespace VeltraPlatform
