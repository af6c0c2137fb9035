#pragma once

#include <map>
#include <string>

namespace Veltra {

// One source file that a collector left in its source directory: the collector's
// type, the file's path and its key=value entries. A key such as "server" may occur
// several times; equal keys keep their file order.
class BrackwenSource {
public:
    using Entries = std::multimap<std::string, std::string>;

    BrackwenSource() = default;
    BrackwenSource(const std::string& type, const std::string& path);

    // Reads one line of a source file: trimmed; empty lines, '#' lines, lines
    // without '=' and lines with an empty key add nothing. The line is split at its
    // first '='; key and value are trimmed and kept as written. True when added.
    bool addLine(const std::string& line);
    // Every line of a source file's bytes; a UTF-8 byte-order mark at the very start
    // is not part of the first key.
    void addText(const std::string& text);
    // The first value of the key, or empty.
    std::string getValue(const std::string& key) const;
    // Replaces the first value of the key, or adds the entry when there is none.
    void setValue(const std::string& key, const std::string& value);
    void addValue(const std::string& key, const std::string& value);
    // The "vendor" value trimmed and lower-cased: what the vendor filters compare.
    std::string getFilterVendor() const;

    const std::string& getType() const { return type_; }
    const std::string& getPath() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }
    // The file the entries were read from; setPath does not change it.
    const std::string& getFile() const { return file_; }
    const Entries& getEntries() const { return entries_; }

    // Sources of a run are ordered by type, then by path (byte order).
    bool operator<(const BrackwenSource& other) const;

private:
    std::string type_;
    std::string path_;
    std::string file_;
    Entries entries_;
};

} // namespace Veltra
