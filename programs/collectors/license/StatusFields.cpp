/*
 * Splits status lines into words, labelled values and numbers, and does the arithmetic on counts.
 * Missing input gives an empty string or 0 instead of an error, so calls can be nested without
 * checks between them.
 */
#include "StatusFields.h"

#include "shared/library/common/StringUtils.h"

#include <algorithm>
#include <cstdlib>

namespace Veltra {

std::vector<std::string> StatusFields::words(const std::string& line) {
    std::vector<std::string> result;
    std::size_t position = 0;
    while (true) {
        const std::size_t start = line.find_first_not_of(" \t", position);
        if (start == std::string::npos) {
            return result;
        }
        std::size_t end = line.find_first_of(" \t", start);
        if (end == std::string::npos) {
            end = line.size();
        }
        result.push_back(line.substr(start, end - start));
        position = end;
    }
}

std::string StatusFields::wordAt(const std::vector<std::string>& words, std::size_t index) {
    return index < words.size() ? words[index] : std::string();
}

std::int32_t StatusFields::number(const std::string& text) {
    // "12abc" gives 12 and text without leading digits gives 0; strtoll itself stops at the 64-bit
    // limits, so the clamp also holds for longer numbers.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

std::int32_t StatusFields::add(std::int32_t a, std::int32_t b) {
    // Widening before adding keeps the sum from overflowing: 2147483647 + 1 stays 2147483647.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<std::int32_t>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
}

std::int32_t StatusFields::subtract(std::int32_t a, std::int32_t b) {
    const long long difference = static_cast<long long>(a) - b;
    return static_cast<std::int32_t>(std::clamp<long long>(difference, INT32_MIN, INT32_MAX));
}

std::string StatusFields::valueAfter(const std::string& line, const std::string& label) {
    const std::size_t at = line.find(label);
    if (at == std::string::npos) {
        return std::string();
    }
    std::string value = line.substr(at + label.size());
    StringUtils::trimLeft(value);
    return value;
}

std::string StatusFields::cutAt(const std::string& text, const std::string& stop) {
    // When stop is absent, find returns npos and substr then returns the whole text.
    return text.substr(0, text.find(stop));
}

} // namespace Veltra
