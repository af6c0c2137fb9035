#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Veltra {

namespace DataFileTextMaps {

struct ByteMap {
    char to[256];
};

// Each byte that `replaced` names becomes '_'; every other byte stays.
constexpr ByteMap mapOf(bool (*replaced)(int byte)) {
    ByteMap map{};
    for (int byte = 0; byte < 256; ++byte) {
        map.to[byte] = replaced(byte) ? '_' : static_cast<char>(byte);
    }
    return map;
}

// ':' separates the fields of a row and a byte below 0x20 may end it (CR for a reader
// in text mode): neither may come from a value.
constexpr bool breaksField(int byte) {
    return byte < 0x20 || byte == ':';
}
constexpr bool breaksHeaderLine(int byte) {
    return byte < 0x20;
}
constexpr bool breaksFileName(int byte) {
    return byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\';
}

inline constexpr ByteMap FIELD = mapOf(breaksField);
inline constexpr ByteMap HEADER = mapOf(breaksHeaderLine);
inline constexpr ByteMap FILE_NAME = mapOf(breaksFileName);

} // namespace DataFileTextMaps

// Outside text (status output, host facts, registry and configuration values) as a
// usage data file holds it: no value ends its line early, adds a field to a row or
// puts its file into another directory. Text without such bytes stays as it is.
class DataFileText {
public:
    // Copies a FEATURES or USAGE field value to `out` (text.size() bytes), with ':'
    // and every byte below 0x20 written as '_'.
    static void copyField(char* out, std::string_view text) {
        copyMapped(out, text, DataFileTextMaps::FIELD);
    }
    // A header value: every byte below 0x20 as '_'.
    static std::string headerValue(std::string_view text) {
        return mapped(text, DataFileTextMaps::HEADER);
    }
    // A part of a file name: bytes below 0x20, DEL, '/' and '\' as '_'.
    static std::string fileNamePart(std::string_view text) {
        return mapped(text, DataFileTextMaps::FILE_NAME);
    }

private:
    static void copyMapped(char* out, std::string_view text, const DataFileTextMaps::ByteMap& map) {
        for (const char c : text) {
            *out++ = map.to[static_cast<unsigned char>(c)];
        }
    }
    static std::string mapped(std::string_view text, const DataFileTextMaps::ByteMap& map) {
        std::string value(text.size(), '\0');
        copyMapped(value.data(), text, map);
        return value;
    }
};

} // namespace Veltra
