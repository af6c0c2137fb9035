#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Veltra {

// Reads a status text line by line, each line trimmed of blanks, tabs, line
// feeds, backspaces and carriage returns. A line "@END" ends the text like its
// real end; it is never consumed, so every later read ends too. A reader can be
// rewound to a position it gave out, which puts back lines read ahead.
class StatusTextReader {
public:
    // The text must outlive the reader.
    explicit StatusTextReader(std::string_view text) : text_(text) {}

    // The next line; false at the end.
    bool next(std::string_view& line);
    // The next line that is not empty; false at the end.
    bool nextNonEmpty(std::string_view& line);

    std::size_t position() const { return position_; }
    void rewind(std::size_t position) { position_ = position; }

    static std::string_view trim(std::string_view text);
    static std::string_view trimLeft(std::string_view text);
    static std::string_view trimRight(std::string_view text);
    // The decimal number at the start of text after leading blanks, clamped to
    // 0x7FFFFFFF; 0 when there is none.
    static std::int32_t leadingNumber(std::string_view text);
    static bool contains(std::string_view text, std::string_view part) {
        return text.find(part) != std::string_view::npos;
    }
    static bool startsWith(std::string_view text, std::string_view prefix) {
        return text.substr(0, prefix.size()) == prefix;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

} // namespace Veltra
