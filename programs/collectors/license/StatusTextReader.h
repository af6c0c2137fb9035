#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace Veltra {

// Reads a status text line by line, each line trimmed of blanks, tabs, line
// feeds, backspaces and carriage returns. A line "@END" ends the text like its
// real end; it is never consumed, so every later read ends too. A reader can be
// rewound to a position it gave out, which puts back lines read ahead.
class StatusTextReader {
public:
    // Told of a position the reader has left `step` bytes behind, each time it
    // has moved another step on: the text before it is not read again but for a
    // rewind, which may go back a few lines only.
    using Passed = std::function<void(std::size_t position)>;

    // The text must outlive the reader.
    explicit StatusTextReader(std::string_view text) : text_(text) {}
    void setPassed(std::size_t step, Passed passed);

    // The next line; false at the end.
    bool next(std::string_view& line);
    // The next line that is not empty; false at the end.
    bool nextNonEmpty(std::string_view& line);

    std::size_t position() const { return position_; }
    void rewind(std::size_t position) { position_ = position; }

    // Inline: the parsers call them several times for each line of a large text.
    static bool isBlank(char ch) {
        // Printable characters are none of them: one test for nearly all.
        return static_cast<unsigned char>(ch) <= ' ' &&
               (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\b' || ch == '\r');
    }
    static std::string_view trim(std::string_view text) { return trimRight(trimLeft(text)); }
    static std::string_view trimLeft(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size() && isBlank(text[start])) {
            ++start;
        }
        return text.substr(start);
    }
    static std::string_view trimRight(std::string_view text) {
        std::size_t end = text.size();
        while (end > 0 && isBlank(text[end - 1])) {
            --end;
        }
        return text.substr(0, end);
    }
    // The decimal number at the start of text after leading blanks, clamped to
    // 0x7FFFFFFF; 0 when there is none.
    static std::int32_t leadingNumber(std::string_view text) {
        std::int64_t value = 0;
        for (const char ch : trimLeft(text)) {
            const unsigned digit = static_cast<unsigned char>(ch) - unsigned('0');
            if (digit > 9) {
                break;
            }
            value = value * 10 + digit;
            if (value > INT32_MAX) {
                return INT32_MAX;
            }
        }
        return static_cast<std::int32_t>(value);
    }
    static bool contains(std::string_view text, std::string_view part) {
        return text.find(part) != std::string_view::npos;
    }
    static bool startsWith(std::string_view text, std::string_view prefix) {
        return text.substr(0, prefix.size()) == prefix;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
    Passed passed_;
    std::size_t step_ = 0;
    std::size_t nextPassed_ = SIZE_MAX;
};

} // namespace Veltra
