#pragma once

#include "libraries/corelib/source/PrimitiveStream.h"

#include <cstdint>
#include <string>

namespace VeltraCorelib {

class SharedString;

// Typed streaming on top of read/write: each value becomes one Param of its type
// code. A write refused by the stream is dropped silently; a read of the wrong
// type returns false and still consumes the Param.
class StreamBase : public PrimitiveStream {
public:
    virtual StreamBase& operator<<(const SharedString& value);
    virtual StreamBase& operator<<(const std::wstring& value);
    virtual StreamBase& operator<<(const std::string& value);
    virtual StreamBase& operator<<(const wchar_t* value);
    virtual StreamBase& operator<<(const char* value);
    virtual StreamBase& operator<<(double value);
    virtual StreamBase& operator<<(uint64_t value);
    virtual StreamBase& operator<<(int64_t value);
    virtual StreamBase& operator<<(uint32_t value);
    virtual StreamBase& operator<<(int32_t value);
    virtual StreamBase& operator<<(wchar_t value);
    virtual StreamBase& operator<<(char value);
    virtual StreamBase& operator<<(bool value);
    // The remaining integer spellings of the same widths, so that no call is ambiguous.
    StreamBase& operator<<(long long value) { return *this << static_cast<int64_t>(value); }
    StreamBase& operator<<(unsigned long long value) {
        return *this << static_cast<uint64_t>(value);
    }

    virtual bool operator>>(SharedString& value);
    virtual bool operator>>(std::wstring& value);
    virtual bool operator>>(std::string& value);
    virtual bool operator>>(double& value);
    virtual bool operator>>(uint64_t& value);
    virtual bool operator>>(int64_t& value);
    virtual bool operator>>(uint32_t& value);
    virtual bool operator>>(int32_t& value);
    virtual bool operator>>(wchar_t& value);
    virtual bool operator>>(char& value);
    virtual bool operator>>(bool& value);

private:
    bool readCode(int32_t code, std::string& text);
    // Reads the next Param; when it has the code, stores convert(its text) in value.
    template <typename T, typename Convert> bool readAs(int32_t code, T& value, Convert convert);
    // The text of a string Param, unescaped and passed through the unescape hook.
    std::string narrowText(const std::string& paramText);
    std::wstring wideText(const std::string& paramText);
};

} // namespace VeltraCorelib
