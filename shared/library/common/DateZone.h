#pragma once

namespace Veltra {

// A time zone: standard offset and an optional daylight-saving rule.
// Week days count 0 = Monday .. 6 = Sunday; week 5 is the last such day.
struct DateZone {
    struct Rule {
        int month = 0;
        int week = 0;
        int weekDay = 0;
        int hour = 0;
    };

    bool set = false;
    int standardOffset = 0; // seconds east of UTC
    int daylightOffset = 0; // seconds added while daylight-saving time is in force
    Rule start;
    Rule end;

    bool hasDaylight() const { return daylightOffset != 0 && start.month != 0 && end.month != 0; }
};

} // namespace Veltra
