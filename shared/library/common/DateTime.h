#pragma once

#include "shared/library/common/DateFields.h"
#include "shared/library/common/DateZone.h"
#include "shared/library/common/TimeBase.h"
#include "shared/library/common/TimeSpan.h"

#include <functional>
#include <string>

namespace Veltra {

// A point in time: whole seconds since 1970-01-01 00:00:00 UTC in 32 bits
// (1970 .. 2038-01-19 03:14:07 UTC), with an optional zone of its own; without
// one the process-wide zone (VELTRA_TZ, else the C runtime's local time) applies.
class DateTime : public TimeBase {
public:
    // Seconds since 1970 UTC.
    using Clock = std::function<long long()>;

    // The current time.
    DateTime();
    // Reads "YYYY-MM-DDThh:mm:ss", "YYYYMMDDThhmmss", a blank instead of 'T',
    // an optional "Z" (the fields are UTC) or a zone suffix ("+hh:mm", "-hhmm"),
    // which becomes the value's own zone; an empty text gives 0.
    explicit DateTime(const std::string& text);
    // Fields are clamped, never rejected.
    explicit DateTime(const DateFields& fields);
    DateTime(int year, int month, int day, int hour, int minute, int second,
             const DateZone* zone = nullptr);
    DateTime(const DateTime&) = default;
    DateTime& operator=(const DateTime&) = default;
    ~DateTime() override;

    void setNow();
    // A negative value is stored as 0.
    void setSeconds(int seconds);

    bool operator<(const DateTime& other) const { return value_ < other.value_; }
    bool operator>(const DateTime& other) const { return value_ > other.value_; }

    // Arithmetic saturates at 0 and 0x7FFFFFFF.
    DateTime& operator+=(const TimeSpan& span);
    DateTime& operator-=(const TimeSpan& span);
    DateTime operator+(const TimeSpan& span) const;
    DateTime operator-(const TimeSpan& span) const;

    DateFields getFields() const;
    // The value's own zone when set, else the process-wide zone.
    DateZone getTimeZone() const;

    // "2019-03-05T10:05:03" or compact "20190305T100503"; withZone appends the
    // offset in force ("+01:00", compact "+0100").
    std::string toString(bool compact = false, bool withZone = false) const;
    // The UTC fields in the same forms, followed by "Z".
    std::string toUtcString(bool compact = false, bool withZone = false) const;
    // "+01:00" or "+01:00 (+02:00 3M5W0D2H-10M5W0D3H)".
    std::string describeZone() const;

    // Returns once the clock has reached the time of the call plus n seconds.
    static void waitSeconds(unsigned n);

    // Test seams: the clock (an empty one restores the system clock; returns the
    // previous one) and the process-wide zone, read again from VELTRA_TZ on next use.
    static Clock setClock(Clock clock);
    static void resetProcessZone();

private:
    DateZone zone_;
};

} // namespace Veltra
