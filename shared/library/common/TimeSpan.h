#pragma once

#include "shared/library/common/TimeBase.h"

#include <string>

namespace Veltra {

// A signed span in seconds with the text form "P[-]<n>D<n>H<n>M<n>S".
class TimeSpan : public TimeBase {
public:
    // The pieces of a span text, as parse() reads them.
    struct Parts {
        int days = 0;
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        bool negative = false;
    };

    TimeSpan() = default;
    explicit TimeSpan(int seconds);
    // The sum of the parts; a sum beyond the 32-bit range throws TimeException TM_DAYS.
    TimeSpan(int days, int hours, int minutes, int seconds);
    explicit TimeSpan(const Parts& parts);

    // Checks each part (TM_DAYS, TM_HOURS, TM_MINUTES, TM_SECONDS), then sets the sum.
    void set(int days, int hours, int minutes, int seconds);

    // Reads a span text. Throws TimeException TM_INPUT when it does not start
    // with 'P' and TM_DAYS when the span does not fit in 32 bits.
    static Parts parse(const std::string& text);

    bool operator<=(const TimeSpan& other) const { return value_ <= other.value_; }
    bool operator!=(const TimeSpan& other) const { return value_ != other.value_; }
};

} // namespace Veltra
