/*
 * Checks how TimeZone reads rule texts, offsets and numbers, how the global zone is chosen and
 * cached, and how instants and local times fall around daylight-saving changes. The global zone,
 * the clock, the tick counter and the environment are shared by the whole process, so the fixture
 * gives each test a known start. Tests of the global zone follow one order: set VELTRA_TZ or TZ,
 * call resetGlobal(), then getGlobal(). A DateTime made afterwards works with the zone cached by
 * that call. Times and offsets are in milliseconds.
 */
#include "libraries/corelib/source/DateTime.h"
#include "libraries/corelib/source/DateTimeDetails.h"
#include "libraries/corelib/source/TickTimer.h"
#include "libraries/corelib/source/TimeZone.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ZoneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using VeltraCorelib::DateTime;
using VeltraCorelib::DateTimeDetails;
using VeltraCorelib::TimeZone;

namespace {

constexpr std::int64_t second = 1000;
constexpr std::int64_t hour = 3600000;

// The standard offset comes first, then in brackets the daylight offset, the start and the end.
// Start and end give month, week, weekday and hour, with 0 for Monday and week 5 for the last one:
// 3M5W6D2H is the last Sunday of March at 02:00.
const char* const northernRule = "+01:00 (+01:00 3M5W6D2H-10M5W6D3H)";
// The start in October comes later in the year than the end in April, so daylight time runs across
// New Year.
const char* const southernRule = "+10:00 (+01:00 10M1W6D2H-4M1W6D3H)";

std::int64_t utc(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t h,
                 std::int64_t minute = 0, std::int64_t s = 0) {
    return ((DateTimeDetails::dayNumber(year, month, day) * 24 + h) * 60 + minute) * 60000 +
           s * second;
}

// The clock stands in mid-June 2021, so that the C runtime's rules are read for 2021.
std::int64_t june2021() {
    return utc(2021, 6, 15, 12);
}

// A stand-in for the system's tick counter.
std::uint32_t ticks = 0;

std::uint32_t fakeTicks() {
    return ticks;
}

TimeZone::Rule rule(int month, int week, int weekDay, int h) {
    TimeZone::Rule result;
    result.month = static_cast<std::int8_t>(month);
    result.week = static_cast<std::int8_t>(week);
    result.weekDay = static_cast<std::int8_t>(weekDay);
    result.hour = static_cast<std::int8_t>(h);
    return result;
}

class CoreTimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock must be in place before a zone is built, because the rules read from the C
        // runtime depend on the current year.
        DateTime::setNowSource(&june2021);
        TimeZone::resetGlobal();
    }
    void TearDown() override {
        TimeZone::resetGlobal();
        DateTime::setNowSource(nullptr);
        VeltraCorelib::TickTimer::setTickSource(nullptr);
    }

    // The global zone with VELTRA_TZ set to the text.
    static TimeZone globalFromVeltraTz(const std::string& text) {
        // The guard lasts only for this call, but the zone built here stays cached. Tests that
        // ignore the return value rely on that.
        VeltraTest::EnvGuard zone("VELTRA_TZ", text);
        TimeZone::resetGlobal();
        return TimeZone::getGlobal();
    }

    // The global zone with VELTRA_TZ unset and TZ set to a POSIX rule.
    static TimeZone globalFromPosixTz(const std::string& text) {
        // VELTRA_TZ would win over TZ, so this needs the fixture's guard that keeps VELTRA_TZ
        // unset.
        VeltraTest::EnvGuard zone("TZ", text);
        TimeZone::resetGlobal();
        return TimeZone::getGlobal();
    }

    // As members, the guards exist before SetUp() runs and until after TearDown(), so a test does
    // not depend on the zone of the machine.
    VeltraTest::EnvGuard veltraTz_{"VELTRA_TZ"};
    VeltraTest::EnvGuard posixTz_{"TZ", "UTC0"};
};

TEST_F(CoreTimeZoneTest, RuleTextIsReadAndDescribedBack) {
    const std::vector<std::string> texts = {
        northernRule,
        southernRule,
        "-05:00 (+01:00 3M2W6D2H-11M1W6D2H)",
        "-03:30 (+00:30 9M5W0D23H-4M1W3D0H)",
        "+05:30",
        "-00:45",
        "+00:00",
    };
    // The text must come back unchanged, sign included: in -00:45 the hour part is zero, so the
    // minus has to apply to the offset as a whole.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TimeZone zone(text);
        EXPECT_TRUE(zone.isSet());
        EXPECT_TRUE(zone.isValid());
        EXPECT_EQ(zone.describe(), text);
        EXPECT_EQ(TimeZone(zone.describe()).describe(), text);
    }
    TimeZone zone(northernRule);
    EXPECT_EQ(zone.getStandardOffset(), hour);
    EXPECT_EQ(zone.getDaylightOffset(), hour);
    EXPECT_TRUE(zone.getStartRule() == rule(3, 5, 6, 2));
    EXPECT_TRUE(zone.getEndRule() == rule(10, 5, 6, 3));
}

TEST_F(CoreTimeZoneTest, InvalidRuleLeavesTheStandardOffsetOnly) {
    // Each text is the northern rule with one part broken, such as month 13, week 0, weekday 7 or
    // hour 24. Month 259 would become 3 if it were cut to eight bits before the range check, and
    // would then pass as March.
    const std::vector<std::string> texts = {
        "+01:00 (+01:00 13M5W6D2H-10M5W6D3H)",  "+01:00 (+01:00 3M0W6D2H-10M5W6D3H)",
        "+01:00 (+01:00 3M5W7D2H-10M5W6D3H)",   "+01:00 (+01:00 3M5W6D24H-10M5W6D3H)",
        "+01:00 (+01:00 3M5W6D2H-0M5W6D3H)",    "+01:00 (+01:00 3M5Wx6D2H-10M5W6D3H)",
        "+01:00 (+01:00 259M5W6D2H-10M5W6D3H)",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TimeZone zone(text);
        EXPECT_TRUE(zone.isSet());
        EXPECT_EQ(zone.getStandardOffset(), hour);
        EXPECT_EQ(zone.getDaylightOffset(), 0);
        EXPECT_FALSE(zone.hasRule());
        EXPECT_FALSE(zone.isDaylightTime(utc(2021, 7, 1, 12)));
        EXPECT_EQ(zone.describe(), "+01:00");
    }
}

TEST_F(CoreTimeZoneTest, Validity) {
    struct Row {
        std::string text;
        bool valid;
    };
    // Offsets are valid up to 12 hours either way, the limit included. For a rule the distance
    // between the months counts: March to May is accepted but March to April is not, and January
    // to November is accepted but January to December is not.
    const std::vector<Row> rows = {
        {"+12:00", true},
        {"-12:00", true},
        {"+12:01", false},
        {"+13:00", false},
        {"-1300", false},
        {"+01:00 (+01:00 3M5W6D2H-5M5W6D3H)", true},
        {"+01:00 (+01:00 3M5W6D2H-4M5W6D3H)", false},
        {"+01:00 (+01:00 1M5W6D2H-11M5W6D3H)", true},
        {"+01:00 (+01:00 1M5W6D2H-12M5W6D3H)", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TimeZone(row.text).isValid(), row.valid);
    }
    EXPECT_FALSE(TimeZone().isSet());
    EXPECT_TRUE(TimeZone().isValid());
}

TEST_F(CoreTimeZoneTest, OffsetAndNumberTexts) {
    struct Row {
        std::string text;
        std::int64_t offset;
    };
    // An offset needs its sign and may have nothing after the minutes. A text that breaks this
    // gives 0, which the caller cannot tell from a real zero offset. For -0545 the sum is 345
    // minutes times 60000, or 20700000.
    const std::vector<Row> offsets = {
        {"+01:00", hour}, {"-01:30", -hour - hour / 2},
        {"+0100", hour},  {"-0545", -20700000},
        {"+1", 0},        {"01:00", 0},
        {"", 0},          {"+01:00 x", 0},
    };
    for (const Row& row : offsets) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TimeZone::parseOffset(row.text), row.offset);
    }
    // Without a global rule, a number is the standard offset: minutes up to a
    // million, milliseconds beyond.
    globalFromVeltraTz("+00:00");
    // 60 minutes times 60000 is 3600000, one hour, while 7200000 is past a million and already
    // means milliseconds, two hours. Text that is no number still gives a set zone, with offset 0.
    const std::vector<Row> numbers = {
        {"60", hour}, {"+60", hour}, {"-90", -hour - hour / 2}, {"7200000", 2 * hour}, {"abc", 0}};
    for (const Row& row : numbers) {
        SCOPED_TRACE(row.text);
        TimeZone zone(row.text);
        EXPECT_TRUE(zone.isSet());
        EXPECT_EQ(zone.getStandardOffset(), row.offset);
        EXPECT_FALSE(zone.hasRule());
    }
}

// The number is the standard offset as written; the global daylight offset is not
// taken off it.
TEST_F(CoreTimeZoneTest, NumberTakesTheGlobalRule) {
    // Called for its effect only: the global zone it leaves behind supplies the daylight offset
    // and the rule checked below.
    globalFromVeltraTz(northernRule);
    for (const char* text : {"120", "+120"}) {
        SCOPED_TRACE(text);
        TimeZone zone(text);
        EXPECT_EQ(zone.getStandardOffset(), 2 * hour);
        EXPECT_EQ(zone.getDaylightOffset(), hour);
        EXPECT_TRUE(zone.getStartRule() == rule(3, 5, 6, 2));
    }
}

// A number takes its rule from the global zone. Here the number is itself the text of the global
// zone, so that lookup would come back to the zone being built. It has to end with the plain
// offset and no daylight time.
TEST_F(CoreTimeZoneTest, NumberAsGlobalZoneDoesNotReadItself) {
    TimeZone global = globalFromVeltraTz("60");
    EXPECT_TRUE(global.isSet());
    EXPECT_EQ(global.getStandardOffset(), hour);
    EXPECT_EQ(global.getDaylightOffset(), 0);
}

TEST_F(CoreTimeZoneTest, ClockAskingForTheZoneWhileItIsBuilt) {
    // This clock turns a local date into a value, which needs the zone, while building the zone
    // from TZ needs the clock. The circle has to end, and the zone must still come out with its
    // full rule.
    DateTime::setNowSource([]() -> std::int64_t { return DateTime(2021, 6, 15, 12).getValue(); });
    TimeZone zone = globalFromPosixTz("CET-1CEST,M3.5.0/2,M10.5.0/3");
    EXPECT_EQ(zone.describe(), northernRule);
}

TEST_F(CoreTimeZoneTest, GlobalZoneIsReadOnceUntilReset) {
    VeltraTest::EnvGuard first("VELTRA_TZ", "+02:00");
    TimeZone::resetGlobal();
    EXPECT_EQ(TimeZone::getGlobal().getStandardOffset(), 2 * hour);
    VeltraTest::EnvGuard second("VELTRA_TZ", "+03:00");
    EXPECT_EQ(TimeZone::getGlobal().getStandardOffset(), 2 * hour);
    EXPECT_EQ(DateTime().getZone().getStandardOffset(), 2 * hour);
    TimeZone::resetGlobal();
    EXPECT_EQ(TimeZone::getGlobal().getStandardOffset(), 3 * hour);
}

TEST_F(CoreTimeZoneTest, RuntimeZoneIsReadAgainWhenAnHourOld) {
    VeltraCorelib::TickTimer::setTickSource(&fakeTicks);
    struct Row {
        std::string veltraTz; // empty: the C runtime's zone
        std::uint32_t age;    // milliseconds after the zone was built
        std::int64_t offset;  // the global zone's offset afterwards
    };
    // The limit is strict: at exactly 3600000 ms the zone is kept, and one millisecond later it is
    // read again from TZ, which by then says 05:30. A zone taken from VELTRA_TZ stays at nine
    // hours even after 100000000 ms.
    const std::vector<Row> rows = {
        {"", 3600000, 9 * hour},
        {"", 3600001, 5 * hour + hour / 2},
        {"+09:00", 3600001, 9 * hour},
        {"+09:00", 100000000, 9 * hour},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.veltraTz + " " + std::to_string(row.age));
        VeltraTest::EnvGuard veltraTz("VELTRA_TZ", row.veltraTz);
        VeltraTest::EnvGuard posixTz("TZ", "JST-9");
        // The tick is set before the zone is built, so its age counts from 1000; TZ changes only
        // after that.
        ticks = 1000;
        TimeZone::resetGlobal();
        ASSERT_EQ(TimeZone::getGlobal().getStandardOffset(), 9 * hour);
        VeltraTest::EnvGuard laterTz("TZ", "IST-5:30");
        ticks = 1000 + row.age;
        EXPECT_EQ(TimeZone::getGlobal().getStandardOffset(), row.offset);
        EXPECT_EQ(DateTime().getZone().getStandardOffset(), row.offset);
    }
}

TEST_F(CoreTimeZoneTest, RulesApplyOnlyWithinTheCalendar) {
    // Adding an offset at the ends of the 64-bit range could overflow, so such values have to be
    // answered as standard time.
    const std::vector<std::int64_t> values = {INT64_MIN, INT64_MIN / 2, INT64_MAX / 2, INT64_MAX};
    for (const char* text : {northernRule, southernRule}) {
        SCOPED_TRACE(text);
        TimeZone zone(text);
        for (std::int64_t value : values) {
            SCOPED_TRACE(value);
            EXPECT_FALSE(zone.isDaylightTime(value));
            EXPECT_EQ(zone.classifyLocal(value), TimeZone::LocalStandard);
        }
        // A transition of 0 stands for none. Year 0 and the year after maxYear give it, while
        // maxYear itself still has a real one.
        for (std::int64_t year : {std::int64_t(0), DateTimeDetails::maxYear + 1}) {
            EXPECT_EQ(zone.getTransition(true, year), 0);
            EXPECT_EQ(zone.getTransition(false, year), 0);
        }
        EXPECT_NE(zone.getTransition(true, DateTimeDetails::maxYear), 0);
    }
}

TEST_F(CoreTimeZoneTest, WeekFiveIsTheLastSuchWeekDay) {
    // March 2021 has five Mondays (the last on the 29th) but four Sundays.
    TimeZone zone;
    // The Mondays of March 2021 are 1, 8, 15, 22 and 29, so week 5 gives the 29th, and week 4
    // below gives the 22nd. With a standard offset of 0 the start is the same in local time and
    // UTC.
    zone.assign(0, hour, rule(3, 5, 0, 0), rule(10, 5, 0, 0));
    EXPECT_EQ(zone.getTransition(true, 2021), utc(2021, 3, 29, 0));
    // The new end, 4 October at 00:00, is one hour ahead of UTC and so falls on 3 October at 23:00
    // UTC.
    zone.assign(0, hour, rule(3, 4, 0, 0), rule(10, 1, 0, 0));
    EXPECT_EQ(zone.getTransition(true, 2021), utc(2021, 3, 22, 0));
    // The first Monday of October 2021 is the 4th; the end is read in daylight time.
    EXPECT_EQ(zone.getTransition(false, 2021), utc(2021, 10, 4, 0) - hour);
}

struct Boundary {
    std::int64_t instant;
    bool daylightFrom; // in daylight-saving time from the instant on
};

// Looks one second before each instant and at the instant itself, so the new state must hold from
// its very first moment.
void expectBoundaries(const TimeZone& zone, const std::vector<Boundary>& boundaries) {
    for (const Boundary& boundary : boundaries) {
        SCOPED_TRACE(boundary.instant);
        EXPECT_EQ(zone.isDaylightTime(boundary.instant - second), !boundary.daylightFrom);
        EXPECT_EQ(zone.isDaylightTime(boundary.instant), boundary.daylightFrom);
    }
}

// Northern: 2021-03-28 01:00 UTC to 2021-10-31 01:00 UTC.
const std::vector<Boundary> northern = {{utc(2021, 3, 28, 1), true}, {utc(2021, 10, 31, 1), false}};
// Southern: daylight time ends 2021-04-03 16:00 UTC and starts 2021-10-02 16:00 UTC.
const std::vector<Boundary> southern = {{utc(2021, 4, 3, 16), false}, {utc(2021, 10, 2, 16), true}};

TEST_F(CoreTimeZoneTest, DaylightBoundariesFromVeltraTz) {
    // The start at 02:00 is read in standard time, +01:00, and the end at 03:00 in daylight time,
    // +02:00; both come to 01:00 UTC.
    TimeZone north = globalFromVeltraTz(northernRule);
    expectBoundaries(north, northern);
    EXPECT_FALSE(north.isDaylightTime(utc(2021, 1, 15, 12)));
    EXPECT_TRUE(north.isDaylightTime(utc(2021, 7, 15, 12)));

    // The end, 4 April at 03:00, is read at +11:00 and gives 3 April 16:00 UTC. The start, 3
    // October at 02:00, is read at +10:00 and gives 2 October 16:00 UTC.
    TimeZone south = globalFromVeltraTz(southernRule);
    expectBoundaries(south, southern);
    EXPECT_TRUE(south.isDaylightTime(utc(2021, 1, 15, 12)));
    EXPECT_FALSE(south.isDaylightTime(utc(2021, 7, 15, 12)));
    EXPECT_TRUE(south.isDaylightTime(utc(2021, 12, 15, 12)));
}

TEST_F(CoreTimeZoneTest, RulesFromThePosixZone) {
    struct Row {
        std::string posix;
        std::string described;
    };
    // POSIX offsets count the other way, so CET-1 means +01:00, and POSIX numbers Sunday 0 where
    // these rules have 6. A POSIX rule without an hour, as in the EST row, means 02:00.
    const std::vector<Row> rows = {
        {"CET-1CEST,M3.5.0/2,M10.5.0/3", northernRule},
        {"AEST-10AEDT,M10.1.0/2,M4.1.0/3", southernRule},
        {"EST5EDT,M3.2.0,M11.1.0", "-05:00 (+01:00 3M2W6D2H-11M1W6D2H)"},
        // The fourth Sunday of March 2021 is its last; that of October is not.
        {"CET-1CEST,M3.4.0/2,M10.4.0/3", "+01:00 (+01:00 3M5W6D2H-10M4W6D3H)"},
        {"JST-9", "+09:00"},
        {"IST-5:30", "+05:30"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.posix);
        TimeZone zone = globalFromPosixTz(row.posix);
        EXPECT_TRUE(zone.isSet());
        EXPECT_TRUE(zone.isValid());
        EXPECT_EQ(zone.describe(), row.described);
    }
}

// A zone whose only change of the year is a short one (+01:00 all year, +00:00 for a
// month, as some zones do for a religious month): standard time is the offset in
// force for most of the year, so local times are right outside that month.
TEST_F(CoreTimeZoneTest, AShortChangeLeavesTheOffsetOfMostOfTheYear) {
    // In 2021 this change lasts from 14 March to 11 April, four weeks, and is dropped. In the last
    // check it runs until May: the lower offset is then the standard one, and +01:00 becomes a
    // daylight time that starts in May and ends in March.
    TimeZone zone = globalFromPosixTz("<+01>-1<+00>0,M3.2.0/3,M4.2.0/2");
    EXPECT_TRUE(zone.isValid());
    EXPECT_EQ(zone.describe(), "+01:00");
    EXPECT_EQ(DateTime("2021-07-15T12:00:00").getValue(), utc(2021, 7, 15, 11));
    EXPECT_EQ(DateTime("2021-01-15T12:00:00").getValue(), utc(2021, 1, 15, 11));
    // A daylight-saving time of two months or more is still a rule.
    EXPECT_EQ(globalFromPosixTz("<+01>-1<+00>0,M3.2.0/3,M5.2.0/2").describe(),
              "+00:00 (+01:00 5M2W6D2H-3M2W6D3H)");
}

std::int64_t fixedNow = 0;

std::int64_t fixedClock() {
    return fixedNow;
}

std::int64_t offsetIn(const TimeZone& zone, std::int64_t value) {
    return zone.getStandardOffset() + (zone.isDaylightTime(value) ? zone.getDaylightOffset() : 0);
}

struct OffsetAt {
    std::int64_t value;
    std::int64_t offset;
};

struct AroundNowRow {
    // Points to a fixture that belongs to the test and has to outlive the rows.
    const VeltraTest::ZoneFixture* zone;
    std::int64_t now;
    std::vector<OffsetAt> offsets; // up to the next change, and at it when a rule holds
};

// Years with more than two changes (a paused daylight-saving time; a change of the
// standard offset): the zone is built from the changes around now, and is the
// offset in force now when they make no valid rule.
TEST_F(CoreTimeZoneTest, RuntimeZoneIsBuiltAroundNow) {
    // Both compiled up front: the C runtime takes a new file with the inode and time
    // of the one it read before for that same file.
    const VeltraTest::ZoneFixture pause("pause.zi", "Test/Pause");
    const VeltraTest::ZoneFixture shift("shift.zi", "Test/Shift");
    if (!pause.ready() || !shift.ready()) {
        GTEST_SKIP() << "zic is not installed";
    }
    // On 1 June 2030 the clock is inside the pause, 19 May to 23 June, so the zone is plain +01:00
    // and is checked only up to the end of the pause. In the other zone the offset moves from -8
    // to -9 hours on 20 January; after that -8 is the daylight time, and in December the next
    // change lies in the following year.
    const std::vector<AroundNowRow> rows = {
        {&pause,
         utc(2030, 4, 15, 12),
         {{utc(2030, 4, 15, 12), 2 * hour},
          {utc(2030, 5, 19, 1) - second, 2 * hour},
          {utc(2030, 5, 19, 1), hour}}},
        // The pause is too short for a rule.
        {&pause,
         utc(2030, 6, 1, 12),
         {{utc(2030, 6, 1, 12), hour}, {utc(2030, 6, 23, 1) - second, hour}}},
        {&pause,
         utc(2030, 8, 1, 12),
         {{utc(2030, 8, 1, 12), 2 * hour},
          {utc(2030, 10, 27, 1) - second, 2 * hour},
          {utc(2030, 10, 27, 1), hour}}},
        {&shift,
         utc(2030, 1, 10, 12),
         {{utc(2030, 1, 10, 12), -8 * hour}, {utc(2030, 1, 20, 10) - second, -8 * hour}}},
        {&shift,
         utc(2030, 2, 1, 12),
         {{utc(2030, 2, 1, 12), -9 * hour},
          {utc(2030, 3, 10, 11) - second, -9 * hour},
          {utc(2030, 3, 10, 11), -8 * hour}}},
        {&shift,
         utc(2030, 12, 1, 12),
         {{utc(2030, 12, 1, 12), -9 * hour},
          {utc(2031, 3, 9, 11) - second, -9 * hour},
          {utc(2031, 3, 9, 11), -8 * hour}}},
    };
    for (const AroundNowRow& row : rows) {
        SCOPED_TRACE(row.zone->path() + " at " + std::to_string(row.now));
        // The clock has to be set first, as globalFromPosixTz() builds the zone from the changes
        // around this moment.
        fixedNow = row.now;
        DateTime::setNowSource(&fixedClock);
        const TimeZone zone = globalFromPosixTz(row.zone->path());
        EXPECT_TRUE(zone.isValid());
        for (const OffsetAt& expected : row.offsets) {
            EXPECT_EQ(offsetIn(zone, expected.value), expected.offset) << expected.value;
        }
    }
}

// VELTRA_TZ: an offset up to 14 hours, blanks around it trimmed; anything else
// leaves the C runtime's zone.
TEST_F(CoreTimeZoneTest, OnlyUsableVeltraTzTextsAreTaken) {
    // With TZ at nine hours, a row that expects 9 * hour is one whose text was refused.
    VeltraTest::EnvGuard posixTz("TZ", "JST-9");
    struct Row {
        std::string text;
        std::int64_t offset;
    };
    // The limits differ from those of the class: +14:00 is taken here though isValid() stops at 12
    // hours, and 7200000, which the constructor reads as milliseconds, is refused.
    const std::vector<Row> rows = {
        {" +01:00 ", hour},     {"-0530", -5 * hour - hour / 2},
        {"+14:00", 14 * hour},  {"90", hour + hour / 2},
        {"+99:99", 9 * hour},   {"+14:01", 9 * hour},
        {"UTC", 9 * hour},      {"7200000", 9 * hour},
        {"+01:00 x", 9 * hour},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("\"" + row.text + "\"");
        EXPECT_EQ(globalFromVeltraTz(row.text).getStandardOffset(), row.offset);
    }
    EXPECT_EQ(globalFromVeltraTz(" " + std::string(northernRule)).describe(), northernRule);
}

TEST_F(CoreTimeZoneTest, DaylightBoundariesFromThePosixZone) {
    expectBoundaries(globalFromPosixTz("CET-1CEST,M3.5.0/2,M10.5.0/3"), northern);
    expectBoundaries(globalFromPosixTz("AEST-10AEDT,M10.1.0/2,M4.1.0/3"), southern);
}

TEST_F(CoreTimeZoneTest, LocalTimesAroundTheTransitions) {
    struct Row {
        std::string local;
        std::int64_t value;
    };
    // At +01:00 the skipped 02:30 is 01:30 UTC, and at +02:00 the repeated 02:30 is 00:30 UTC. On
    // 31 October the value therefore jumps from 00:59:59 to 02:00 UTC between the local times
    // 02:59:59 and 03:00:00.
    const std::vector<Row> rows = {
        {"2021-03-28T01:59:59", utc(2021, 3, 28, 0, 59, 59)},
        {"2021-03-28T02:30:00", utc(2021, 3, 28, 1, 30)}, // skipped: read as standard time
        {"2021-03-28T03:00:00", utc(2021, 3, 28, 1)},
        {"2021-10-31T01:59:59", utc(2021, 10, 30, 23, 59, 59)},
        {"2021-10-31T02:30:00", utc(2021, 10, 31, 0, 30)}, // repeated: the daylight one
        {"2021-10-31T02:59:59", utc(2021, 10, 31, 0, 59, 59)},
        {"2021-10-31T03:00:00", utc(2021, 10, 31, 2)},
        {"2021-01-15T12:00:00", utc(2021, 1, 15, 11)},
        {"2021-07-15T12:00:00", utc(2021, 7, 15, 10)},
    };
    for (const char* source : {"VELTRA_TZ", "TZ"}) {
        SCOPED_TRACE(source);
        if (std::string(source) == "TZ") {
            globalFromPosixTz("CET-1CEST,M3.5.0/2,M10.5.0/3");
        } else {
            globalFromVeltraTz(northernRule);
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(row.local);
            EXPECT_EQ(DateTime(row.local).getValue(), row.value);
        }
    }
}

TEST_F(CoreTimeZoneTest, ClassifiesLocalTimes) {
    TimeZone zone(northernRule);
    struct Row {
        std::int64_t value; // local wall clock minus the standard offset
        TimeZone::LocalClass kind;
    };
    // The wall clock is one hour ahead of these values. On 28 March 01:30 stands for the skipped
    // 02:30 and 02:00 for 03:00, which is already daylight time. On 31 October 01:30 stands for
    // 02:30, which occurs twice, and 02:00 for 03:00 in standard time.
    const std::vector<Row> rows = {
        {utc(2021, 1, 15, 11), TimeZone::LocalStandard},
        {utc(2021, 7, 15, 11), TimeZone::LocalDaylight},
        {utc(2021, 3, 28, 1, 30), TimeZone::LocalNearStart},
        {utc(2021, 3, 28, 2), TimeZone::LocalDaylight},
        {utc(2021, 10, 31, 1, 30), TimeZone::LocalNearEnd},
        {utc(2021, 10, 31, 2), TimeZone::LocalStandard},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(zone.classifyLocal(row.value), row.kind);
    }
    // An offset of 13 hours is beyond the limit of 12, so the zone is reported as invalid before
    // any time is classified.
    EXPECT_EQ(TimeZone("+13:00").classifyLocal(0), TimeZone::LocalInvalidZone);
    EXPECT_EQ(TimeZone("+01:00").classifyLocal(0), TimeZone::LocalStandard);
}

} // namespace
