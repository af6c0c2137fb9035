/*
 * Carries typed values as Params, each a type code plus a text, over the read and write calls of
 * the stream below. Numbers become decimal text through StringTools. A string object is copied,
 * passed through escapeHook, has its line feeds and backslashes escaped and, if wide, is turned
 * into UTF-16 bytes before write. Reading undoes these steps in the opposite order, so both hooks
 * work on plain text. The typed extractors go through readCode, which checks the code first, and a
 * failed read leaves the caller's variable unchanged.
 */
#include "StreamBase.h"

#include "SharedString.h"
#include "StringTools.h"

#include <cstdlib>

namespace VeltraCorelib {

namespace {

const char escapeChar = '\\';

// A line feed becomes the two characters backslash and n, and a backslash is doubled, so the
// result holds no raw line feed.
std::string escapeNarrow(const std::string& text) {
    return StringTools::escape(text, '\n', 'n', escapeChar);
}

std::string unescapeNarrow(const std::string& text) {
    return StringTools::unescape(text, 'n', '\n', escapeChar);
}

// The low byte goes first: unit 0x20AC is stored as AC 20.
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
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits (0x3D) give 0xD83D and its lower
            // ten (0x200) give 0xDE00.
            appendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10));
            appendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            // No surrogate pair can express a value above 0x10FFFF, so U+FFFD takes its place and
            // the original value is lost.
            appendUnit(bytes, 0xFFFD);
        }
    }
    return bytes;
}

std::wstring fromUtf16Bytes(const std::string& bytes) {
    std::wstring text;
    text.reserve(bytes.size() / 2);
    // The division drops an odd last byte, which keeps unitAt within the string.
    const size_t units = bytes.size() / 2;
    auto unitAt = [&bytes](size_t i) {
        // Without the step through unsigned char, a byte such as 0xAC could be sign-extended and
        // spoil the upper bits of the unit.
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = unitAt(i);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        // Only a high unit directly followed by a low one is joined; a surrogate without its
        // partner falls through and is stored as a single character.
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

// Escaping comes before the conversion because it must see whole characters: U+015C is stored as
// 5C 01, and a bytewise pass would take that 5C for a backslash. The result may contain zero bytes
// ('A' is 41 00), so its length must come from the string, not from a terminator.
std::string wideParamText(const std::wstring& text) {
    return toUtf16Bytes(StringTools::escape(text, L'\n', L'n', L'\\'));
}

// The bytes are joined into characters first, since the escape pairs were formed on characters.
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

// Forwards to the wide or narrow string overload, so a shared string leaves no mark of its own in
// the stream and can be read back as an ordinary string.
StreamBase& StreamBase::operator<<(const SharedString& value) {
    if (value.isWide()) {
        return *this << value.wstr();
    }
    return *this << value.str();
}

StreamBase& StreamBase::operator<<(const std::wstring& value) {
    std::wstring copy(value);
    // The hook may change its argument, so it gets a copy. It runs before the line feeds are
    // escaped; wideText reverses the two steps in the opposite order.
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
    // A null pointer is written as an empty string, so the reader still finds a Param in this
    // position.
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
    // Going through uint32_t gives non-negative text even where wchar_t is signed.
    write(makeParam(Param::WChar, StringTools::toString(static_cast<uint32_t>(value))));
    return *this;
}

StreamBase& StreamBase::operator<<(char value) {
    // The cast fixes the sign whatever the platform's plain char is: byte 0xE9 is written as "-23"
    // everywhere.
    const int32_t code = static_cast<signed char>(value);
    write(makeParam(Param::Char, StringTools::toString(code)));
    return *this;
}

StreamBase& StreamBase::operator<<(bool value) {
    write(makeParam(Param::Bool, StringTools::toString(value)));
    return *this;
}

// Consumes one Param and hands over its text only if the code matches; on failure the output text
// is not touched.
bool StreamBase::readCode(int32_t code, std::string& text) {
    Param param;
    if (!read(param) || param.code != code) {
        return false;
    }
    text = std::move(param.text);
    return true;
}

// Assigns the value only after the code has matched. The conversion cannot report an error: an
// Int32 Param with the text "abc" yields 0 and true. The template is defined here, so it can only
// be used from this source file.
template <typename T, typename Convert>
bool StreamBase::readAs(int32_t code, T& value, Convert convert) {
    std::string text;
    if (!readCode(code, text)) {
        return false;
    }
    value = convert(text);
    return true;
}

std::string StreamBase::narrowText(const std::string& paramText) {
    std::string text = unescapeNarrow(paramText);
    unescapeHook(text);
    return text;
}

std::wstring StreamBase::wideText(const std::string& paramText) {
    std::wstring text = wideFromParamText(paramText);
    unescapeHook(text);
    return text;
}

// Does not use readAs because either string code is acceptable: the code found decides whether
// narrow or wide text is assigned. With any other code the value stays as it was, though the Param
// is gone.
bool StreamBase::operator>>(SharedString& value) {
    Param param;
    if (!read(param)) {
        return false;
    }
    if (param.code == Param::String) {
        value.assign(narrowText(param.text));
        return true;
    }
    if (param.code == Param::WString) {
        value.assign(wideText(param.text));
        return true;
    }
    return false;
}

bool StreamBase::operator>>(std::wstring& value) {
    return readAs(Param::WString, value,
                  [this](const std::string& text) { return wideText(text); });
}

bool StreamBase::operator>>(std::string& value) {
    return readAs(Param::String, value,
                  [this](const std::string& text) { return narrowText(text); });
}

bool StreamBase::operator>>(double& value) {
    return readAs(Param::Double, value, StringTools::toDouble);
}

bool StreamBase::operator>>(uint64_t& value) {
    return readAs(Param::UInt64, value, StringTools::toUInt64);
}

bool StreamBase::operator>>(int64_t& value) {
    return readAs(Param::Int64, value, StringTools::toInt64);
}

bool StreamBase::operator>>(uint32_t& value) {
    return readAs(Param::UInt32, value, StringTools::toUInt32);
}

bool StreamBase::operator>>(int32_t& value) {
    return readAs(Param::Int32, value, StringTools::toInt32);
}

bool StreamBase::operator>>(wchar_t& value) {
    // Read as the unsigned 32-bit value it was written as, so every wchar_t round-trips.
    return readAs(Param::WChar, value, [](const std::string& text) {
        return static_cast<wchar_t>(StringTools::toUInt32(text));
    });
}

bool StreamBase::operator>>(char& value) {
    // Only the low byte counts, so "-23" and "233" both give the byte 0xE9.
    return readAs(Param::Char, value, [](const std::string& text) {
        const long code = std::strtol(text.c_str(), nullptr, 10);
        return static_cast<char>(static_cast<unsigned char>(code & 0xFF));
    });
}

bool StreamBase::operator>>(bool& value) {
    // toBool takes any text other than "" and "0" as true, so this is not limited to the "1" that
    // the writer produces.
    return readAs(Param::Bool, value, StringTools::toBool);
}

} // namespace VeltraCorelib
