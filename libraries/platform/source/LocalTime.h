#pragma once

namespace VeltraPlatform {

// The C runtime's local time zone (TZ and the zone database).
class LocalTime {
public:
    // Reads the zone settings again (TZ may have changed).
    static void reload();
    // Seconds east of UTC of local time at the UTC instant `seconds` since 1970.
    static long offsetAt(long long seconds);
};

} // namespace VeltraPlatform
