/*
 * Checks the UTC offset, in seconds, at a given moment under several POSIX TZ rules, reloading the
 * zone after each change of TZ.
 */
#include "libraries/platform/source/LocalTime.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using VeltraPlatform::LocalTime;

TEST(LocalTimeTest, OffsetFollowsTheZoneRules) {
    struct Case {
        const char* tz;
        long long when;
        long offset;
    };
    // POSIX offsets count westward, so IST-5:30 lies east of UTC: 5.5 * 3600 = 19800.
    const Case cases[] = {
        {"UTC0", 1559347200, 0},                          // 2019-06-01
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1546300800, 3600}, // 2019-01-01
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1559347200, 7200},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1559347200, 36000},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1546300800, 39600},
        {"IST-5:30", 1559347200, 19800},
    };
    for (const Case& c : cases) {
        VeltraTest::EnvGuard tz("TZ", c.tz);
        LocalTime::reload();
        EXPECT_EQ(c.offset, LocalTime::offsetAt(c.when)) << c.tz << " at " << c.when;
    }
    // The last guard is gone by now, so this drops the last row's zone.
    LocalTime::reload();
}

} // namespace
