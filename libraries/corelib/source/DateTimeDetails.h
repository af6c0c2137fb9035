#pragma once

#include "TimeZone.h"

#include <cstdint>
#include <string>

namespace VeltraCorelib {

class DateTime;

// The broken-down form of a core DateTime: calendar arithmetic and date texts.
// Day number 1 is 1900-01-01; week day 0 is Monday.
class DateTimeDetails {
public:
    static constexpr std::int64_t msPerDay = 86400000;
    // The day number of 1970-01-01, where UNIX time starts.
    static constexpr std::int64_t unixEpochDay = 25568;

    DateTimeDetails();
    // The UTC fields of the value.
    explicit DateTimeDetails(const DateTime& dateTime);
    // Parses "2020-03-01T10:20:30.123Z", "20200301T102030123+01:00" and the like.
    explicit DateTimeDetails(const std::string& text);
    DateTimeDetails(const DateTimeDetails& other) = default;
    DateTimeDetails& operator=(const DateTimeDetails& other) = default;
    virtual ~DateTimeDetails() = default;

    void parse(const std::string& text);
    // The UTC fields of a value; local false. A value before minYear or after maxYear
    // is held at that end of the range.
    void setValue(std::int64_t value);
    // Sets the fields as given; they are carried into range when the value is asked for.
    void setFields(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = 0,
                   std::int64_t minute = 0, std::int64_t second = 0, std::int64_t millisecond = 0);
    // Normalises when needed; local fields are turned into UTC through the zone.
    std::int64_t getValue();
    // Carries and borrows the fields into range.
    void normalize();

    std::int64_t getYear() const { return year_; }
    std::int64_t getMonth() const { return month_; }
    std::int64_t getDay() const { return day_; }
    std::int64_t getHour() const { return hour_; }
    std::int64_t getMinute() const { return minute_; }
    std::int64_t getSecond() const { return second_; }
    std::int64_t getMillisecond() const { return millisecond_; }
    std::int64_t getWeek() const { return week_; }
    std::int64_t getWeekDay() const { return weekDay_; }
    std::int64_t getDayOfYear() const { return dayOfYear_; }
    bool isValid() const { return valid_; }
    bool isLocal() const { return local_; }
    void setLocal(bool local) { local_ = local; }
    const TimeZone& getZone() const { return zone_; }
    void setZone(const TimeZone& zone) { zone_ = zone; }

    static bool isLeapYear(std::int64_t year);
    // Days of a month (1-12) of a year.
    static std::int64_t daysInMonth(std::int64_t year, std::int64_t month);
    // Day 1 is 1900-01-01; earlier dates count down from it (1899-12-31 is day 0).
    // A month above 12 counts the whole year; one below 1 none of it.
    static std::int64_t dayNumber(std::int64_t year, std::int64_t month, std::int64_t day);
    // The calendar date of a day number (day 0 is 1899-12-31).
    static void fromDayNumber(std::int64_t dayNumber, std::int64_t& year, std::int64_t& month,
                              std::int64_t& day);
    // 0 = Monday .. 6 = Sunday.
    static std::int64_t weekDayOf(std::int64_t dayNumber);
    // The range of years a value converts to and from; later dates are held at the
    // end of maxYear (normalising resets dates before 1900 to 1900-01-01).
    static constexpr std::int64_t minYear = 1;
    static constexpr std::int64_t maxYear = 100000000;

private:
    bool fieldsInRange() const;
    void computeCalendar();
    void setFromDayNumber(std::int64_t dayNumber);
    void borrow();
    void carry();
    void resetToStart();

    std::int64_t year_ = 1900;
    std::int64_t month_ = 1;
    std::int64_t day_ = 1;
    std::int64_t hour_ = 0;
    std::int64_t minute_ = 0;
    std::int64_t second_ = 0;
    std::int64_t millisecond_ = 0;
    std::int64_t week_ = 1;
    std::int64_t weekDay_ = 0;
    std::int64_t dayOfYear_ = 1;
    bool valid_ = true;
    bool local_ = false;
    TimeZone zone_;
};

} // namespace VeltraCorelib
