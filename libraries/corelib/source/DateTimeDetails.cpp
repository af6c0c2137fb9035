/*
 * Converts between calendar fields, text and the millisecond value of a DateTime. Text and
 * caller-given fields may be out of range; normalize first borrows for negative fields, then
 * carries excess upwards, and holds the result between 1900 and maxYear. The way back, setValue,
 * splits a value into fields that are already in range. valid_ records whether the fields can be
 * used as they stand, and getValue normalizes first when it is false. Week day, day of year and
 * week are derived from the date by computeCalendar.
 */
#include "DateTimeDetails.h"

#include "libraries/corelib/source/DateTime.h"
#include "libraries/corelib/source/StringTools.h"

#include <algorithm>
#include <vector>

namespace VeltraCorelib {

namespace {

constexpr std::int64_t daysPer400Years = 146097;
// Fields beyond this size are held at it, so that carrying cannot overflow.
constexpr std::int64_t fieldLimit = 1000000000000000;

// Rounds towards minus infinity for a positive divisor: -1 by 7 gives -1, where plain division
// gives 0. Dates before the epoch depend on this.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Correct only for a value of at least 0 and a positive divisor, which both callers ensure.
std::int64_t ceilDiv(std::int64_t value, std::int64_t divisor) {
    return (value + divisor - 1) / divisor;
}

std::int64_t limited(std::int64_t value) {
    return std::clamp(value, -fieldLimit, fieldLimit);
}

// Moves whole units of a negative field into the next larger one.
void borrowInto(std::int64_t& field, std::int64_t& larger, std::int64_t size) {
    if (field >= 0) {
        return;
    }
    // Rounding up takes just enough units to reach 0 or more: -1500 ms borrows 2 seconds and
    // leaves 500 ms.
    std::int64_t units = ceilDiv(-field, size);
    larger -= units;
    field += units * size;
}

// Expects a field of at least 0, since % would leave a negative remainder; borrow therefore runs
// before carry.
void carryInto(std::int64_t& field, std::int64_t& larger, std::int64_t size) {
    larger += field / size;
    field %= size;
}

// Cuts text without separators: "20240315" with widths 4, 2, 2 gives "2024", "03", "15". Short
// text gives fewer pieces, and characters past the last width are dropped.
std::vector<std::string> cutByWidths(const std::string& text, const std::vector<size_t>& widths) {
    std::vector<std::string> pieces;
    size_t position = 0;
    for (size_t width : widths) {
        if (position >= text.size()) {
            break;
        }
        pieces.push_back(text.substr(position, width));
        position += width;
    }
    return pieces;
}

std::vector<std::string> splitOrCut(const std::string& text, char separator,
                                    const std::vector<size_t>& widths) {
    if (text.find(separator) == std::string::npos) {
        return cutByWidths(text, widths);
    }
    std::vector<std::string> pieces;
    size_t begin = 0;
    while (true) {
        size_t found = text.find(separator, begin);
        pieces.push_back(text.substr(begin, found - begin));
        if (found == std::string::npos) {
            return pieces;
        }
        begin = found + 1;
    }
}

// Surplus pieces are ignored, and fields without a piece keep the value they had.
void readPieces(const std::vector<std::string>& pieces, const std::vector<std::int64_t*>& fields) {
    for (size_t i = 0; i < pieces.size() && i < fields.size(); ++i) {
        *fields[i] = StringTools::toInt64(pieces[i]);
    }
}

// The first and last milliseconds of the calendar's range of years.
std::int64_t firstValue() {
    return DateTimeDetails::dayNumber(DateTimeDetails::minYear, 1, 1) * DateTimeDetails::msPerDay;
}

std::int64_t lastValue() {
    return (DateTimeDetails::dayNumber(DateTimeDetails::maxYear, 12, 31) + 1) *
               DateTimeDetails::msPerDay -
           1;
}

// January 4 lies in week 1 by the ISO 8601 rule, so stepping back by its week day (Monday is 0)
// gives that week's Monday. In 2024 it is a Thursday, 3, which leads to January 1.
std::int64_t mondayOfWeekOne(std::int64_t year) {
    std::int64_t fourth = DateTimeDetails::dayNumber(year, 1, 4);
    return fourth - DateTimeDetails::weekDayOf(fourth);
}

} // namespace

DateTimeDetails::DateTimeDetails() = default;

// Takes only the value; the zone of dateTime is not carried over, and the fields are in UTC.
DateTimeDetails::DateTimeDetails(const DateTime& dateTime) {
    setValue(dateTime.getValue());
}

DateTimeDetails::DateTimeDetails(const std::string& text) {
    parse(text);
}

bool DateTimeDetails::isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int64_t DateTimeDetails::daysInMonth(std::int64_t year, std::int64_t month) {
    switch (month) {
    case 2:
        return isLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

// Years before 1900 count backwards from it, so that every value a DateTime holds
// (value 0 is 1899-12-31) comes back from its own fields.
std::int64_t DateTimeDetails::dayNumber(std::int64_t year, std::int64_t month, std::int64_t day) {
    std::int64_t before = year - 1;
    // 460 is the number of leap days before 1900 (474 - 18 + 4), so 1900-01-01 comes out as day 1.
    // The day is added unchecked.
    std::int64_t days = day + (year - 1900) * 365 + floorDiv(before, 4) - floorDiv(before, 100) +
                        floorDiv(before, 400) - 460;
    for (std::int64_t m = 1; m < month && m <= 12; ++m) {
        days += daysInMonth(year, m);
    }
    return days;
}

// Civil date of a day count (proleptic Gregorian), after H. Hinnant's algorithm.
void DateTimeDetails::fromDayNumber(std::int64_t dayNumber, std::int64_t& year, std::int64_t& month,
                                    std::int64_t& day) {
    // Counts from 0000-03-01, so that each counted year starts in March and a leap day falls at
    // its end.
    std::int64_t z = dayNumber - unixEpochDay + 719468;
    std::int64_t era = floorDiv(z, daysPer400Years);
    std::int64_t dayOfEra = z - era * daysPer400Years;
    std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 306 of such a year gives shifted 10, which is January, and
    // day 1.
    std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    // January and February belong to the counted year that began the March before, hence the added
    // 1.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

std::int64_t DateTimeDetails::weekDayOf(std::int64_t dayNumber) {
    // Day 1 is a Monday, so (1 + 6) % 7 makes Monday 0 and Sunday 6.
    std::int64_t weekDay = (dayNumber + 6) % 7;
    return weekDay < 0 ? weekDay + 7 : weekDay;
}

void DateTimeDetails::parse(const std::string& text) {
    *this = DateTimeDetails();
    local_ = true;
    size_t timeMark = text.find('T');
    std::string datePart = text.substr(0, timeMark);
    std::string timePart;
    std::string zonePart;
    if (timeMark != std::string::npos) {
        std::string rest = text.substr(timeMark + 1);
        // A space ends the time without giving a zone, and whatever follows it is ignored. A sign
        // stays in zonePart for the zone's own parser.
        size_t end = rest.find_first_of(" +-Z");
        timePart = rest.substr(0, end);
        if (end != std::string::npos && rest[end] == 'Z') {
            local_ = false;
        } else if (end != std::string::npos && rest[end] != ' ') {
            zonePart = rest.substr(end);
        }
    }
    readPieces(splitOrCut(datePart, '-', {4, 2, 2}), {&year_, &month_, &day_});
    // Makes the milliseconds one more colon-separated piece: "12:30:15.250" gives 12, 30, 15 and
    // 250.
    StringTools::replaceChar(timePart, '.', ':');
    readPieces(splitOrCut(timePart, ':', {2, 2, 2, 3}),
               {&hour_, &minute_, &second_, &millisecond_});
    if (!zonePart.empty()) {
        zone_.parse(zonePart);
    } else if (local_) {
        zone_ = TimeZone::getGlobal();
    }
    if (fieldsInRange()) {
        computeCalendar();
    } else {
        normalize();
    }
}

void DateTimeDetails::setValue(std::int64_t value) {
    value = std::clamp(value, firstValue(), lastValue());
    // Flooring keeps the time of day at 0 or more: value -1 is day -1 at 23:59:59.999.
    std::int64_t days = floorDiv(value, msPerDay);
    std::int64_t time = value - days * msPerDay;
    fromDayNumber(days, year_, month_, day_);
    hour_ = time / 3600000;
    minute_ = time / 60000 % 60;
    second_ = time / 1000 % 60;
    millisecond_ = time % 1000;
    local_ = false;
    // Spares these fields a normalize in getValue, which would move a year before 1900 to the
    // start of 1900.
    valid_ = true;
    computeCalendar();
}

void DateTimeDetails::setFields(std::int64_t year, std::int64_t month, std::int64_t day,
                                std::int64_t hour, std::int64_t minute, std::int64_t second,
                                std::int64_t millisecond) {
    year_ = year;
    month_ = month;
    day_ = day;
    hour_ = hour;
    minute_ = minute;
    second_ = second;
    millisecond_ = millisecond;
    // Defers range correction to getValue; until then the week day, day of year and week still
    // describe the earlier date.
    valid_ = false;
}

std::int64_t DateTimeDetails::getValue() {
    if (!valid_) {
        normalize();
    }
    std::int64_t value =
        (((dayNumber(year_, month_, day_) * 24 + hour_) * 60 + minute_) * 60 + second_) * 1000 +
        millisecond_;
    if (!local_) {
        return value;
    }
    TimeZone zone = zone_.isSet() ? zone_ : TimeZone::getGlobal();
    // The zone is asked about the value with the standard offset already removed, so this
    // subtraction must come before classifyLocal. The daylight offset then comes off only for the
    // two kinds tested.
    value -= zone.getStandardOffset();
    TimeZone::LocalClass kind = zone.classifyLocal(value);
    if (kind == TimeZone::LocalDaylight || kind == TimeZone::LocalNearEnd) {
        value -= zone.getDaylightOffset();
    }
    return value;
}

bool DateTimeDetails::fieldsInRange() const {
    return year_ >= 1900 && year_ <= maxYear && month_ >= 1 && month_ <= 12 && day_ >= 1 &&
           day_ <= daysInMonth(year_, month_) && hour_ >= 0 && hour_ <= 23 && minute_ >= 0 &&
           minute_ <= 59 && second_ >= 0 && second_ <= 59 && millisecond_ >= 0 &&
           millisecond_ <= 999;
}

void DateTimeDetails::normalize() {
    for (std::int64_t* field :
         {&year_, &month_, &day_, &hour_, &minute_, &second_, &millisecond_}) {
        *field = limited(*field);
    }
    borrow();
    // Tested before carry, so surplus days cannot lift a date out of 1899: it goes to the start of
    // 1900 instead.
    if (year_ < 1900) {
        resetToStart();
    } else {
        carry();
    }
    computeCalendar();
    // Set last, because resetToStart and carry may call setFields, which clears it.
    valid_ = true;
}

// Months are brought into range before the day is, so that no month length is
// ever asked for a month outside 1-12.
void DateTimeDetails::borrow() {
    // Goes from the smallest field up, as each borrow can turn the next larger field negative.
    borrowInto(millisecond_, second_, 1000);
    borrowInto(second_, minute_, 60);
    borrowInto(minute_, hour_, 60);
    borrowInto(hour_, day_, 24);
    if (month_ < 1) {
        // Month 0 borrows one year and becomes 12; month -12 borrows two and also becomes 12.
        std::int64_t years = ceilDiv(1 - month_, 12);
        year_ -= years;
        month_ += years * 12;
    }
    if (month_ > 12) {
        // Subtracting 1 first keeps December in its own year: month 24 adds one year and stays 12,
        // month 14 becomes 2.
        year_ += (month_ - 1) / 12;
        month_ = (month_ - 1) % 12 + 1;
    }
    // Whole 400-year cycles have a fixed number of days, so removing them at once bounds the month
    // loop below.
    if (day_ < -daysPer400Years) {
        std::int64_t cycles = -day_ / daysPer400Years;
        day_ += cycles * daysPer400Years;
        year_ -= cycles * 400;
    }
    // May stop with day_ still below 1 once the year falls under 1900; normalize then replaces all
    // the fields.
    while (day_ < 1 && year_ >= 1900) {
        if (--month_ < 1) {
            month_ = 12;
            --year_;
        }
        // The length added is that of the month just stepped back to: March 0, 2024 becomes
        // February 29.
        day_ += daysInMonth(year_, month_);
    }
}

void DateTimeDetails::carry() {
    carryInto(millisecond_, second_, 1000);
    carryInto(second_, minute_, 60);
    carryInto(minute_, hour_, 60);
    carryInto(hour_, day_, 24);
    if (day_ > daysPer400Years) {
        // The - 1 keeps the day at 1 or more: day 292194 gives up one cycle and leaves 146097, not
        // 0.
        std::int64_t cycles = (day_ - 1) / daysPer400Years;
        day_ -= cycles * daysPer400Years;
        year_ += cycles * 400;
    }
    while (day_ > daysInMonth(year_, month_)) {
        day_ -= daysInMonth(year_, month_);
        if (++month_ > 12) {
            month_ = 1;
            ++year_;
        }
    }
    if (year_ > maxYear) {
        // A date past the range is held at the last millisecond of maxYear.
        setFields(maxYear, 12, 31, 23, 59, 59, 999);
    }
}

void DateTimeDetails::resetToStart() {
    setFields(1900, 1, 1);
}

void DateTimeDetails::computeCalendar() {
    std::int64_t today = dayNumber(year_, month_, day_);
    weekDay_ = weekDayOf(today);
    dayOfYear_ = today - dayNumber(year_, 1, 1) + 1;
    std::int64_t weekOne = mondayOfWeekOne(year_);
    // Days before this year's week 1 are counted from the previous year's: 2021-01-01 is 368 days
    // after Monday 2019-12-30, so it is in week 53.
    if (today < weekOne) {
        weekOne = mondayOfWeekOne(year_ - 1);
    }
    week_ = floorDiv(today - weekOne, 7) + 1;
}

} // namespace VeltraCorelib
