/*
 * Checks the calendar arithmetic, text parsing, zones, month names and clock of DateTime and
 * DateTimeDetails. A DateTime carries one millisecond count in which 86400000 is the start of 1
 * January 1900; DateTimeDetails splits that count into fields and joins them again, and the tables
 * compare both directions. Raw counts may reach back to year 1, while dates built from fields or
 * text stop at 1900. The global zone and the clock are static state shared between tests, so the
 * fixture pins VELTRA_TZ and resets both afterwards.
 */
#include "libraries/corelib/source/DateTime.h"
#include "libraries/corelib/source/DateTimeDetails.h"
#include "libraries/corelib/source/TimeZone.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using VeltraCorelib::DateTime;
using VeltraCorelib::DateTimeDetails;
using VeltraCorelib::TimeZone;

namespace {

// One hour in milliseconds, 60 * 60 * 1000, the unit of both DateTime values and zone offsets.
constexpr std::int64_t hour = 3600000;

// 64-bit members let the same struct hold wild input, such as month 4000000000000000000, as well
// as normal results.
struct Fields {
    std::int64_t year, month, day, hour, minute, second, millisecond;
};

// Goes through the raw count, which accepts dates before 1900; a DateTime built from fields would
// be held at 1900.
Fields fieldsOf(std::int64_t value) {
    DateTimeDetails details(DateTime{value, TimeZone()});
    return {details.getYear(),   details.getMonth(),  details.getDay(),        details.getHour(),
            details.getMinute(), details.getSecond(), details.getMillisecond()};
}

// Uses EXPECT, not ASSERT, so that one wrong field does not hide the others; the label names the
// table row in the failure output.
void expectFields(const Fields& actual, const Fields& expected, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_EQ(actual.year, expected.year);
    EXPECT_EQ(actual.month, expected.month);
    EXPECT_EQ(actual.day, expected.day);
    EXPECT_EQ(actual.hour, expected.hour);
    EXPECT_EQ(actual.minute, expected.minute);
    EXPECT_EQ(actual.second, expected.second);
    EXPECT_EQ(actual.millisecond, expected.millisecond);
}

// Every test runs in a fixed UTC zone, whatever the host's zone is.
class CoreDateTimeTest : public ::testing::Test {
protected:
    // zone_ is a member and so is built before SetUp runs: VELTRA_TZ is already in place when the
    // global zone is reset.
    void SetUp() override { TimeZone::resetGlobal(); }
    // Both settings are static and would otherwise carry over into the next test.
    void TearDown() override {
        TimeZone::resetGlobal();
        DateTime::setNowSource(nullptr);
    }

    VeltraTest::EnvGuard zone_{"VELTRA_TZ", "+00:00"};
};

// Weekdays count from Monday as 0. Day 1 gives 0, and day 25568 gives (25568 - 1) % 7 = 3, a
// Thursday.
TEST_F(CoreDateTimeTest, DayNumbersWeekDaysAndLeapYears) {
    struct Row {
        std::int64_t year, month, day, dayNumber, weekDay;
        bool leap;
    };
    // 2000 and 2100 cover both sides of the century rule. 29 February 2000 is 36525 + 31 + 28 =
    // 36584, and 73414 - 73050 = 364 shows that 2100 has 365 days.
    const std::vector<Row> rows = {
        {1900, 1, 1, 1, 0, false},     {1970, 1, 1, 25568, 3, false},
        {2000, 1, 1, 36525, 5, true},  {2000, 2, 29, 36584, 1, true},
        {2100, 1, 1, 73050, 4, false}, {2100, 12, 31, 73414, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.year);
        EXPECT_EQ(DateTimeDetails::dayNumber(row.year, row.month, row.day), row.dayNumber);
        EXPECT_EQ(DateTimeDetails::weekDayOf(row.dayNumber), row.weekDay);
        EXPECT_EQ(DateTimeDetails::isLeapYear(row.year), row.leap);
        EXPECT_EQ(DateTimeDetails::daysInMonth(row.year, 2), row.leap ? 29 : 28);
        DateTime date(row.year, row.month, row.day);
        EXPECT_EQ(date.getValue(), row.dayNumber * DateTimeDetails::msPerDay);
        expectFields(fieldsOf(date.getValue()), {row.year, row.month, row.day, 0, 0, 0, 0},
                     "round trip");
    }
    // Day number 0 is the day before 1 January 1900, so the count 0 is a real date and no marker
    // for an empty one.
    expectFields(fieldsOf(0), {1899, 12, 31, 0, 0, 0, 0}, "value 0");
    expectFields(fieldsOf(86400000), {1900, 1, 1, 0, 0, 0, 0}, "value 86400000");
}

// Negative day numbers need a remainder that rounds down. For day -365 the weekday is -366 modulo
// 7 = 5, where the C++ % operator alone would give -2.
TEST_F(CoreDateTimeTest, ValuesBefore1900ComeBackFromTheirFields) {
    struct Row {
        std::int64_t dayNumber;
        Fields fields;
        std::int64_t weekDay;
    };
    const std::vector<Row> rows = {
        {0, {1899, 12, 31, 0, 0, 0, 0}, 6},    {-365, {1898, 12, 31, 0, 0, 0, 0}, 5},
        {-36523, {1800, 1, 1, 0, 0, 0, 0}, 2}, {-109513, {1600, 2, 29, 0, 0, 0, 0}, 1},
        {-693594, {1, 1, 1, 0, 0, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        const Fields& f = row.fields;
        SCOPED_TRACE(f.year);
        EXPECT_EQ(DateTimeDetails::dayNumber(f.year, f.month, f.day), row.dayNumber);
        const std::int64_t value = row.dayNumber * DateTimeDetails::msPerDay;
        expectFields(fieldsOf(value), f, "fields");
        DateTimeDetails details(DateTime{value, TimeZone()});
        EXPECT_EQ(details.getWeekDay(), row.weekDay);
        // The count is joined again from the split fields, so a limit at 1900 on this path would
        // show up here.
        EXPECT_EQ(details.getValue(), value);
    }
    // One millisecond before 0 belongs to day -1, not day 0. Division that truncates toward zero
    // would give 31 December and a negative time of day.
    DateTimeDetails lastMillisecond(DateTime{-1, TimeZone()});
    EXPECT_EQ(lastMillisecond.getValue(), -1);
    expectFields(fieldsOf(-1), {1899, 12, 30, 23, 59, 59, 999}, "value -1");
}

// A count outside the calendar is replaced by the nearest end instead of wrapping or failing.
TEST_F(CoreDateTimeTest, ValuesBeyondTheCalendarAreHeldAtItsEnds) {
    const std::int64_t first = DateTimeDetails::dayNumber(1, 1, 1) * DateTimeDetails::msPerDay;
    // The last millisecond is the start of the day after 31 December of maxYear, less one.
    const std::int64_t last = (DateTimeDetails::dayNumber(DateTimeDetails::maxYear, 12, 31) + 1) *
                                  DateTimeDetails::msPerDay -
                              1;
    struct Row {
        std::int64_t value;
        std::int64_t held;
    };
    // Each end is tested at the limit, one step beyond it and at the extreme of the integer type,
    // where any further subtraction or addition could overflow.
    const std::vector<Row> rows = {
        {INT64_MIN, first}, {first - 1, first}, {first, first},
        {last, last},       {last + 1, last},   {INT64_MAX, last},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        DateTimeDetails details(DateTime{row.value, TimeZone()});
        EXPECT_EQ(details.getValue(), row.held);
    }
    expectFields(fieldsOf(INT64_MAX), {DateTimeDetails::maxYear, 12, 31, 23, 59, 59, 999}, "max");
}

// Fields outside their range are carried into the next larger unit or borrowed from it. A result
// before 1900 becomes the start of 1900 as a whole, so year 0 also loses its month, day and hour;
// a result past the calendar becomes its last millisecond.
TEST_F(CoreDateTimeTest, FieldsAreCarriedAndBorrowedIntoRange) {
    struct Row {
        std::string label;
        Fields in;
        Fields out;
    };
    const DateTimeDetails last = [] {
        DateTimeDetails details;
        details.setFields(DateTimeDetails::maxYear, 12, 31, 23, 59, 59, 999);
        return details;
    }();
    // Months settle before days, because the month length depends on them: month 14 of 2020 is
    // February 2021, whose 28 days turn day 40 into 12 March. Month 0 is the December before, so
    // -13 is November 2018. Time carries from the smallest unit up: 1001 ms leave 1 and make 62
    // seconds, which leave 2 and make 62 minutes, then 26 hours, then 2 January.
    const std::vector<Row> rows = {
        {"month 0", {2020, 0, 15, 0, 0, 0, 0}, {2019, 12, 15, 0, 0, 0, 0}},
        {"month -13", {2020, -13, 1, 0, 0, 0, 0}, {2018, 11, 1, 0, 0, 0, 0}},
        {"31 April", {2021, 4, 31, 0, 0, 0, 0}, {2021, 5, 1, 0, 0, 0, 0}},
        {"year 0", {0, 5, 5, 10, 0, 0, 0}, {1900, 1, 1, 0, 0, 0, 0}},
        {"month 14 day 40", {2020, 14, 40, 0, 0, 0, 0}, {2021, 3, 12, 0, 0, 0, 0}},
        {"day 0 leap", {2020, 3, 0, 0, 0, 0, 0}, {2020, 2, 29, 0, 0, 0, 0}},
        {"day 0", {2021, 3, 0, 0, 0, 0, 0}, {2021, 2, 28, 0, 0, 0, 0}},
        {"day 0 of January", {2021, 1, 0, 0, 0, 0, 0}, {2020, 12, 31, 0, 0, 0, 0}},
        {"hour -1", {2020, 1, 1, -1, 0, 0, 0}, {2019, 12, 31, 23, 0, 0, 0}},
        {"millisecond -1", {2020, 1, 1, 0, 0, 0, -1}, {2019, 12, 31, 23, 59, 59, 999}},
        {"millisecond 1000", {2020, 12, 31, 23, 59, 59, 1000}, {2021, 1, 1, 0, 0, 0, 0}},
        {"every field over", {2020, 1, 1, 25, 61, 61, 1001}, {2020, 1, 2, 2, 2, 2, 1}},
        {"borrow below 1900", {1900, 1, 1, -1, 0, 0, 0}, {1900, 1, 1, 0, 0, 0, 0}},
        {"day -36500", {2020, 1, -36500, 0, 0, 0, 0}, {1920, 1, 25, 0, 0, 0, 0}},
        {"day 3000000", {2020, 1, 3000000, 0, 0, 0, 0}, {10233, 9, 20, 0, 0, 0, 0}},
        {"day 10^12",
         {2020, 1, 1000000000000, 0, 0, 0, 0},
         {DateTimeDetails::maxYear, 12, 31, 23, 59, 59, 999}},
        {"huge negative day",
         {2020, 1, -4000000000000000000, 0, 0, 0, 0},
         {1900, 1, 1, 0, 0, 0, 0}},
        {"huge month",
         {2020, 4000000000000000000, 1, 0, 0, 0, 0},
         {DateTimeDetails::maxYear, 12, 31, 23, 59, 59, 999}},
    };
    for (const Row& row : rows) {
        // The huge rows fit the argument type but not the product with 86400000: 10^12 days are
        // 8.64 * 10^19 ms, above the 64-bit limit of about 9.22 * 10^18. The limits therefore have
        // to apply before the multiplication.
        DateTime date(row.in.year, row.in.month, row.in.day, row.in.hour, row.in.minute,
                      row.in.second, row.in.millisecond);
        expectFields(fieldsOf(date.getValue()), row.out, row.label);
    }
}

TEST_F(CoreDateTimeTest, CalendarFieldsOfDetails) {
    struct Row {
        std::int64_t year, month, day, week, weekDay, dayOfYear;
    };
    // Days before the first Monday-based week keep the old year's number, as 1 January 2021 does
    // with 53. The end of December is not moved into the new year: 30 December 2019 is week 53,
    // where ISO 8601 would say week 1. For the day of the year, 1 March 2020 is 31 + 29 + 1 = 61.
    const std::vector<Row> rows = {
        {1900, 1, 1, 1, 0, 1},      {2018, 1, 1, 1, 0, 1},  {2020, 3, 1, 9, 6, 61},
        {2019, 12, 30, 53, 0, 364}, {2021, 1, 1, 53, 4, 1}, {2000, 1, 1, 52, 5, 1},
        {2000, 12, 31, 52, 6, 366},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.year) + "-" + std::to_string(row.month) + "-" +
                     std::to_string(row.day));
        DateTimeDetails details(DateTime(row.year, row.month, row.day));
        EXPECT_EQ(details.getWeek(), row.week);
        EXPECT_EQ(details.getWeekDay(), row.weekDay);
        EXPECT_EQ(details.getDayOfYear(), row.dayOfYear);
        EXPECT_TRUE(details.isValid());
        EXPECT_FALSE(details.isLocal());
    }
}

// Values are in UTC, so an offset in the text is subtracted: 10:20:30+01:00 is one hour below
// base, and -0530 is five and a half hours above it.
TEST_F(CoreDateTimeTest, ParsesDateTexts) {
    const std::int64_t base = DateTime(2020, 3, 1, 10, 20, 30).getValue();
    struct Row {
        std::string text;
        std::int64_t value;
    };
    // Digits after the point are a plain millisecond number, so .5 adds 5, not 500. Parsed fields
    // go through the same carrying and the same 1900 limit as numeric ones: 30 February 2020
    // becomes 1 March. Text without a date gives 1 January 1900 instead of an error.
    const std::vector<Row> rows = {
        {"2020-03-01T10:20:30.5Z", base + 5},
        {"2020-03-01T10:20:30.123Z", base + 123},
        {"20200301T102030123Z", base + 123},
        {"2020-03-01T10:20:30+01:00", base - hour},
        {"2020-03-01T10:20:30-0530", base + 5 * hour + hour / 2},
        {"2020-03-01T10:20:30", base},
        {"2020-03-01T10:20:30 trailing words", base},
        {"2020-03-01", DateTime(2020, 3, 1).getValue()},
        {"20200301", DateTime(2020, 3, 1).getValue()},
        {"2020", DateTime(2020, 1, 1).getValue()},
        {"2020-02-30T00:00:00Z", DateTime(2020, 3, 1).getValue()},
        {"2020-13-01T00:00:00Z", DateTime(2021, 1, 1).getValue()},
        {"1850-06-01T00:00:00Z", DateTime(1900, 1, 1).getValue()},
        {"garbage", DateTime(1900, 1, 1).getValue()},
        {"", DateTime(1900, 1, 1).getValue()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(DateTime(row.text).getValue(), row.value);
    }
}

// The fields stay as written, here hour 10, and the zone is kept beside them; the shift to UTC
// shows up in the value.
TEST_F(CoreDateTimeTest, ParsedFieldsKeepTheirZone) {
    DateTimeDetails utc("2020-03-01T10:20:30.5Z");
    expectFields({utc.getYear(), utc.getMonth(), utc.getDay(), utc.getHour(), utc.getMinute(),
                  utc.getSecond(), utc.getMillisecond()},
                 {2020, 3, 1, 10, 20, 30, 5}, "Z");
    EXPECT_FALSE(utc.isLocal());

    DateTimeDetails zoned("2020-03-01T10:20:30+01:00");
    EXPECT_TRUE(zoned.isLocal());
    EXPECT_EQ(zoned.getZone().getStandardOffset(), hour);
    EXPECT_EQ(zoned.getHour(), 10);
    EXPECT_EQ(DateTime("2020-03-01T10:20:30+01:00").getZone().getStandardOffset(), hour);
}

TEST_F(CoreDateTimeTest, LocalTextsUseTheGlobalZone) {
    VeltraTest::EnvGuard zone("VELTRA_TZ", "+02:00");
    // The reset has to follow the change of VELTRA_TZ, since SetUp has already run with the
    // fixture's zone.
    TimeZone::resetGlobal();
    // Midnight at +02:00 is 22:00 UTC of the day before, hence minus two hours. The constructor
    // from numbers takes its fields as UTC and is not shifted.
    EXPECT_EQ(DateTime("2020-03-01").getValue(), DateTime(2020, 3, 1).getValue() - 2 * hour);
    EXPECT_EQ(DateTime("2020-03-01T00:00:00Z").getValue(), DateTime(2020, 3, 1).getValue());
    EXPECT_EQ(DateTime().getZone().getStandardOffset(), 2 * hour);
}

// An invalid zone is dropped without an error: the value stays and the zone remains unset with
// offset 0. +12:00 is still accepted, +13:00 is not.
TEST_F(CoreDateTimeTest, InvalidZoneIsNotTaken) {
    TimeZone tooFarEast("+13:00");
    ASSERT_FALSE(tooFarEast.isValid());
    DateTime rejected(5, tooFarEast);
    EXPECT_EQ(rejected.getValue(), 5);
    EXPECT_FALSE(rejected.getZone().isSet());
    EXPECT_EQ(rejected.getZone().getStandardOffset(), 0);

    TimeZone east("+12:00");
    DateTime taken(5, east);
    EXPECT_TRUE(taken.getZone().isSet());
    EXPECT_EQ(taken.getZone().getStandardOffset(), 12 * hour);
}

TEST_F(CoreDateTimeTest, MonthNames) {
    struct Row {
        std::string name;
        int month;
    };
    // Accented names are single Latin-1 bytes. The letter c after \xE9 is written \x63 because it
    // is a hex digit and would join the escape. Case is folded for ASCII letters but not for \xC9,
    // so that row gives 0, as do full names and names without their accent.
    const std::vector<Row> rows = {
        {"jan", 1},       {"JAN", 1},     {"Dec", 12},       {"avri", 4}, {"f\xE9vr", 2},
        {"F\xE9VR", 2},   {"ao\xFBt", 8}, {"d\xE9\x63", 12}, {"janv", 1}, {"sept", 9},
        {"gen", 1},       {"dic", 12},    {"ott", 10},       {"xyz", 0},  {"", 0},
        {"D\xC9\x43", 0}, {"janvier", 0}, {"fevr", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DateTime::monthFromName(row.name), row.month);
    }
}

TEST_F(CoreDateTimeTest, NowComesFromTheReplaceableClock) {
    DateTime::setNowSource([]() -> std::int64_t { return 123456789; });
    EXPECT_EQ(DateTime::now(), 123456789);
    // A null source brings back the running clock, which the next line can only bound from below.
    DateTime::setNowSource(nullptr);
    EXPECT_GT(DateTime::now(), DateTime(2020, 1, 1).getValue());
}

} // namespace
