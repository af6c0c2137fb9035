/*
 * Makes outside text fit for a header line or a file name by overwriting bytes with '_' in a copy,
 * so the length stays the same.
 */
#include "DataFileText.h"

namespace Veltra {

namespace {

bool isControl(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would otherwise compare below 0x20.
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

std::string DataFileText::headerValue(std::string_view text) {
    std::string value(text);
    for (char& c : value) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return value;
}

std::string DataFileText::fileNamePart(std::string_view text) {
    std::string part(text);
    for (char& c : part) {
        if (isControl(c) || c == '/' || c == '\\') {
            c = '_';
        }
    }
    return part;
}

} // namespace Veltra
