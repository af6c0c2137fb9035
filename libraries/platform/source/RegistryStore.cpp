/*
 * Keeps a registry as a directory tree: hives and keys are directories under root(), and a value
 * is a file whose extension gives its type. Reads resolve the key without regard to ASCII case,
 * pick a file with findValueFiles and decode it, all without a lock. Writes end in storeValue,
 * which holds a registry-wide lock while it creates the key, renames a finished temporary file
 * into place and removes the value's other files. A dword is decimal text on disk and four bytes,
 * lowest first, in memory.
 */
#include "libraries/platform/source/RegistryStore.h"

#include "libraries/platform/source/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

const char* const DEFAULT_ROOT = "/etc/veltra/registry";
// Neither this name nor the temporary one ends in an extension of TYPE_NAMES, so findValueFiles
// never takes such a file for a value. Keep that true when changing them.
const char* const LOCK_NAME = ".veltra-registry.lock";
const char* const TEMP_TEMPLATE = ".veltra-tmp-XXXXXX";
const int READ_ATTEMPTS = 3;

struct TypeName {
    RegistryType type;
    const char* extension;
};

// Read in both directions, by extensionOf and typeOfExtension. Extensions match exactly, so
// "Name.SZ" is not a value file.
const TypeName TYPE_NAMES[] = {
    {RegistryType::String, "sz"},
    {RegistryType::ExpandString, "expand_sz"},
    {RegistryType::MultiString, "multi_sz"},
    {RegistryType::Dword, "dword"},
};

const char* extensionOf(RegistryType type) {
    for (const TypeName& entry : TYPE_NAMES) {
        if (entry.type == type) {
            return entry.extension;
        }
    }
    // A type without an extension cannot be stored; storeValue answers BadName for it.
    return nullptr;
}

RegistryType typeOfExtension(const std::string& extension) {
    for (const TypeName& entry : TYPE_NAMES) {
        if (extension == entry.extension) {
            return entry.type;
        }
    }
    return RegistryType::None;
}

RegistryStatus statusFromErrno(int error) {
    switch (error) {
    case ENOENT:
    // ENOTDIR means a plain file stands where a key directory was expected, so the key does not
    // exist.
    case ENOTDIR:
        return RegistryStatus::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return RegistryStatus::AccessDenied;
    case ENOMEM:
        return RegistryStatus::OutOfMemory;
    default:
        return RegistryStatus::Failed;
    }
}

char lowerAscii(char c) {
    // Only A to Z are folded, whatever the locale; other bytes, such as those of UTF-8 letters,
    // must match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat info;
    // stat follows links, so a symbolic link to a directory counts as a key.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A hive or key part: not empty, no separator, not a relative step.
bool isUsablePart(const std::string& part) {
    return !part.empty() && part != "." && part != ".." &&
           part.find_first_of("/\\") == std::string::npos && part.find('\0') == std::string::npos;
}

bool isUsableValueName(const std::string& name) {
    // Unlike a key part, a value name may be empty or hold a backslash. The empty name is stored
    // as ".sz" or the like, which findValueFiles splits into an empty stem and the extension.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

RegistryStatus splitKey(const std::string& hive, const std::string& keyPath,
                        std::vector<std::string>& parts) {
    if (!isUsablePart(hive)) {
        return RegistryStatus::BadName;
    }
    parts.push_back(hive);
    std::string part;
    // Runs one step past the end so that the last part is stored too. Both slashes separate and
    // empty parts are skipped: "\Software\\App/" gives the hive, "Software" and "App". An empty
    // path names the hive itself.
    for (size_t i = 0; i <= keyPath.size(); ++i) {
        if (i < keyPath.size() && keyPath[i] != '\\' && keyPath[i] != '/') {
            part += keyPath[i];
            continue;
        }
        if (part.empty()) {
            continue;
        }
        if (!isUsablePart(part)) {
            return RegistryStatus::BadName;
        }
        parts.push_back(part);
        part.clear();
    }
    return RegistryStatus::Ok;
}

struct Entry {
    std::string name;
    unsigned char kind;
};

RegistryStatus listDirectory(const std::string& directory, std::vector<Entry>& entries) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return statusFromErrno(errno);
    }
    while (struct dirent* item = ::readdir(dir)) {
        entries.push_back({item->d_name, item->d_type});
    }
    ::closedir(dir);
    // readdir gives no fixed order. Sorting makes the choice between names that differ only in
    // case the same on each run.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return RegistryStatus::Ok;
}

// The sub-directory of `directory` whose name matches `name` without regard to case;
// an exact match wins, else the first in name order.
RegistryStatus findSubdirectory(const std::string& directory, const std::string& name,
                                std::string& found) {
    if (isDirectory(directory + "/" + name)) {
        found = directory + "/" + name;
        return RegistryStatus::Ok;
    }
    std::vector<Entry> entries;
    RegistryStatus status = listDirectory(directory, entries);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    for (const Entry& entry : entries) {
        if (equalsNoCase(entry.name, name) && isDirectory(directory + "/" + entry.name)) {
            found = directory + "/" + entry.name;
            return RegistryStatus::Ok;
        }
    }
    return RegistryStatus::NotFound;
}

RegistryStatus makeDirectory(const std::string& path) {
    // EEXIST is fine when another process made the directory first. A plain file of that name
    // gives EEXIST too, so callers look again afterwards to see that a directory is there.
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
        return RegistryStatus::Ok;
    }
    return statusFromErrno(errno);
}

RegistryStatus makeRoot(const std::string& root) {
    std::string path;
    for (size_t i = 0; i <= root.size(); ++i) {
        // Each prefix that ends before a slash is made in turn: "/a/b" tries "/a" and then "/a/b".
        // The test i > 0 keeps a leading slash from giving an empty path.
        if (i == root.size() || (root[i] == '/' && i > 0)) {
            path = root.substr(0, i);
            if (!isDirectory(path)) {
                RegistryStatus status = makeDirectory(path);
                if (status != RegistryStatus::Ok) {
                    return status;
                }
            }
        }
    }
    return isDirectory(root) ? RegistryStatus::Ok : RegistryStatus::Failed;
}

RegistryStatus resolveKey(const std::string& hive, const std::string& keyPath, bool create,
                          RegistryKey& key) {
    std::vector<std::string> parts;
    RegistryStatus status = splitKey(hive, keyPath, parts);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    std::string current = RegistryStore::root();
    for (const std::string& part : parts) {
        std::string next;
        status = findSubdirectory(current, part, next);
        // Only a missing key is created; an access error ends the walk. A directory that differs
        // just in case was already found above, so no second spelling is made beside it.
        if (status == RegistryStatus::NotFound && create) {
            status = makeDirectory(current + "/" + part);
            if (status == RegistryStatus::Ok) {
                // Sets next to the new directory, and answers NotFound if makeDirectory accepted a
                // plain file of that name.
                status = findSubdirectory(current, part, next);
            }
        }
        if (status != RegistryStatus::Ok) {
            return status;
        }
        current = next;
    }
    // Looking up values needs reading to list the directory and execute permission to reach its
    // files. Writing is not tested here, so a key that opens may still refuse a write.
    if (::access(current.c_str(), R_OK | X_OK) != 0) {
        return statusFromErrno(errno);
    }
    key.directory = current;
    return RegistryStatus::Ok;
}

// A subkey named like a value file ("Old.sz") is a directory, not a value.
bool isValueFile(const std::string& directory, const Entry& entry) {
    // Some file systems leave the kind unknown, and a symbolic link has a kind of its own; those
    // entries are settled by the stat below.
    if (entry.kind == DT_REG || entry.kind == DT_DIR) {
        return entry.kind == DT_REG;
    }
    struct stat info;
    return ::stat((directory + "/" + entry.name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Value files of one name (any type, any case) in a key directory, exact-case first.
RegistryStatus findValueFiles(const RegistryKey& key, const std::string& valueName,
                              std::vector<Entry>& files) {
    std::vector<Entry> entries;
    RegistryStatus status = listDirectory(key.directory, entries);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    std::vector<Entry> others;
    for (const Entry& entry : entries) {
        // The last dot separates the type, so "a.b.dword" is the dword value "a.b".
        size_t dot = entry.name.rfind('.');
        if (dot == std::string::npos ||
            typeOfExtension(entry.name.substr(dot + 1)) == RegistryType::None ||
            !isValueFile(key.directory, entry)) {
            continue;
        }
        std::string stem = entry.name.substr(0, dot);
        if (stem == valueName) {
            files.push_back(entry);
        } else if (equalsNoCase(stem, valueName)) {
            others.push_back(entry);
        }
    }
    // The order matters, as readValue reads the first file and storeValue keeps its spelling.
    // Within each group the files stay sorted by name, so "Name.dword" comes before "Name.sz".
    files.insert(files.end(), others.begin(), others.end());
    return RegistryStatus::Ok;
}

RegistryStatus readWholeFile(const std::string& path, std::string& data) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return statusFromErrno(errno);
    }
    data.clear();
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved because close may overwrite errno.
            int error = errno;
            ::close(fd);
            return statusFromErrno(error);
        }
        if (got == 0) {
            break;
        }
        data.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return RegistryStatus::Ok;
}

std::string dwordBytes(std::uint32_t number) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first on any machine: 258 becomes the bytes 2, 1, 0, 0.
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::uint32_t dwordFromBytes(const std::string& bytes) {
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) {
        // The cast stops a byte of 0x80 or more from being sign-extended over the higher bits. The
        // caller must pass at least four bytes.
        number = (number << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return number;
}

// Decimal text with optional surrounding white space, 0 to 4294967295.
bool parseDword(const std::string& text, std::uint32_t& number) {
    const char* blanks = " \t\r\n";
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) {
        return false;
    }
    size_t end = text.find_last_not_of(blanks) + 1;
    std::uint64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // Tested after each digit, so value never exceeds 42949672959 and the 64-bit sum cannot
        // wrap, however long the text is. Leading zeros are accepted, a sign is not.
        if (value > 0xFFFFFFFFull) {
            return false;
        }
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

// A string value file written by hand (`echo value > Name.sz`) ends in a line end
// that is no part of the value.
std::string withoutLineEnd(const std::string& content) {
    std::size_t end = content.size();
    // Takes off the whole run of trailing line ends, so "abc\r\n" gives "abc"; those inside the
    // text stay.
    while (end > 0 && (content[end - 1] == '\n' || content[end - 1] == '\r')) {
        --end;
    }
    return content.substr(0, end);
}

RegistryStatus decodeValue(const Entry& file, const std::string& content, RegistryValue& value) {
    RegistryType type = typeOfExtension(file.name.substr(file.name.rfind('.') + 1));
    if (type == RegistryType::String || type == RegistryType::ExpandString) {
        value.type = type;
        value.data = withoutLineEnd(content);
        return RegistryStatus::Ok;
    }
    // This leaves the multi-string, whose bytes are passed on unchanged because its nulls are part
    // of the format.
    if (type != RegistryType::Dword) {
        value.type = type;
        value.data = content;
        return RegistryStatus::Ok;
    }
    std::uint32_t number = 0;
    if (!parseDword(content, number)) {
        // The caller's value is left as it was when the text is not a number in range.
        return RegistryStatus::InvalidData;
    }
    value.type = type;
    value.data = dwordBytes(number);
    return RegistryStatus::Ok;
}

// Holds the registry-wide writer lock while alive.
class WriterLock {
public:
    explicit WriterLock(const std::string& root) {
        // A shared lock file may be read-only for this user; flock needs no write access.
        std::string path = root + "/" + LOCK_NAME;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0 && errno == ENOENT) {
            // Without O_EXCL, two writers that both find the file missing end up with the same
            // file, and so with the same lock.
            fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        }
        if (fd_ < 0) {
            status_ = statusFromErrno(errno);
            return;
        }
        // Waits until other writers are done. A signal only interrupts the wait, so the call is
        // repeated.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                status_ = statusFromErrno(errno);
                return;
            }
        }
        status_ = RegistryStatus::Ok;
    }
    ~WriterLock() {
        // Closing gives the lock back, also when locking failed after the file was opened. The
        // file stays for the next writer.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    RegistryStatus status() const { return status_; }

private:
    int fd_ = -1;
    // Stays a failure until the lock is really held, so callers must check status() before they
    // write.
    RegistryStatus status_ = RegistryStatus::Failed;
};

// Writes the bytes to a new temporary file of the directory and renames it over target.
RegistryStatus replaceFile(const std::string& directory, const std::string& target,
                           const std::string& data) {
    // The temporary file lies in the target's own directory so that the rename stays within one
    // file system and is atomic: a reader opens either the old content or the new, never a part.
    std::string temp = directory + "/" + TEMP_TEMPLATE;
    int fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
        return statusFromErrno(errno);
    }
    const int error = FileSystem::writeAll(fd, data.data(), data.size());
    RegistryStatus status = error == 0 ? RegistryStatus::Ok : statusFromErrno(error);
    // mkostemp makes the file readable by its owner alone, so the mode is widened for readers of
    // other users. The fsync must come before the rename, or a crash could leave the final name on
    // a file without its data.
    if (status == RegistryStatus::Ok && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)) {
        status = statusFromErrno(errno);
    }
    // A late write error can first show up at close. It counts only if nothing failed earlier, so
    // the first error is the one reported.
    if (::close(fd) != 0 && status == RegistryStatus::Ok) {
        status = statusFromErrno(errno);
    }
    if (status == RegistryStatus::Ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        status = statusFromErrno(errno);
    }
    // After a successful rename the temporary name is gone; on each failing path it still exists
    // and has to be removed.
    if (status != RegistryStatus::Ok) {
        ::unlink(temp.c_str());
    }
    return status;
}

void syncDirectory(const std::string& directory) {
    // The rename is recorded in the directory, which needs its own fsync to survive a crash.
    // Failures are ignored because the new value is already in place.
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

RegistryStatus storeValue(const std::string& hive, const std::string& keyPath,
                          const std::string& valueName, RegistryType type,
                          const std::string& content) {
    const char* extension = extensionOf(type);
    if (extension == nullptr || !isUsableValueName(valueName)) {
        return RegistryStatus::BadName;
    }
    std::string root = RegistryStore::root();
    // The root has to exist before the lock is taken, since the lock file lies in it.
    RegistryStatus status = makeRoot(root);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    // Held until this function returns, so that listing, renaming and removing form one step for
    // other writers. Otherwise two writers storing different types could each miss the other's
    // file and leave both behind.
    WriterLock lock(root);
    if (lock.status() != RegistryStatus::Ok) {
        return lock.status();
    }
    RegistryKey key;
    status = RegistryStore::createKey(hive, keyPath, key);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    std::vector<Entry> existing;
    status = findValueFiles(key, valueName, existing);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    // Keep the stored spelling of the name, as the registry does on an overwrite.
    std::string stem = valueName;
    // Writing "path" as a dword while "Path.sz" exists creates "Path.dword", and the loop below
    // then removes "Path.sz".
    if (!existing.empty()) {
        stem = existing.front().name.substr(0, existing.front().name.rfind('.'));
    }
    std::string fileName = stem + "." + extension;
    status = replaceFile(key.directory, key.directory + "/" + fileName, content);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    // Old files go only after the new one is in place, so the value is never without a file. A
    // reader that listed an old file just before this finds it gone and lists again in readValue.
    for (const Entry& old : existing) {
        if (old.name != fileName) {
            ::unlink((key.directory + "/" + old.name).c_str());
        }
    }
    syncDirectory(key.directory);
    return RegistryStatus::Ok;
}

} // namespace

std::string RegistryStore::root() {
    const char* value = std::getenv("VELTRA_REGISTRY_ROOT");
    // A variable that is set but empty counts as unset. It is read on each call, so a change takes
    // effect at the next operation.
    if (value != nullptr && *value != '\0') {
        return value;
    }
    return DEFAULT_ROOT;
}

RegistryStatus RegistryStore::openKey(const std::string& hive, const std::string& keyPath,
                                      RegistryKey& key) {
    // Running out of memory is turned into a status here, so callers have one way to learn of
    // failures.
    try {
        return resolveKey(hive, keyPath, false, key);
    } catch (const std::bad_alloc&) {
        return RegistryStatus::OutOfMemory;
    }
}

bool RegistryStore::keyExists(const std::string& hive, const std::string& keyPath) {
    RegistryKey key;
    return openKey(hive, keyPath, key) == RegistryStatus::Ok;
}

RegistryStatus RegistryStore::createKey(const std::string& hive, const std::string& keyPath,
                                        RegistryKey& key) {
    try {
        // resolveKey makes directories only below the root, so the root must be there first.
        RegistryStatus status = makeRoot(root());
        if (status != RegistryStatus::Ok) {
            return status;
        }
        return resolveKey(hive, keyPath, true, key);
    } catch (const std::bad_alloc&) {
        return RegistryStatus::OutOfMemory;
    }
}

RegistryStatus RegistryStore::readValue(const RegistryKey& key, const std::string& valueName,
                                        RegistryValue& value) {
    if (!isUsableValueName(valueName)) {
        return RegistryStatus::BadName;
    }
    try {
        // A writer may replace the file of another type between listing and opening.
        RegistryStatus status = RegistryStatus::NotFound;
        // Tries again only when a listed file is gone by the time it is opened; a new listing then
        // finds its replacement. Other errors, and a listing without the value, end the loop at
        // once. After the last attempt the answer is NotFound.
        for (int attempt = 0; attempt < READ_ATTEMPTS; ++attempt) {
            std::vector<Entry> files;
            status = findValueFiles(key, valueName, files);
            if (status != RegistryStatus::Ok) {
                return status;
            }
            if (files.empty()) {
                return RegistryStatus::NotFound;
            }
            std::string content;
            status = readWholeFile(key.directory + "/" + files.front().name, content);
            if (status == RegistryStatus::Ok) {
                return decodeValue(files.front(), content, value);
            }
            if (status != RegistryStatus::NotFound) {
                return status;
            }
        }
        return status;
    } catch (const std::bad_alloc&) {
        return RegistryStatus::OutOfMemory;
    }
}

RegistryStatus RegistryStore::readValue(const std::string& hive, const std::string& keyPath,
                                        const std::string& valueName, RegistryValue& value) {
    RegistryKey key;
    RegistryStatus status = openKey(hive, keyPath, key);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    return readValue(key, valueName, value);
}

RegistryStatus RegistryStore::readString(const std::string& hive, const std::string& keyPath,
                                         const std::string& valueName, std::string& text,
                                         RegistryType& type) {
    RegistryValue value;
    RegistryStatus status = readValue(hive, keyPath, valueName, value);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    // All other types pass as text. A multi-string arrives with its nulls inside, and type tells
    // the caller so.
    if (value.type == RegistryType::Dword) {
        return RegistryStatus::WrongType;
    }
    // Reached only on success, so text and type keep their former contents after a failure.
    text.swap(value.data);
    type = value.type;
    return RegistryStatus::Ok;
}

RegistryStatus RegistryStore::readDword(const std::string& hive, const std::string& keyPath,
                                        const std::string& valueName, std::uint32_t& number) {
    RegistryValue value;
    RegistryStatus status = readValue(hive, keyPath, valueName, value);
    if (status != RegistryStatus::Ok) {
        return status;
    }
    if (value.type != RegistryType::Dword) {
        return RegistryStatus::WrongType;
    }
    // decodeValue gives a dword exactly four bytes, as dwordFromBytes needs.
    number = dwordFromBytes(value.data);
    return RegistryStatus::Ok;
}

RegistryStatus RegistryStore::writeValue(const std::string& hive, const std::string& keyPath,
                                         const std::string& valueName, const RegistryValue& value) {
    if (value.type == RegistryType::Dword) {
        // The four bytes are a precondition of dwordFromBytes, so other sizes are refused before
        // the conversion.
        if (value.data.size() != 4) {
            return RegistryStatus::InvalidData;
        }
        return writeDword(hive, keyPath, valueName, dwordFromBytes(value.data));
    }
    try {
        return storeValue(hive, keyPath, valueName, value.type, value.data);
    } catch (const std::bad_alloc&) {
        return RegistryStatus::OutOfMemory;
    }
}

RegistryStatus RegistryStore::writeString(const std::string& hive, const std::string& keyPath,
                                          const std::string& valueName, const std::string& text,
                                          RegistryType type) {
    // Refused here because writeValue would take the text for raw bytes: "1234" would be stored as
    // the number 875770417.
    if (type == RegistryType::Dword) {
        return RegistryStatus::WrongType;
    }
    return writeValue(hive, keyPath, valueName, RegistryValue{type, text});
}

RegistryStatus RegistryStore::writeMultiString(const std::string& hive, const std::string& keyPath,
                                               const std::string& valueName,
                                               const std::vector<std::string>& texts) {
    std::string data;
    // Each text ends in a null and one more null ends the list: "a" and "bc" give the six bytes a,
    // null, b, c, null, null. An empty list is a single null.
    for (const std::string& text : texts) {
        data += text;
        data += '\0';
    }
    data += '\0';
    return writeValue(hive, keyPath, valueName, RegistryValue{RegistryType::MultiString, data});
}

RegistryStatus RegistryStore::writeDword(const std::string& hive, const std::string& keyPath,
                                         const std::string& valueName, std::uint32_t number) {
    try {
        // Plain decimal digits are what parseDword accepts when the value is read back.
        return storeValue(hive, keyPath, valueName, RegistryType::Dword, std::to_string(number));
    } catch (const std::bad_alloc&) {
        return RegistryStatus::OutOfMemory;
    }
}

} // namespace VeltraPlatform
