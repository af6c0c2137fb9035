#pragma once

#include <cstdint>
#include <string>

namespace VeltraCorelib {

// One typed parameter of a catalogue message or log text: a type code and the
// value in its text form.
struct Param {
    static constexpr int32_t Bool = 0;
    static constexpr int32_t Int32 = 3;
    static constexpr int32_t UInt32 = 4;
    static constexpr int32_t Int64 = 5;
    static constexpr int32_t UInt64 = 6;
    static constexpr int32_t Double = 7;
    static constexpr int32_t Time = 8;
    static constexpr int32_t String = 9;
    static constexpr int32_t WString = 10;
    static constexpr int32_t Char = 12;
    static constexpr int32_t WChar = 13;
    static constexpr int32_t None = 14;

    int32_t code = None;
    std::string text;
};

} // namespace VeltraCorelib
