/*
 * Converts between dates and day numbers by splitting time into eras of 400 years, or 146097 days,
 * after which the calendar repeats.
 */
#include "Calendar.h"

namespace Veltra {

bool Calendar::isLeapYear(long long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int Calendar::daysInMonth(long long year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An invalid month gives 31 instead of indexing outside the table.
    if (month < 1 || month > 12) {
        return 31;
    }
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

long long Calendar::daysFromDate(long long year, int month, int day) {
    // Years counted from March, so the leap day ends the year.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: -1 gives era -1, and yearOfEra stays within 0 to 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long monthFromMarch = month > 2 ? month - 3 : month + 9;
    // The fraction yields the days before a month counted from March: 31 for April, 61 for May.
    const long long dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 gives era 4 and day 135080 of it, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

void Calendar::dateFromDays(long long days, long long& year, int& month, int& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // The corrections remove leap days before dividing; the last day, 146096, gives 145999 / 365 =
    // 399, not 400.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

int Calendar::weekDay(long long days) {
    // 1970-01-01 was a Thursday.
    const long long weekDay = (days + 3) % 7;
    // The remainder is negative for earlier days: -4 gives -1, which becomes 6, a Sunday.
    return static_cast<int>(weekDay < 0 ? weekDay + 7 : weekDay);
}

long long Calendar::dayOf(long long seconds) {
    const long long day = seconds / 86400;
    // Division truncates toward zero, so second -1 would otherwise land on day 0 instead of -1.
    return seconds % 86400 < 0 ? day - 1 : day;
}

} // namespace Veltra
