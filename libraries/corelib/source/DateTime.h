#pragma once

#include "TimeZone.h"

#include <cstdint>
#include <string>

namespace VeltraCorelib {

// The core library's point in time: milliseconds on a day count whose day 1 is
// 1900-01-01 (value 0 is 1899-12-31 00:00:00.000), with a zone attached.
class DateTime {
public:
    // A replacement for the system clock: returns the current UTC value.
    using NowSource = std::int64_t (*)();

    DateTime();
    explicit DateTime(std::int64_t value);
    // The zone is taken only when it is valid; otherwise the zone is cleared.
    DateTime(std::int64_t value, const TimeZone& zone);
    explicit DateTime(const std::string& text);
    // UTC fields; out-of-range fields are carried into range.
    DateTime(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = 0,
             std::int64_t minute = 0, std::int64_t second = 0, std::int64_t millisecond = 0);
    DateTime(const DateTime& other) = default;
    DateTime& operator=(const DateTime& other) = default;
    virtual ~DateTime() = default;

    std::int64_t getValue() const { return value_; }
    void setValue(std::int64_t value) { value_ = value; }
    const TimeZone& getZone() const { return zone_; }

    // The current UTC time as a value.
    static std::int64_t now();
    // Replaces the clock behind now(); nullptr restores the system clock (tests).
    static void setNowSource(NowSource source);
    // "jan", "févr" (Latin-1), "gen", ... to 1-12; 0 for an unknown name.
    static int monthFromName(const std::string& name);

private:
    std::int64_t value_ = 0;
    TimeZone zone_;
};

} // namespace VeltraCorelib
