/*
 * Checks how date fields, texts and clock readings become seconds since 1970 and how those seconds
 * are written out again in a zone. The zone comes from VELTRA_TZ or, failing that, from the C
 * runtime's TZ, and is kept for the whole process once read. A test therefore puts its environment
 * guards in place before the first DateTime and calls resetProcessZone before it switches to
 * another zone. Most tests are tables of an input beside the expected text. Tests that depend on
 * the present replace the clock through setClock or pass the moment in.
 */
#include "shared/library/common/DateTime.h"
#include "shared/library/common/ZoneRules.h"

#include "tests/support/TestSupport.h"
#include "tests/support/ZoneFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Veltra::DateFields;
using Veltra::DateTime;
using Veltra::DateZone;
using Veltra::TimeSpan;
using VeltraTest::EnvGuard;

// Standard offset first, then in parentheses what daylight-saving time adds, with its start and
// end as month M, week W, day D and hour H. Days count from Monday as 0, so 3M5W6D2H is the last
// Sunday of March at 02:00. The end hour is read on the daylight-saving clock: 03:00 at +02:00 is
// 01:00 UTC.
const char* const EUROPE = "+01:00 (+01:00 3M5W6D2H-10M5W6D3H)";
// The start month comes after the end month, so daylight-saving time runs across the new year.
const char* const SYDNEY = "+10:00 (+01:00 10M1W6D2H-4M1W6D3H)";
const long long JUNE_2019 = 1559347200; // 2019-06-01T00:00:00Z

// Every test starts from an unread process-wide zone and the system clock.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override { DateTime::resetProcessZone(); }
    // The guards local to a test body are gone by now, so a zone that was read under them has to
    // be dropped too.
    void TearDown() override {
        DateTime::resetProcessZone();
        // ClockSeam installs lambdas that refer to its own local variables; leaving one installed
        // would give later tests dangling references.
        DateTime::setClock(DateTime::Clock());
    }
};

// Takes a text without a suffix; the added Z makes it UTC whatever the process-wide zone is.
DateTime utc(const std::string& text) {
    return DateTime(text + "Z");
}

TEST_F(DateTimeTest, FieldsAreClampedNeverRejected) {
    // With a zero offset the local fields equal UTC, so the upper limit shows as 03:14:07, the
    // time of second 0x7FFFFFFF.
    EnvGuard zone("VELTRA_TZ", "+00:00");
    struct Case {
        int year, month, day, hour, minute, second;
        const char* expected;
    };
    // Each field is pulled to its own nearest limit, with no carry into the next one: hour 24
    // becomes 23 and leaves the day alone. The day limit depends on the year and month, so 29
    // February survives in 2020 but turns into the 28th in 2019. A moment past the last second
    // then drops to that second as a whole, which is why June 2100 ends up in January 2038.
    const Case cases[] = {
        {1969, 12, 31, 0, 0, 0, "1970-12-31T00:00:00"}, // only the year is raised
        {2019, 2, 29, 0, 0, 0, "2019-02-28T00:00:00"},
        {2020, 2, 29, 0, 0, 0, "2020-02-29T00:00:00"},
        {2019, 4, 31, 0, 0, 0, "2019-04-30T00:00:00"},
        {2019, 13, 0, 0, 0, 0, "2019-12-01T00:00:00"},
        {2019, 0, 5, 0, 0, 0, "2019-01-05T00:00:00"},
        {2019, 6, 1, 24, -1, 60, "2019-06-01T23:00:59"},
        {2038, 1, 19, 3, 14, 7, "2038-01-19T03:14:07"},
        {2038, 1, 19, 3, 14, 8, "2038-01-19T03:14:07"},
        {2100, 6, 1, 0, 0, 0, "2038-01-19T03:14:07"},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, "2038-01-19T03:14:07"},
    };
    for (const Case& c : cases) {
        const DateTime date(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(c.expected, date.toString()) << c.year << "-" << c.month << "-" << c.day;
    }
    // Midnight one hour east of UTC is second -3600, which is below the range and must come out as
    // 0 although the fields themselves are valid.
    DateZone east;
    east.set = true;
    east.standardOffset = 3600;
    EXPECT_EQ(0, DateTime(1970, 1, 1, 0, 0, 0, &east).getSeconds());

    // An empty text starts the value at second 0, whereas DateTime() would read the clock.
    DateTime date(std::string{});
    date.setSeconds(-5);
    EXPECT_EQ(0, date.getSeconds());
}

TEST_F(DateTimeTest, TextFormsIn) {
    EnvGuard zone("VELTRA_TZ", "+01:00");
    struct Case {
        const char* text;
        const char* utc;
    };
    // A text without a suffix is read in the +01:00 zone, so an hour comes off; a Z or an offset
    // takes precedence, as in 10:11:12-0330, which is 13:41:12 UTC. A date alone means local
    // midnight, 23:00 UTC the day before. A text with no readable date gives second 0 itself, not
    // local midnight of 1970-01-01.
    const Case cases[] = {
        {"2019-03-05T10:11:12", "2019-03-05T09:11:12Z"},
        {"2019-03-05 10:11:12", "2019-03-05T09:11:12Z"},
        {"20190305T101112", "2019-03-05T09:11:12Z"},
        {"20190305 1011", "2019-03-05T09:11:00Z"},
        {"2019-03-05T10:11:12Z", "2019-03-05T10:11:12Z"},
        {"20190305T101112Z", "2019-03-05T10:11:12Z"},
        {"2019-03-05T10:11:12+02:00", "2019-03-05T08:11:12Z"},
        {"2019-03-05T10:11:12-0330", "2019-03-05T13:41:12Z"},
        {"20190305T101112+0000", "2019-03-05T10:11:12Z"},
        {"2019-03-05", "2019-03-04T23:00:00Z"},
        {"20190305", "2019-03-04T23:00:00Z"},
        {"2019-03-05T10h11", "2019-03-04T23:00:00Z"}, // a letter: 00:00:00
        {"2019-3-5T1:2:3", "2019-03-05T00:02:03Z"},
        {"2019-02-30T12:00:00", "2019-02-28T11:00:00Z"},
        {"garbage", "1970-01-01T00:00:00Z"},
        {"", "1970-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.utc, DateTime(c.text).toUtcString()) << c.text;
    }
}

TEST_F(DateTimeTest, TextFormsOutAndBack) {
    EnvGuard zone("VELTRA_TZ", "+01:00");
    const DateTime date("2019-03-05T10:05:03");
    EXPECT_EQ("2019-03-05T10:05:03", date.toString());
    EXPECT_EQ("20190305T100503", date.toString(true));
    EXPECT_EQ("2019-03-05T10:05:03+01:00", date.toString(false, true));
    EXPECT_EQ("20190305T100503+0100", date.toString(true, true));
    EXPECT_EQ("2019-03-05T09:05:03Z", date.toUtcString());
    EXPECT_EQ("20190305T090503Z", date.toUtcString(true));
    // Asking for the offset here writes it after the Z; this form is the one left out of the
    // read-back loop below.
    EXPECT_EQ("20190305T090503Z+0000", date.toUtcString(true, true));

    // Every written form reads back to the same second.
    for (const std::string& text :
         {date.toString(), date.toString(true), date.toString(false, true),
          date.toString(true, true), date.toUtcString(), date.toUtcString(true)}) {
        EXPECT_EQ(date.getSeconds(), DateTime(text).getSeconds()) << text;
    }

    // A zone suffix stays with the value.
    const DateTime east("2019-03-05T10:11:12+02:00");
    EXPECT_EQ("2019-03-05T10:11:12+02:00", east.toString(false, true));
    EXPECT_EQ("+02:00", east.describeZone());
    EXPECT_EQ("+01:00", date.describeZone());
}

TEST_F(DateTimeTest, DaylightSavingNorth) {
    EnvGuard zone("VELTRA_TZ", EUROPE);
    // The zone text must survive being parsed and written out unchanged, rule included.
    EXPECT_EQ(EUROPE, DateTime(std::string{}).describeZone());
    struct Case {
        const char* utc;
        const char* local;
    };
    // The pairs lie one second to either side of a change. At 01:00 UTC on 31 March the local
    // clock jumps from 02:00 to 03:00, and at 01:00 UTC on 27 October it falls from 03:00 back to
    // 02:00. The 2020 row shows that the last Sunday is worked out anew for another year.
    const Case cases[] = {
        {"2019-03-31T00:59:59", "2019-03-31T01:59:59+01:00"},
        {"2019-03-31T01:00:00", "2019-03-31T03:00:00+02:00"},
        {"2019-07-01T10:00:00", "2019-07-01T12:00:00+02:00"},
        {"2019-10-27T00:59:59", "2019-10-27T02:59:59+02:00"},
        {"2019-10-27T01:00:00", "2019-10-27T02:00:00+01:00"},
        {"2020-03-29T01:00:00", "2020-03-29T03:00:00+02:00"},
        {"2019-12-24T12:00:00", "2019-12-24T13:00:00+01:00"},
    };
    for (const Case& c : cases) {
        const DateTime date = utc(c.utc);
        EXPECT_EQ(c.local, date.toString(false, true)) << c.utc;
        // The offset suffix is what makes this work in the repeated hour: 02:00:00+01:00 on 27
        // October must give 01:00 UTC, while the bare local text would be taken as daylight-saving
        // time, an hour earlier.
        EXPECT_EQ(date.getSeconds(), DateTime(date.toString(false, true)).getSeconds()) << c.utc;
    }
    // Local texts without a suffix are read in the zone's rule.
    EXPECT_EQ("2019-07-01T10:00:00Z", DateTime("2019-07-01T12:00:00").toUtcString());
    EXPECT_EQ("2019-12-24T12:00:00Z", DateTime("2019-12-24T13:00:00").toUtcString());
    // The repeated hour reads as daylight-saving time.
    EXPECT_EQ("2019-10-27T00:30:00Z", DateTime("2019-10-27T02:30:00").toUtcString());
    // An offset suffix in summer keeps the rule and the offset in force.
    const DateTime summer("2019-07-01T12:00:00+02:00");
    EXPECT_EQ("2019-07-01T10:00:00Z", summer.toUtcString());
    EXPECT_EQ("2019-07-01T12:00:00+02:00", summer.toString(false, true));
}

TEST_F(DateTimeTest, DaylightSavingSouth) {
    EnvGuard zone("VELTRA_TZ", SYDNEY);
    EXPECT_EQ(SYDNEY, DateTime(std::string{}).describeZone());
    struct Case {
        const char* utc;
        const char* local;
    };
    // Daylight-saving time ends on 7 April at 03:00 local, 16:00 UTC on the 6th, and starts on 6
    // October at 02:00 local, 16:00 UTC on the 5th. January and December both lie inside it, and
    // the last row also carries the local date into the next year.
    const Case cases[] = {
        {"2019-01-15T00:00:00", "2019-01-15T11:00:00+11:00"},
        {"2019-04-06T15:59:59", "2019-04-07T02:59:59+11:00"},
        {"2019-04-06T16:00:00", "2019-04-07T02:00:00+10:00"},
        {"2019-07-01T00:00:00", "2019-07-01T10:00:00+10:00"},
        {"2019-10-05T15:59:59", "2019-10-06T01:59:59+10:00"},
        {"2019-10-05T16:00:00", "2019-10-06T03:00:00+11:00"},
        {"2019-12-31T13:30:00", "2020-01-01T00:30:00+11:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.local, utc(c.utc).toString(false, true)) << c.utc;
    }
}

TEST_F(DateTimeTest, WeekFiveIsTheLastSuchWeekDay) {
    // April 2019 has five Mondays but only four Sundays.
    EnvGuard zone("VELTRA_TZ", "+00:00 (+01:00 4M5W0D2H-10M5W6D3H)");
    // The 22nd is the fourth Monday and must still be in standard time. The change comes on the
    // 29th at 02:00, so the second before it keeps +00:00 and the next one shows as
    // 03:00:00+01:00.
    EXPECT_EQ("2019-04-22T12:00:00+00:00", utc("2019-04-22T12:00:00").toString(false, true));
    EXPECT_EQ("2019-04-29T01:59:59+00:00", utc("2019-04-29T01:59:59").toString(false, true));
    EXPECT_EQ("2019-04-29T03:00:00+01:00", utc("2019-04-29T02:00:00").toString(false, true));
}

TEST_F(DateTimeTest, ZoneTexts) {
    struct Case {
        const char* text;
        const char* described;
        const char* julyNoon; // 2019-07-01T12:00:00Z in that zone
    };
    // An offset may be written as hh:mm, as four digits or as minutes: -1400 is fourteen hours,
    // and so is -840, while 841 is one minute too many. A bad month or week in the rule, as in the
    // first two rows, drops the rule and keeps the offset. A bad offset, as in +15:00, discards
    // the whole text even when its rule is good.
    const Case cases[] = {
        {"+01:00 (+01:00 13M5W6D2H-10M5W6D3H)", "+01:00", "2019-07-01T13:00:00+01:00"},
        {"+01:00 (+01:00 3M6W6D2H-10M5W6D3H)", "+01:00", "2019-07-01T13:00:00+01:00"},
        {"-05:00 (+01:00 3M2W6D2H-11M1W6D2H)", "-05:00 (+01:00 3M2W6D2H-11M1W6D2H)",
         "2019-07-01T08:00:00-04:00"},
        {"-03:30", "-03:30", "2019-07-01T08:30:00-03:30"},
        {"+0545", "+05:45", "2019-07-01T17:45:00+05:45"},
        {"-120", "-02:00", "2019-07-01T10:00:00-02:00"},
        // Surrounding blanks are trimmed; offsets reach 14 hours.
        {" +01:00", "+01:00", "2019-07-01T13:00:00+01:00"},
        {"\t-0530\n", "-05:30", "2019-07-01T06:30:00-05:30"},
        {"+14:00", "+14:00", "2019-07-02T02:00:00+14:00"},
        {"-1400", "-14:00", "2019-06-30T22:00:00-14:00"},
        {"-840", "-14:00", "2019-06-30T22:00:00-14:00"},
        // Anything else leaves the C runtime's zone (here +09:00).
        {"UTC", "+09:00", "2019-07-01T21:00:00+09:00"},
        {"+99:99", "+09:00", "2019-07-01T21:00:00+09:00"},
        {"+14:01", "+09:00", "2019-07-01T21:00:00+09:00"},
        {"+01:60", "+09:00", "2019-07-01T21:00:00+09:00"},
        {"841", "+09:00", "2019-07-01T21:00:00+09:00"},
        {"+01:00x", "+09:00", "2019-07-01T21:00:00+09:00"},
        {"+1:00", "+09:00", "2019-07-01T21:00:00+09:00"},
        {"+15:00 (+01:00 3M5W6D2H-10M5W6D3H)", "+09:00", "2019-07-01T21:00:00+09:00"},
        {" ", "+09:00", "2019-07-01T21:00:00+09:00"},
    };
    // TZ counts hours west of UTC as positive, so JST-9 is +09:00. No accepted row above has that
    // offset, so a fallback cannot be mistaken for a parsed text.
    EnvGuard runtimeZone("TZ", "JST-9");
    // The runtime's zone is worked out around the present, so the clock is fixed to keep the
    // result the same on any day.
    DateTime::setClock([] { return JUNE_2019; });
    for (const Case& c : cases) {
        // Without this the zone read for the first row would serve the remaining rows as well.
        DateTime::resetProcessZone();
        EnvGuard zone("VELTRA_TZ", c.text);
        EXPECT_EQ(c.described, DateTime(std::string{}).describeZone()) << c.text;
        EXPECT_EQ(c.julyNoon, utc("2019-07-01T12:00:00").toString(false, true)) << c.text;
    }
}

TEST_F(DateTimeTest, ZoneFromTheCRuntime) {
    EnvGuard noZone("VELTRA_TZ");
    DateTime::setClock([] { return JUNE_2019; });
    struct Case {
        const char* tz;
        const char* described;
    };
    // The runtime's rules name Sunday as day 0 and leave out the hour when it is 02:00. M3.5.0
    // therefore has to come back as 3M5W6D2H, and M10.5.0/3 as 10M5W6D3H. The sign of the offset
    // turns round too: EST5EDT becomes -05:00.
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", EUROPE},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", SYDNEY},
        {"EST5EDT,M3.2.0,M11.1.0", "-05:00 (+01:00 3M2W6D2H-11M1W6D2H)"},
        {"UTC0", "+00:00"},
        {"IST-5:30", "+05:30"},
    };
    for (const Case& c : cases) {
        DateTime::resetProcessZone();
        EnvGuard tz("TZ", c.tz);
        EXPECT_EQ(c.described, DateTime().describeZone()) << c.tz;
    }
}

struct OffsetAt {
    const char* instant; // UTC, "YYYY-MM-DDThh:mm:ss"
    long long offset;    // seconds east of UTC
};

// One present moment and the offsets that a zone built at that moment must yield. The zone pointer
// is borrowed: the fixtures are declared before the table and so outlive it.
struct AroundNowCase {
    const VeltraTest::ZoneFixture* zone;
    const char* now;
    std::vector<OffsetAt> offsets; // up to and including the next change
};

// Years with more than two changes: a daylight-saving time paused for some weeks,
// and a change of the standard offset before daylight-saving time starts. The
// zone built around the present gives the offset in force now and on to the
// next change, which a rule must also get right.
TEST_F(DateTimeTest, ZoneFromTheCRuntimeAroundNow) {
    // Both compiled up front: the C runtime takes a new file with the inode and time
    // of the one it read before for that same file.
    const VeltraTest::ZoneFixture pause("pause.zi", "Test/Pause");
    const VeltraTest::ZoneFixture shift("shift.zi", "Test/Shift");
    if (!pause.ready() || !shift.ready()) {
        GTEST_SKIP() << "zic is not installed";
    }
    // For pause, the three moments lie before, inside and after the summer break, so the next
    // change is a different one each time. The first shift row stops one second short of 10:00:00
    // UTC and asks nothing about what follows. The December row has to find its next change in the
    // following year.
    const std::vector<AroundNowCase> cases = {
        {&pause,
         "2030-04-15T12:00:00",
         {{"2030-04-15T12:00:00", 7200},
          {"2030-05-19T00:59:59", 7200},
          {"2030-05-19T01:00:00", 3600}}},
        {&pause,
         "2030-06-01T12:00:00",
         {{"2030-06-01T12:00:00", 3600},
          {"2030-06-23T00:59:59", 3600},
          {"2030-06-23T01:00:00", 7200}}},
        {&pause,
         "2030-08-01T12:00:00",
         {{"2030-08-01T12:00:00", 7200},
          {"2030-10-27T00:59:59", 7200},
          {"2030-10-27T01:00:00", 3600}}},
        {&shift,
         "2030-01-10T12:00:00",
         {{"2030-01-10T12:00:00", -28800}, {"2030-01-20T09:59:59", -28800}}},
        {&shift,
         "2030-02-01T12:00:00",
         {{"2030-02-01T12:00:00", -32400},
          {"2030-03-10T10:59:59", -32400},
          {"2030-03-10T11:00:00", -28800}}},
        {&shift,
         "2030-12-01T12:00:00",
         {{"2030-12-01T12:00:00", -32400},
          {"2031-03-09T10:59:59", -32400},
          {"2031-03-09T11:00:00", -28800}}},
    };
    for (const AroundNowCase& c : cases) {
        SCOPED_TRACE(c.zone->path() + " at " + c.now);
        EnvGuard tz("TZ", c.zone->path());
        // The present is handed over as seconds, so the clock is not replaced here; TZ must
        // already point at the compiled file, since the rule is taken from the C runtime.
        const DateZone zone = Veltra::ZoneRules::fromLocalTime(utc(c.now).getSeconds());
        for (const OffsetAt& expected : c.offsets) {
            EXPECT_EQ(expected.offset,
                      Veltra::ZoneRules::offsetAt(zone, utc(expected.instant).getSeconds()))
                << expected.instant;
        }
    }
}

TEST_F(DateTimeTest, ArithmeticSaturates) {
    EnvGuard zone("VELTRA_TZ", "+00:00");
    DateTime date(std::string{});
    date.setSeconds(0x7FFFFFFF - 10);
    EXPECT_EQ(0x7FFFFFFF, (date + TimeSpan(100)).getSeconds());
    // The negation of INT_MIN does not fit an int, so subtracting it must be done in a wider type
    // before the result is limited to the top of the range.
    EXPECT_EQ(0x7FFFFFFF, (date - TimeSpan(INT_MIN)).getSeconds());
    date.setSeconds(5);
    EXPECT_EQ(0, (date - TimeSpan(100)).getSeconds());
    EXPECT_EQ(0, (date + TimeSpan(-100)).getSeconds());
    // One day is 86400 seconds, added to the 5 already there.
    date += TimeSpan(1, 0, 0, 0);
    EXPECT_EQ(86405, date.getSeconds());
    date -= TimeSpan(5);
    EXPECT_EQ(86400, date.getSeconds());
    EXPECT_TRUE(DateTime("1970-01-01T00:00:00") < date);
    EXPECT_TRUE(date > DateTime("1970-01-01T00:00:00"));
    EXPECT_FALSE(date < date);
}

TEST_F(DateTimeTest, ClockSeam) {
    EnvGuard zone("VELTRA_TZ", "+01:00");
    long long now = JUNE_2019;
    // Captured by reference, so later assignments to now take effect without installing the clock
    // again.
    DateTime::setClock([&now] { return now; });
    EXPECT_EQ(JUNE_2019, DateTime().getSeconds());
    now = 5000000000LL; // beyond 2038
    DateTime later;
    EXPECT_EQ(0x7FFFFFFF, later.getSeconds());
    now = -1;
    // A value reads the clock when it is built and then keeps that second; setNow is what makes it
    // read again.
    later.setNow();
    EXPECT_EQ(0, later.getSeconds());

    // waitSeconds polls the clock until it has moved on far enough.
    long long ticks = 100;
    int calls = 0;
    DateTime::setClock([&] {
        ++calls;
        return ticks++;
    });
    // The first reading, 100, sets the goal of 103. The next three readings give 101, 102 and 103,
    // which makes four calls, so one more clock reading per poll would break the count.
    DateTime::waitSeconds(3);
    EXPECT_GE(ticks, 103);
    EXPECT_EQ(4, calls);
}

TEST_F(DateTimeTest, FieldsInTheValuesZone) {
    EnvGuard zone("VELTRA_TZ", EUROPE);
    // 22:30:15 UTC is 00:30:15 the next day at +02:00, so the day moves as well as the hour.
    const DateFields fields = utc("2019-07-01T22:30:15").getFields();
    EXPECT_EQ(2019, fields.year);
    EXPECT_EQ(7, fields.month);
    EXPECT_EQ(2, fields.day);
    EXPECT_EQ(0, fields.hour);
    EXPECT_EQ(30, fields.minute);
    EXPECT_EQ(15, fields.second);
    // The standard offset stays at one hour although two hours are in force in July.
    EXPECT_EQ(3600, fields.zone.standardOffset);
    // Fields with a zone of their own give a value that keeps that zone.
    DateFields tokyo = fields;
    // Starting from a fresh zone removes the European rule, which would otherwise still apply to
    // this July date. The wall-clock fields stay as they are, so 00:30:15 on 2 July at +09:00
    // becomes 15:30:15 UTC on the 1st.
    tokyo.zone = DateZone();
    tokyo.zone.set = true;
    tokyo.zone.standardOffset = 9 * 3600;
    const DateTime there(tokyo);
    EXPECT_EQ("2019-07-01T15:30:15Z", there.toUtcString());
    EXPECT_EQ("2019-07-02T00:30:15+09:00", there.toString(false, true));
    EXPECT_EQ(9 * 3600, there.getTimeZone().standardOffset);
}

} // namespace
