#include "StreamBase.h"

#include "SharedString.h"
#include "StringTools.h"

#include <cstdlib>

namespace VeltraCorelib {

namespace {

const char escapeChar = '\\';

std::string escapeNarrow(const std::string& text) {
    return StringTools::escape(text, '\n', 'n', escapeChar);
}

std::string unescapeNarrow(const std::string& text) {
    return StringTools::unescape(text, 'n', '\n', escapeChar);
}

void appendUnit(std::string& bytes, uint32_t unit) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>((unit >> 8) & 0xFF);
}

// Wide text is carried as UTF-16 code units in little-endian byte order, whatever
// the width of wchar_t; characters past the 16-bit range become surrogate pairs.
std::string toUtf16Bytes(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const wchar_t c : text) {
        const auto code = static_cast<uint32_t>(c);
        if (code < 0x10000) {
            appendUnit(bytes, code);
        } else if (code <= 0x10FFFF) {
            appendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10));
            appendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            appendUnit(bytes, 0xFFFD);
        }
    }
    return bytes;
}

std::wstring fromUtf16Bytes(const std::string& bytes) {
    std::wstring text;
    text.reserve(bytes.size() / 2);
    const size_t units = bytes.size() / 2;
    auto unitAt = [&bytes](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = unitAt(i);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && i + 1 < units && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
            text +=
                static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
            continue;
        }
        text += static_cast<wchar_t>(unit);
    }
    return text;
}

std::string wideParamText(const std::wstring& text) {
    return toUtf16Bytes(StringTools::escape(text, L'\n', L'n', L'\\'));
}

std::wstring wideFromParamText(const std::string& bytes) {
    return StringTools::unescape(fromUtf16Bytes(bytes), L'n', L'\n', L'\\');
}

Param makeParam(int32_t code, std::string text) {
    Param param;
    param.code = code;
    param.text = std::move(text);
    return param;
}

} // namespace

StreamBase& StreamBase::operator<<(const SharedString& value) {
    if (value.isWide()) {
        return *this << value.wstr();
    }
    return *this << value.str();
}

StreamBase& StreamBase::operator<<(const std::wstring& value) {
    std::wstring copy(value);
    escapeHook(copy);
    write(makeParam(Param::WString, wideParamText(copy)));
    return *this;
}

StreamBase& StreamBase::operator<<(const std::string& value) {
    std::string copy(value);
    escapeHook(copy);
    write(makeParam(Param::String, escapeNarrow(copy)));
    return *this;
}

StreamBase& StreamBase::operator<<(const wchar_t* value) {
    write(makeParam(Param::WString, wideParamText(value != nullptr ? value : L"")));
    return *this;
}

StreamBase& StreamBase::operator<<(const char* value) {
    write(makeParam(Param::String, escapeNarrow(value != nullptr ? value : "")));
    return *this;
}

StreamBase& StreamBase::operator<<(double value) {
    write(makeParam(Param::Double, StringTools::toString(value)));
    return *this;
}

StreamBase& StreamBase::operator<<(uint64_t value) {
    write(makeParam(Param::UInt64, StringTools::toString(value)));
    return *this;
}

StreamBase& StreamBase::operator<<(int64_t value) {
    write(makeParam(Param::Int64, StringTools::toString(value)));
    return *this;
}

StreamBase& StreamBase::operator<<(uint32_t value) {
    write(makeParam(Param::UInt32, StringTools::toString(value)));
    return *this;
}

StreamBase& StreamBase::operator<<(int32_t value) {
    write(makeParam(Param::Int32, StringTools::toString(value)));
    return *this;
}

StreamBase& StreamBase::operator<<(wchar_t value) {
    write(makeParam(Param::WChar, StringTools::toString(static_cast<uint32_t>(value))));
    return *this;
}

StreamBase& StreamBase::operator<<(char value) {
    const int32_t code = static_cast<signed char>(value);
    write(makeParam(Param::Char, StringTools::toString(code)));
    return *this;
}

StreamBase& StreamBase::operator<<(bool value) {
    write(makeParam(Param::Bool, StringTools::toString(value)));
    return *this;
}

bool StreamBase::readCode(int32_t code, std::string& text) {
    Param param;
    if (!read(param) || param.code != code) {
        return false;
    }
    text = std::move(param.text);
    return true;
}

bool StreamBase::operator>>(SharedString& value) {
    Param param;
    if (!read(param)) {
        return false;
    }
    if (param.code == Param::String) {
        std::string text = unescapeNarrow(param.text);
        unescapeHook(text);
        value.assign(text);
        return true;
    }
    if (param.code == Param::WString) {
        std::wstring text = wideFromParamText(param.text);
        unescapeHook(text);
        value.assign(text);
        return true;
    }
    return false;
}

bool StreamBase::operator>>(std::wstring& value) {
    std::string bytes;
    if (!readCode(Param::WString, bytes)) {
        return false;
    }
    std::wstring text = wideFromParamText(bytes);
    unescapeHook(text);
    value = std::move(text);
    return true;
}

bool StreamBase::operator>>(std::string& value) {
    std::string text;
    if (!readCode(Param::String, text)) {
        return false;
    }
    text = unescapeNarrow(text);
    unescapeHook(text);
    value = std::move(text);
    return true;
}

bool StreamBase::operator>>(double& value) {
    std::string text;
    if (!readCode(Param::Double, text)) {
        return false;
    }
    value = StringTools::toDouble(text);
    return true;
}

bool StreamBase::operator>>(uint64_t& value) {
    std::string text;
    if (!readCode(Param::UInt64, text)) {
        return false;
    }
    value = StringTools::toUInt64(text);
    return true;
}

bool StreamBase::operator>>(int64_t& value) {
    std::string text;
    if (!readCode(Param::Int64, text)) {
        return false;
    }
    value = StringTools::toInt64(text);
    return true;
}

bool StreamBase::operator>>(uint32_t& value) {
    std::string text;
    if (!readCode(Param::UInt32, text)) {
        return false;
    }
    value = StringTools::toUInt32(text);
    return true;
}

bool StreamBase::operator>>(int32_t& value) {
    std::string text;
    if (!readCode(Param::Int32, text)) {
        return false;
    }
    value = StringTools::toInt32(text);
    return true;
}

bool StreamBase::operator>>(wchar_t& value) {
    std::string text;
    if (!readCode(Param::WChar, text)) {
        return false;
    }
    // Read as the unsigned 32-bit value it was written as, so every wchar_t round-trips.
    value = static_cast<wchar_t>(StringTools::toUInt32(text));
    return true;
}

bool StreamBase::operator>>(char& value) {
    std::string text;
    if (!readCode(Param::Char, text)) {
        return false;
    }
    // Only the low byte counts, so "-23" and "233" both give the byte 0xE9.
    const long code = std::strtol(text.c_str(), nullptr, 10);
    value = static_cast<char>(static_cast<unsigned char>(code & 0xFF));
    return true;
}

bool StreamBase::operator>>(bool& value) {
    std::string text;
    if (!readCode(Param::Bool, text)) {
        return false;
    }
    value = StringTools::toBool(text);
    return true;
}

} // namespace VeltraCorelib
