#pragma once

namespace Veltra {

// Proleptic Gregorian calendar arithmetic on days since 1970-01-01.
class Calendar {
public:
    static bool isLeapYear(long long year);
    static int daysInMonth(long long year, int month);
    static long long daysFromDate(long long year, int month, int day);
    static void dateFromDays(long long days, long long& year, int& month, int& day);
    // 0 = Monday .. 6 = Sunday.
    static int weekDay(long long days);
    // Floor division of seconds into days.
    static long long dayOf(long long seconds);
};

} // namespace Veltra
