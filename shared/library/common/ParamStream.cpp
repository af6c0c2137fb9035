/*
 * Packs log arguments into one string, in the order they are streamed: "ab" and then 12 become
 * sab, 0x1A, n12, 0x1A.
 */
#include "ParamStream.h"

namespace Veltra {

ParamStream::~ParamStream() = default;

ParamStream& ParamStream::operator<<(const std::string& text) {
    text_ += 's';
    text_ += text;
    // A text that already ends in the separator gets no second one, which would read as an extra
    // field.
    if (text.empty() || text.back() != SEPARATOR) {
        text_ += SEPARATOR;
    }
    return *this;
}

ParamStream& ParamStream::operator<<(const char* text) {
    text_ += 's';
    if (text != nullptr) {
        text_ += text;
    }
    // Never empty here because of the 's', so a null pointer packs like an empty text.
    if (text_.back() != SEPARATOR) {
        text_ += SEPARATOR;
    }
    return *this;
}

ParamStream& ParamStream::operator<<(int number) {
    return *this << static_cast<long>(number);
}

ParamStream& ParamStream::operator<<(long number) {
    text_ += 'n';
    text_ += std::to_string(number);
    text_ += SEPARATOR;
    return *this;
}

} // namespace Veltra
