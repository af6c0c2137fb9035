#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Veltra {

namespace DataFileTextMaps {

struct ByteMap {
    char to[256];
};

// ':' separates the fields of a row and a byte below 0x20 may end it (CR for a reader
// in text mode): neither may come from a value.
constexpr ByteMap fieldMap() {
    ByteMap map{};
    for (int byte = 0; byte < 256; ++byte) {
        map.to[byte] = byte < 0x20 || byte == ':' ? '_' : static_cast<char>(byte);
    }
    return map;
}

inline constexpr ByteMap FIELD = fieldMap();

} // namespace DataFileTextMaps

// Outside text (status output, host facts, registry and configuration values) as a
// usage data file holds it: no value ends its line early, adds a field to a row or
// puts its file into another directory. Text without such bytes stays as it is.
class DataFileText {
public:
    // Copies a FEATURES or USAGE field value to `out` (text.size() bytes), with ':'
    // and every byte below 0x20 written as '_'.
    static void copyField(char* out, std::string_view text) {
        for (const char c : text) {
            *out++ = DataFileTextMaps::FIELD.to[static_cast<unsigned char>(c)];
        }
    }
    // A header value: every byte below 0x20 as '_'.
    static std::string headerValue(std::string_view text);
    // A part of a file name: bytes below 0x20, DEL, '/' and '\' as '_'.
    static std::string fileNamePart(std::string_view text);
};

} // namespace Veltra
