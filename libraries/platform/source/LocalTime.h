#pragma once

namespace VeltraPlatform {

// The C runtime's local time zone (TZ and the zone database).
class LocalTime {
public:
    // A change of the local offset: from `before` to `after` seconds east of UTC
    // at the UTC second `when` (seconds since 1970).
    struct Change {
        long long when = 0;
        long before = 0;
        long after = 0;
    };

    // Reads the zone settings again (TZ may have changed).
    static void reload();
    // Seconds east of UTC of local time at the UTC instant `seconds` since 1970.
    static long offsetAt(long long seconds);
    // The changes on either side of `now` that make one daylight-saving period: a
    // jump forward and one back by the same amount, the last change at or before
    // `now` and the first after it (each looked for up to a year away). False when
    // the changes around `now` are not such a pair.
    static bool daylightAround(long long now, Change& start, Change& end);

private:
    static bool changeBefore(long long now, Change& change);
    static bool changeAfter(long long now, Change& change);
    static long long firstSecondAfter(long long low, long long high);
};

} // namespace VeltraPlatform
