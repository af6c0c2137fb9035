#pragma once

namespace Veltra {

// Common base of the time types: one signed 32-bit count of seconds.
class TimeBase {
public:
    TimeBase() = default;
    explicit TimeBase(int value) : value_(value) {}
    TimeBase(const TimeBase&) = default;
    TimeBase& operator=(const TimeBase&) = default;
    virtual ~TimeBase();

    int getSeconds() const { return value_; }

protected:
    int value_ = 0;
};

} // namespace Veltra
