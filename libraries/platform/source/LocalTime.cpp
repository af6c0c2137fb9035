#include "LocalTime.h"

#include <time.h>

namespace VeltraPlatform {

namespace {

const long long HOUR = 3600;
// Far enough to reach both changes of any yearly rule from any day of the year.
const long long SEARCH_SPAN = 400 * 24 * HOUR;

} // namespace

void LocalTime::reload() {
    tzset();
}

long LocalTime::offsetAt(long long seconds) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

bool LocalTime::daylightAround(long long now, Change& start, Change& end) {
    Change before;
    Change after;
    if (!changeBefore(now, before) || !changeAfter(now, after)) {
        return false;
    }
    const long jump = before.after - before.before;
    if (jump == 0 || after.after - after.before != -jump) {
        return false;
    }
    start = jump > 0 ? before : after;
    end = jump > 0 ? after : before;
    return true;
}

// Steps back an hour at a time, then narrows the last hour down to the second.
bool LocalTime::changeBefore(long long now, Change& change) {
    const long current = offsetAt(now);
    for (long long low = now - HOUR; low >= now - SEARCH_SPAN; low -= HOUR) {
        const long offset = offsetAt(low);
        if (offset != current) {
            change.when = firstSecondAfter(low, low + HOUR);
            change.before = offset;
            change.after = offsetAt(change.when);
            return true;
        }
    }
    return false;
}

bool LocalTime::changeAfter(long long now, Change& change) {
    const long current = offsetAt(now);
    for (long long high = now + HOUR; high <= now + SEARCH_SPAN; high += HOUR) {
        const long offset = offsetAt(high);
        if (offset != current) {
            change.when = firstSecondAfter(high - HOUR, high);
            change.before = current;
            change.after = offsetAt(change.when);
            return true;
        }
    }
    return false;
}

// The first second in (low, high] whose offset differs from the offset at low.
long long LocalTime::firstSecondAfter(long long low, long long high) {
    const long before = offsetAt(low);
    while (high - low > 1) {
        const long long middle = low + (high - low) / 2;
        if (offsetAt(middle) == before) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return high;
}

} // namespace VeltraPlatform
