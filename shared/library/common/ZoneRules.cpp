/*
 * Turns time-zone texts into DateZone values and uses them to move instants between UTC and local
 * time. parse accepts a full rule or a bare offset, describe writes the form parse reads back, and
 * fromLocalTime derives a rule from the platform's offset changes. The others lean on isDaylight,
 * which turns month-week-weekday-hour rules into instants through transitionDay. Offsets are in
 * seconds, positive east of UTC.
 */
#include "ZoneRules.h"

#include "Calendar.h"
#include "StringUtils.h"

#include "libraries/platform/source/LocalTime.h"

#include <cstdio>
#include <cstdlib>

namespace Veltra {

namespace {

const char* const RULE_PATTERN = "???:?? (???:?? *M*W*D*H-*M*W*D*H)";
const long long MAX_OFFSET_MINUTES = 24 * 60;

// Up to `width` decimal digits from `pos`; stops at the first other character.
int digitsAt(const std::string& text, std::size_t pos, std::size_t width) {
    int value = 0;
    for (std::size_t i = pos; i < pos + width && i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "3M5W6D2H": the number before each of the letters, in this order.
bool readRule(const std::string& text, DateZone::Rule& rule) {
    int* const fields[] = {&rule.month, &rule.week, &rule.weekDay, &rule.hour};
    const char letters[] = {'M', 'W', 'D', 'H'};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t letter = text.find(letters[i], pos);
        // A number must have one or two digits and nothing else before its letter. In "3M5W6D2H"
        // the M is found at 1, so the month is 3 and the search for W starts at 2.
        if (letter == std::string::npos || letter == pos || letter - pos > 2 ||
            text.find_first_not_of("0123456789", pos) < letter) {
            return false;
        }
        *fields[i] = digitsAt(text, pos, letter - pos);
        pos = letter + 1;
    }
    return true;
}

bool validRule(const DateZone::Rule& rule) {
    return rule.month >= 1 && rule.month <= 12 && rule.week >= 1 && rule.week <= 5 &&
           rule.weekDay >= 0 && rule.weekDay <= 6 && rule.hour >= 0 && rule.hour <= 23;
}

DateZone parseRuleText(const std::string& text) {
    DateZone zone;
    zone.set = true;
    const std::size_t blank = text.find(' ');
    zone.standardOffset = ZoneRules::readOffset(text.substr(0, blank));
    const std::size_t open = text.find('(', blank);
    const std::size_t daylightEnd = text.find(' ', open);
    // Searching from the end of the daylight offset keeps the minus sign of an offset such as
    // "-01:00" from being taken for the dash between the two rules.
    const std::size_t dash = text.find('-', daylightEnd);
    const std::size_t close = text.find(')', dash);
    // A failed find passes npos on to the next one, so a missing dash also shows up as a missing
    // closing bracket.
    if (open == std::string::npos || daylightEnd == std::string::npos ||
        close == std::string::npos) {
        return zone;
    }
    DateZone::Rule start;
    DateZone::Rule end;
    const bool valid = readRule(text.substr(daylightEnd + 1, dash - daylightEnd - 1), start) &&
                       readRule(text.substr(dash + 1, close - dash - 1), end) && validRule(start) &&
                       validRule(end);
    if (!valid) {
        return zone;
    }
    zone.daylightOffset = ZoneRules::readOffset(text.substr(open + 1, daylightEnd - open - 1));
    zone.start = start;
    zone.end = end;
    return zone;
}

int readMinutes(const std::string& text) {
    // Clamping before the multiplication keeps the result within 86400 seconds either way, which
    // fits an int. "60" gives 3600; text without a leading number gives 0.
    long long minutes = std::strtoll(text.c_str(), nullptr, 10);
    if (minutes > MAX_OFFSET_MINUTES) {
        minutes = MAX_OFFSET_MINUTES;
    }
    if (minutes < -MAX_OFFSET_MINUTES) {
        minutes = -MAX_OFFSET_MINUTES;
    }
    return static_cast<int>(minutes * 60);
}

// The day (since 1970) on which a rule falls in `year`; week 5 is the last such day.
long long transitionDay(long long year, const DateZone::Rule& rule) {
    const long long first = Calendar::daysFromDate(year, rule.month, 1);
    const int length = Calendar::daysInMonth(year, rule.month);
    // Zero-based day of the month of the first matching weekday. If the 1st has weekday 6 and the
    // rule wants 0, this is (0 - 6 + 7) % 7 = 1, the 2nd.
    const int firstMatch = (rule.weekDay - Calendar::weekDay(first) + 7) % 7;
    const int nth = firstMatch + 7 * (rule.week - 1);
    if (rule.week < 5 && nth < length) {
        return first + nth;
    }
    // Steps on from the first match by as many whole weeks as the month holds. With 31 days and a
    // first match of 1 that is 1 + 7 * (29 / 7) = 29, the 30th.
    return first + firstMatch + 7 * ((length - 1 - firstMatch) / 7);
}

// The rule that falls on the local day and hour of `localSeconds`.
DateZone::Rule ruleAt(long long localSeconds) {
    const long long days = Calendar::dayOf(localSeconds);
    long long year = 0;
    DateZone::Rule rule;
    int day = 0;
    Calendar::dateFromDays(days, year, rule.month, day);
    rule.weekDay = Calendar::weekDay(days);
    rule.hour = static_cast<int>((localSeconds - days * 86400) / 3600);
    // A day with no same weekday after it in the month becomes week 5, so in a 31-day month the
    // 25th gives 5 while the 9th gives 2. Week 5 then finds the last such day in other years too.
    rule.week = day + 7 > Calendar::daysInMonth(year, rule.month) ? 5 : (day - 1) / 7 + 1;
    return rule;
}

std::string describeRule(const DateZone::Rule& rule) {
    char text[64];
    std::snprintf(text, sizeof text, "%dM%dW%dD%dH", rule.month, rule.week, rule.weekDay,
                  rule.hour);
    return text;
}

} // namespace

DateZone ZoneRules::parse(const std::string& text, const DateZone& base, long long localSeconds) {
    if (StringUtils::matchWildcard(RULE_PATTERN, text)) {
        return parseRuleText(text);
    }
    DateZone zone = base;
    zone.set = true;
    // Tested before plain minutes, so "-1200" means twelve hours, while the shorter "-720" falls
    // through and is read as 720 minutes.
    if (StringUtils::matchWildcard("+????*", text) || StringUtils::matchWildcard("-????*", text)) {
        zone.standardOffset = readOffset(text.substr(0, text.size() > 5 && text[3] == ':' ? 6 : 5));
    } else {
        zone.standardOffset = readMinutes(text);
    }
    if (!zone.hasDaylight()) {
        return zone;
    }
    // The text gives the offset in force; during daylight-saving time that
    // includes the daylight offset.
    DateZone daylight = zone;
    // With "+0200" and a one-hour daylight offset, the trial zone has a standard offset of one
    // hour. It is kept only if daylight-saving time holds at the UTC instant that the full two
    // hours give.
    daylight.standardOffset = zone.standardOffset - zone.daylightOffset;
    if (isDaylight(daylight, localSeconds - zone.standardOffset)) {
        return daylight;
    }
    return zone;
}

int ZoneRules::readOffset(const std::string& text) {
    const bool colon =
        StringUtils::matchWildcard("+??:??", text) || StringUtils::matchWildcard("-??:??", text);
    const bool plain =
        StringUtils::matchWildcard("+????", text) || StringUtils::matchWildcard("-????", text);
    if (!colon && !plain) {
        return 0;
    }
    const int hours = digitsAt(text, 1, 2);
    const int minutes = digitsAt(text, colon ? 4 : 3, 2);
    const int seconds = hours * 3600 + minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

std::string ZoneRules::formatOffset(long long seconds, bool compact) {
    const char sign = seconds < 0 ? '-' : '+';
    // The sign is split off first so that both divisions work on a positive number: -5400 becomes
    // "-01:30", or "-0130" when compact. Odd seconds are dropped.
    const long long magnitude = seconds < 0 ? -seconds : seconds;
    char text[32];
    std::snprintf(text, sizeof text, compact ? "%c%02lld%02lld" : "%c%02lld:%02lld", sign,
                  magnitude / 3600, magnitude % 3600 / 60);
    return text;
}

std::string ZoneRules::describe(const DateZone& zone) {
    std::string text = formatOffset(zone.standardOffset, false);
    if (zone.daylightOffset == 0) {
        return text;
    }
    return text + " (" + formatOffset(zone.daylightOffset, false) + " " + describeRule(zone.start) +
           "-" + describeRule(zone.end) + ")";
}

bool ZoneRules::isDaylight(const DateZone& zone, long long utcSeconds) {
    if (!zone.hasDaylight() || !validRule(zone.start) || !validRule(zone.end)) {
        return false;
    }
    long long year = 0;
    int month = 0;
    int day = 0;
    // The rules are applied to the year of local standard time, which can differ from the UTC year
    // around New Year.
    Calendar::dateFromDays(Calendar::dayOf(utcSeconds + zone.standardOffset), year, month, day);
    const long long start =
        transitionDay(year, zone.start) * 86400 + zone.start.hour * 3600 - zone.standardOffset;
    // The start hour is standard time and the end hour daylight time, so the end also loses the
    // daylight offset. With one hour each, a start at 2 and an end at 3 both fall at 01:00 UTC.
    const long long end = transitionDay(year, zone.end) * 86400 + zone.end.hour * 3600 -
                          zone.standardOffset - zone.daylightOffset;
    if (start == end) {
        return false;
    }
    if (start < end) {
        return start <= utcSeconds && utcSeconds < end;
    }
    // When the start comes later in the year than the end, daylight-saving time runs across New
    // Year, and only the stretch between end and start is standard time.
    return !(end <= utcSeconds && utcSeconds < start);
}

long long ZoneRules::offsetAt(const DateZone& zone, long long utcSeconds) {
    return zone.standardOffset + (isDaylight(zone, utcSeconds) ? zone.daylightOffset : 0);
}

long long ZoneRules::localToUtc(const DateZone& zone, long long localSeconds) {
    // A repeated hour reads as daylight-saving time, a skipped one as standard time.
    const long long daylight = localSeconds - zone.standardOffset - zone.daylightOffset;
    // At +01:00 with an hour of daylight time ending at 3, local 02:30 on the end day is tried as
    // 00:30 UTC, still before the change, and kept. On a start day at 2 the same trial fails,
    // giving 01:30 UTC.
    if (zone.daylightOffset != 0 && isDaylight(zone, daylight)) {
        return daylight;
    }
    return localSeconds - zone.standardOffset;
}

DateZone ZoneRules::fromLocalTime(long long now) {
    using VeltraPlatform::LocalTime;
    LocalTime::reload();
    DateZone zone;
    zone.set = true;
    zone.standardOffset = static_cast<int>(LocalTime::offsetAt(now));
    LocalTime::Change start;
    LocalTime::Change end;
    if (!LocalTime::daylightAround(now, start, end)) {
        return zone;
    }
    DateZone daylight = zone;
    daylight.standardOffset = static_cast<int>(start.before);
    daylight.daylightOffset = static_cast<int>(start.after - start.before);
    // Each change is expressed in the wall clock in force just before it, standard time for the
    // start and daylight time for the end, as isDaylight reads them.
    daylight.start = ruleAt(start.when + start.before);
    daylight.end = ruleAt(end.when + start.after);
    // Changes no yearly rule can describe (at odd minutes, say) must not put the
    // present an hour off: then the offset in force now is the whole zone.
    return offsetAt(daylight, now) == zone.standardOffset ? daylight : zone;
}

} // namespace Veltra
