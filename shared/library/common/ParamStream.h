#pragma once

#include <string>

namespace Veltra {

// Packed list of log-message arguments: per argument a type letter ('s' text,
// 'n' number), its text and the separator byte 0x1A.
class ParamStream {
public:
    static constexpr char SEPARATOR = '\x1A';

    ParamStream() = default;
    ParamStream(const ParamStream& other) = default;
    ParamStream& operator=(const ParamStream& other) = default;
    virtual ~ParamStream();

    ParamStream& operator<<(const std::string& text);
    ParamStream& operator<<(const char* text);
    ParamStream& operator<<(int number);
    ParamStream& operator<<(long number);

    const std::string& getText() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

} // namespace Veltra
