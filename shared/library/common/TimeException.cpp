/*
 * Ties each time error code to its name and message in one constant table, which family() hands
 * out by reference.
 */
#include "TimeException.h"

namespace Veltra {

namespace {

// Each enumerator of TimeException::Code has one row, so a new code needs one too. The limit of
// 24,855 days follows from 2147483647 / 86400, rounded down.
const CodeRow rows[] = {
    {TimeException::TM_NONE, "TM_NONE", "No exception!"},
    {TimeException::TM_DAYS, "TM_DAYS", "Days out of range: (0 - 24,855)."},
    {TimeException::TM_HOURS, "TM_HOURS", "Hours out of range: (0-23)."},
    {TimeException::TM_MINUTES, "TM_MINUTES", "Minutes out of range: (0-59)."},
    {TimeException::TM_SECONDS, "TM_SECONDS", "Seconds out of range: (0-59)."},
    {TimeException::TM_YEAR, "TM_YEAR", "Year out of range: (1970 - 2037)."},
    {TimeException::TM_MONTH, "TM_MONTH", "Month out of range: (1 - 12)."},
    {TimeException::TM_DAY, "TM_DAY", "Day out of range: (1 - days of the month in question)."},
    {TimeException::TM_DATETIME, "TM_DATETIME", "Illegal date and/or time."},
    {TimeException::TM_ANCIENT, "TM_ANCIENT",
     "Illegal date/time. Cannot have date before 01.01.1970 0:00:00!"},
    {TimeException::TM_INPUT, "TM_INPUT", "Illegal input format."},
};

constexpr CodeFamily codes{"Time", 4, CodeTable(rows)};

} // namespace

// The object is static, so the reference stays valid after the call.
const CodeFamily& TimeException::family() {
    return codes;
}

} // namespace Veltra
