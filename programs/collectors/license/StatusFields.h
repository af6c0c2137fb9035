#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltra {

// Small field readers shared by the LUM and LM-X status parsers.
class StatusFields {
public:
    // The blank- or TAB-separated words of a line; runs of separators count as one.
    static std::vector<std::string> words(const std::string& line);
    // The word at index, or "" when the line is shorter.
    static std::string wordAt(const std::vector<std::string>& words, std::size_t index);
    // A leading decimal number (as atol reads it), clamped to 32 bits.
    static std::int32_t number(const std::string& text);
    // a + b, clamped to 32 bits.
    static std::int32_t add(std::int32_t a, std::int32_t b);
    // a - b, clamped to 32 bits.
    static std::int32_t subtract(std::int32_t a, std::int32_t b);
    // The text after the first occurrence of label, without leading blanks; "" when
    // the line does not hold the label.
    static std::string valueAfter(const std::string& line, const std::string& label);
    // The text before the first occurrence of stop (all of it when there is none).
    static std::string cutAt(const std::string& text, const std::string& stop);
};

} // namespace Veltra
