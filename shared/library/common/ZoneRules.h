#pragma once

#include "shared/library/common/DateZone.h"

#include <string>

namespace Veltra {

// Reading, describing and applying DateZone values.
class ZoneRules {
public:
    // A rule text "+01:00 (+01:00 3M5W6D2H-10M5W6D3H)" (an invalid rule leaves the
    // standard offset only), an offset text "+hh:mm..."/"-hhmm..." or a number of
    // minutes. The last two take `base`'s daylight rule; when daylight-saving time
    // is then in force at `localSeconds` (local fields counted as if UTC), the
    // daylight offset is taken off the standard offset.
    static DateZone parse(const std::string& text, const DateZone& base, long long localSeconds);
    // "+hh:mm" or "-hhmm" (compact); any other text gives 0.
    static int readOffset(const std::string& text);
    static std::string formatOffset(long long seconds, bool compact);
    // "+01:00" or "+01:00 (+01:00 3M5W6D2H-10M5W6D3H)".
    static std::string describe(const DateZone& zone);

    static bool isDaylight(const DateZone& zone, long long utcSeconds);
    // Seconds east of UTC in force at the instant.
    static long long offsetAt(const DateZone& zone, long long utcSeconds);
    // The UTC instant of local wall-clock seconds (fields counted as if UTC).
    static long long localToUtc(const DateZone& zone, long long localSeconds);

    // The C runtime's local zone: a daylight-saving rule from the changes of the
    // offset either side of `now` when they make one, else the offset in force now.
    static DateZone fromLocalTime(long long now);
};

} // namespace Veltra
