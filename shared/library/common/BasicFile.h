#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Veltra {

// A stdio file with its own 1024-byte read buffer. Never throws: operations
// return false or an empty result and leave a state code and the C error number.
class BasicFile {
public:
    static constexpr int MODE_NONE = 0;
    static constexpr int MODE_READ = 1;          // "rb"
    static constexpr int MODE_WRITE = 2;         // "wb"
    static constexpr int MODE_APPEND = 3;        // "ab"
    static constexpr int MODE_READ_UPDATE = 4;   // "r+b"
    static constexpr int MODE_WRITE_UPDATE = 5;  // "w+b"
    static constexpr int MODE_APPEND_UPDATE = 6; // "a+b"

    static constexpr int STATE_OK = 0;
    static constexpr int STATE_NOT_OPEN = 1;
    static constexpr int STATE_ALREADY_OPEN = 2;
    static constexpr int STATE_BAD_MODE = 3;
    static constexpr int STATE_CANNOT_OPEN = 4;
    static constexpr int STATE_CLOSED = 4;
    static constexpr int STATE_BAD_ORIGIN = 5;
    static constexpr int STATE_NOT_READING = 6;
    static constexpr int STATE_READ_ERROR = 7;
    static constexpr int STATE_WRITE_ERROR = 8;
    static constexpr int STATE_NO_SIZE = 12;

    static constexpr std::size_t BUFFER_SIZE = 1024;

    BasicFile() = default;
    // Closes the file when open.
    ~BasicFile();
    BasicFile(const BasicFile&) = delete;
    BasicFile& operator=(const BasicFile&) = delete;

    // Mode 0 opens nothing and succeeds. A directory is refused.
    bool open(const std::string& path, int mode);
    bool close();
    bool isOpen() const { return file_ != nullptr; }

    // Replaces text with up to count bytes; returns how many were read.
    std::int64_t read(std::string& text, std::int64_t count);
    std::int64_t read(char* buffer, std::int64_t count);
    // The characters up to the next line feed (not included), every carriage
    // return dropped; at the end of the file what was left. False on a read error,
    // when not open for reading, or when nothing was left to read.
    bool readLine(std::string& line);

    bool write(const std::string& text);
    bool write(const char* buffer, std::size_t count);
    // The text and "\n".
    bool writeLine(const std::string& line);
    bool flush();
    // Flushes and syncs the file to the disk.
    bool sync();

    // Origin 0 start, 1 current (the logical position), 2 end.
    bool seek(std::int64_t offset, int origin);
    // The logical position: what the reader has consumed.
    std::int64_t tell();
    bool measureSize();
    // The size measured on first need (-1 when it cannot be measured).
    std::int64_t getSize();
    // True when the logical position has reached the size, or the file is not
    // open for reading. A read error also ends the file, so read loops stop.
    bool isEof();

    // Used by writers that append blocks: an exclusive lock on the file, held until
    // close (waits a few seconds for another writer), and cutting the file back.
    bool lockExclusive();
    bool truncate(std::int64_t size);

    const std::string& getPath() const { return path_; }
    int getMode() const { return mode_; }
    int getState() const { return state_; }
    int getErrorNumber() const { return errorNumber_; }
    // A read failed; reading stays ended until the next seek.
    bool hasReadError() const { return readFailed_; }

private:
    bool canRead() const;
    bool fillBuffer();
    bool prepareWrite();
    void fail(int state, int errorNumber);

    std::FILE* file_ = nullptr;
    std::string path_;
    char buffer_[BUFFER_SIZE] = {};
    std::size_t fill_ = 0;
    std::size_t index_ = 0;
    // -1 while unknown: before measuring, and after a write or a truncate.
    std::int64_t size_ = -1;
    bool readFailed_ = false;
    bool lastWasWrite_ = false;
    int mode_ = MODE_NONE;
    int errorNumber_ = 0;
    int state_ = STATE_NOT_OPEN;
};

} // namespace Veltra
