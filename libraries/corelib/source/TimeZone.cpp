/*
 * Keeps a zone as a standard offset and an optional daylight offset with a start and an end rule,
 * and tells from these whether a moment has daylight time. Text comes in three forms, and rules
 * are turned into UTC transitions for the year of the value asked about. A process-wide global
 * zone is built on first need from the zone setting or else from the C runtime, and is cached
 * under a mutex. During that build the thread works on bare zones, since asking for the global
 * zone would mean waiting for itself.
 */
#include "TimeZone.h"

#include "libraries/corelib/source/DateTime.h"
#include "libraries/corelib/source/DateTimeDetails.h"
#include "libraries/corelib/source/StringTools.h"
#include "libraries/corelib/source/TickTimer.h"
#include "libraries/corelib/source/ZoneSetting.h"
#include "libraries/platform/source/LocalTime.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

namespace VeltraCorelib {

namespace {

constexpr std::int64_t msPerHour = 3600000;
constexpr std::int64_t msPerMinute = 60000;
// In milliseconds, so a zone taken from the C runtime is built again after an hour.
constexpr std::int64_t runtimeZoneLifetime = 3600000;
// A number of at most this size is minutes; a larger one milliseconds.
constexpr std::int64_t minutesLimit = 1000000;
// Keeps the arithmetic on absurd offsets defined; such zones are invalid anyway.
constexpr std::int64_t offsetLimit = std::int64_t(1) << 52;

struct GlobalZone {
    std::mutex mutex;
    // Atomic so that the default constructor can test it without taking the mutex.
    std::atomic<bool> built{false};
    std::optional<TimeZone> zone;
    bool fromRuntime = false;
    std::uint64_t builtAt = 0;
};

// Set on the thread that builds the global zone: anything it calls that asks for the
// global zone (a replaced clock, say) gets a cleared zone instead of waiting on itself.
thread_local bool buildingGlobal = false;

GlobalZone& globalZone() {
    // Never deleted, so the zone can still be used by destructors that run at process exit.
    static GlobalZone* global = new GlobalZone();
    return *global;
}

std::uint64_t ticksNow() {
    TickTimer timer;
    return TickTimer::ticksToMilliseconds(timer.getTicks());
}

std::int64_t clampOffset(std::int64_t value) {
    if (value > offsetLimit) {
        return offsetLimit;
    }
    return value < -offsetLimit ? -offsetLimit : value;
}

std::int8_t toRuleField(std::int64_t value) {
    // The -1 fails Rule::isValid(). A plain narrowing would instead turn a month of 259 into 3 and
    // accept it.
    return value > 127 ? std::int8_t(-1) : static_cast<std::int8_t>(value);
}

// "3M5W6D2H": digits before each letter; anything else makes the rule invalid.
TimeZone::Rule parseRule(const std::string& text) {
    TimeZone::Rule rule;
    std::int64_t digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Growth stops once the number is past 1000, so a long run of digits can't overflow.
            // Such a number is above 127 anyway and makes the field invalid.
            digits = digits > 1000 ? digits : digits * 10 + (c - '0');
            continue;
        }
        std::int8_t value = toRuleField(digits);
        digits = 0;
        if (c == 'M') {
            rule.month = value;
        } else if (c == 'W') {
            rule.week = value;
        } else if (c == 'D') {
            rule.weekDay = value;
        } else if (c == 'H') {
            rule.hour = value;
        } else {
            return TimeZone::Rule();
        }
    }
    return rule;
}

std::string describeOffset(std::int64_t offset) {
    // The sign is taken from the whole offset because the hour alone can be zero: minus 30 minutes
    // reads "-00:30". An offset of 19800000 gives "+05:30".
    char sign = offset < 0 ? '-' : '+';
    std::int64_t magnitude = offset < 0 ? -offset : offset;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%c%02lld:%02lld", sign,
                  static_cast<long long>(magnitude / msPerHour),
                  static_cast<long long>(magnitude % msPerHour / msPerMinute));
    return buffer;
}

std::string describeRule(const TimeZone::Rule& rule) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%dM%dW%dD%dH", rule.month, rule.week, rule.weekDay,
                  rule.hour);
    return buffer;
}

// Rounds down where the language rounds towards zero: -1 divided by a day's milliseconds gives day
// -1, not day 0. Values before day zero need this to land on the right day.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

std::int64_t yearOfValue(std::int64_t value) {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    DateTimeDetails::fromDayNumber(floorDiv(value, DateTimeDetails::msPerDay), year, month, day);
    return year;
}

// The day of the month of the week-th given week day; week 5 is the last one.
std::int64_t ruleDay(std::int64_t year, const TimeZone::Rule& rule) {
    std::int64_t first =
        DateTimeDetails::weekDayOf(DateTimeDetails::dayNumber(year, rule.month, 1));
    // In a month that starts on week day 5, week 5 of week day 0 gives 1 + 2 + 28 = 31. That
    // stands in a month of 31 days and falls back to 24 in one of 30. Adding 7 keeps the remainder
    // from going negative.
    std::int64_t day = 1 + (rule.weekDay - first + 7) % 7 + (rule.week - 1) * 7;
    std::int64_t length = DateTimeDetails::daysInMonth(year, rule.month);
    while (day > length) {
        day -= 7;
    }
    return day;
}

// Seconds east of UTC that the C runtime applies at a UNIX time.
long runtimeOffset(std::int64_t when) {
    return VeltraPlatform::LocalTime::offsetAt(when);
}

// The reverse of ruleDay(): turns a wall-clock moment into the rule that names it, with minutes
// cut off.
TimeZone::Rule ruleAt(std::int64_t wallValue) {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t dayNumber = floorDiv(wallValue, DateTimeDetails::msPerDay);
    DateTimeDetails::fromDayNumber(dayNumber, year, month, day);
    TimeZone::Rule rule;
    rule.month = static_cast<std::int8_t>(month);
    // A day with no same week day after it in the month counts as week 5, even if it is only the
    // fourth. In a month of 31 days, day 25 gives 5, while day 24 gives 23 / 7 + 1 = 4.
    bool last = day + 7 > DateTimeDetails::daysInMonth(year, month);
    rule.week = static_cast<std::int8_t>(last ? 5 : (day - 1) / 7 + 1);
    rule.weekDay = static_cast<std::int8_t>(DateTimeDetails::weekDayOf(dayNumber));
    rule.hour =
        static_cast<std::int8_t>((wallValue - dayNumber * DateTimeDetails::msPerDay) / msPerHour);
    return rule;
}

} // namespace

bool TimeZone::Rule::isValid() const {
    return month >= 1 && month <= 12 && week >= 1 && week <= 5 && weekDay >= 0 && weekDay <= 6 &&
           hour >= 0 && hour <= 23;
}

bool TimeZone::Rule::operator==(const Rule& other) const {
    return month == other.month && week == other.week && weekDay == other.weekDay &&
           hour == other.hour;
}

// Makes sure the global zone exists but copies nothing from it. The flag is tested first because
// the building thread already holds the mutex that getGlobal() would lock.
TimeZone::TimeZone() {
    if (!buildingGlobal && !globalZone().built.load()) {
        getGlobal();
    }
}

// Leaves the global zone alone, which makes it the constructor to use while that zone is being
// built.
TimeZone::TimeZone(Bare) {}

TimeZone::TimeZone(const std::string& ruleText) : TimeZone() {
    parse(ruleText);
}

void TimeZone::clear() {
    set_ = false;
    standardOffset_ = 0;
    daylightOffset_ = 0;
    start_ = Rule();
    end_ = Rule();
}

void TimeZone::assign(std::int64_t standardOffset, std::int64_t daylightOffset, const Rule& start,
                      const Rule& end) {
    set_ = true;
    // Offsets are only clamped here, not checked; isValid() passes judgement later.
    standardOffset_ = clampOffset(standardOffset);
    daylightOffset_ = clampOffset(daylightOffset);
    start_ = start;
    end_ = end;
}

void TimeZone::parse(const std::string& text) {
    parseText(text, true);
}

void TimeZone::parseText(const std::string& text, bool useGlobal) {
    clear();
    std::string standard;
    std::string daylight;
    // The most specific form is tried first. "+01:00 (+01:00 3M5W0D2H-10M5W0D3H)" is a rule text,
    // "+0130" an offset of 90 minutes, and "120" or "+120" a number, being too short for the
    // offset pattern.
    if (splitRuleText(text, standard, daylight)) {
        standardOffset_ = parseOffset(standard);
        daylightOffset_ = parseOffset(daylight);
        parseRuleText(text);
    } else if (StringTools::matchWildcard(text, "+????*") ||
               StringTools::matchWildcard(text, "-????*")) {
        standardOffset_ = parseOffset(text);
    } else {
        parseNumber(text, useGlobal);
    }
    // Set for text that could not be read as well, which then stands for an offset of zero.
    set_ = true;
}

bool TimeZone::splitRuleText(const std::string& text, std::string& standard,
                             std::string& daylight) {
    if (!StringTools::matchWildcard(text, "???:?? (???:?? *M*W*D*H-*M*W*D*H)")) {
        return false;
    }
    const size_t blank = text.find(' ');
    const size_t open = text.find('(', blank);
    const size_t daylightEnd = text.find(' ', open);
    standard = text.substr(0, blank);
    daylight = text.substr(open + 1, daylightEnd - open - 1);
    return true;
}

// The offsets are read already; the two rules follow the daylight offset.
void TimeZone::parseRuleText(const std::string& text) {
    size_t daylightEnd = text.find(' ', text.find('(', text.find(' ')));
    // Searching from behind the daylight offset keeps the minus sign of either offset from being
    // taken for the dash between the rules.
    size_t dash = text.find('-', daylightEnd);
    size_t close = text.find(')', dash);
    start_ = parseRule(text.substr(daylightEnd + 1, dash - daylightEnd - 1));
    end_ = parseRule(text.substr(dash + 1, close - dash - 1));
    // One bad rule drops both together with the daylight offset, so the zone goes on with its
    // standard offset alone.
    if (!start_.isValid() || !end_.isValid()) {
        daylightOffset_ = 0;
        start_ = Rule();
        end_ = Rule();
    }
}

// The number is the standard offset; the zone takes the global rule (while the global
// zone is being built there is none to take over).
void TimeZone::parseNumber(const std::string& text, bool useGlobal) {
    const bool plus = !text.empty() && text[0] == '+';
    std::int64_t number = StringTools::toInt64(plus ? text.substr(1) : text);
    // 330 is taken as minutes and becomes 19800000, while 19800000 is past the limit and is kept
    // as milliseconds. Minutes need no clamping, as the largest product is 60000000000.
    bool minutes = number >= -minutesLimit && number <= minutesLimit;
    standardOffset_ = minutes ? number * msPerMinute : clampOffset(number);
    if (useGlobal) {
        TimeZone global = getGlobal();
        daylightOffset_ = global.daylightOffset_;
        start_ = global.start_;
        end_ = global.end_;
    }
}

std::int64_t TimeZone::parseOffset(const std::string& text) {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    if (StringTools::matchWildcard(text, "+??:??") || StringTools::matchWildcard(text, "-??:??")) {
        hours = StringTools::toInt64(text.substr(1, 2));
        minutes = StringTools::toInt64(text.substr(4, 2));
    } else if (StringTools::matchWildcard(text, "+????") ||
               StringTools::matchWildcard(text, "-????")) {
        hours = StringTools::toInt64(text.substr(1, 2));
        minutes = StringTools::toInt64(text.substr(3, 2));
    } else {
        return 0;
    }
    std::int64_t offset = hours * msPerHour + minutes * msPerMinute;
    // The sign covers hours and minutes together: "-05:30" gives -(18000000 + 1800000) =
    // -19800000.
    return text[0] == '-' ? -offset : offset;
}

bool TimeZone::isValid() const {
    if (standardOffset_ < -maxOffset || standardOffset_ > maxOffset) {
        return false;
    }
    if (daylightOffset_ == 0) {
        return true;
    }
    if (!start_.isValid() || !end_.isValid()) {
        return false;
    }
    // Months 3 and 10 are 7 apart and pass. Months 1 and 12 are 11 apart yet neighbours across the
    // turn of the year, so they are refused just like months 3 and 4.
    int apart = start_.month > end_.month ? start_.month - end_.month : end_.month - start_.month;
    return apart >= 2 && apart <= 10;
}

bool TimeZone::hasRule() const {
    return daylightOffset_ != 0 && start_.isValid() && end_.isValid();
}

// Years outside the calendar's range have no transitions: their values would not fit.
std::int64_t TimeZone::getTransition(bool start, std::int64_t year) const {
    const Rule& rule = start ? start_ : end_;
    if (!rule.isValid() || year < DateTimeDetails::minYear || year > DateTimeDetails::maxYear) {
        return 0;
    }
    std::int64_t day = ruleDay(year, rule);
    std::int64_t wall =
        DateTimeDetails::dayNumber(year, rule.month, day) * DateTimeDetails::msPerDay +
        rule.hour * msPerHour;
    // The start rule is read on a clock showing standard time, the end rule on one that includes
    // daylight time. With both offsets at one hour, a start at 02:00 and an end at 03:00 both fall
    // at 01:00 UTC.
    std::int64_t value = wall - standardOffset_;
    return start ? value : value - daylightOffset_;
}

bool TimeZone::transitionsAround(std::int64_t value, std::int64_t& start, std::int64_t& end) const {
    if (!isValid() || !hasRule()) {
        return false;
    }
    std::int64_t year = yearOfValue(value);
    start = getTransition(true, year);
    end = getTransition(false, year);
    // Equal values cover the case where getTransition() found none and returned 0 for both.
    return start != end;
}

bool TimeZone::isDaylightTime(std::int64_t utcValue) const {
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (!transitionsAround(utcValue, start, end)) {
        return false;
    }
    // When the start comes before the end, daylight time lies within the year. Otherwise it runs
    // across the turn of the year and covers the two outer parts.
    if (start < end) {
        return utcValue >= start && utcValue < end;
    }
    return utcValue >= start || utcValue < end;
}

// The value is local time with only the standard offset taken off, so it can still contain the
// daylight offset.
TimeZone::LocalClass TimeZone::classifyLocal(std::int64_t value) const {
    if (!isValid()) {
        return LocalInvalidZone;
    }
    std::int64_t start = 0;
    std::int64_t end = 0;
    if (!transitionsAround(value, start, end)) {
        return LocalStandard;
    }
    // The skipped hour reads as [start, start + daylight), the repeated one as
    // [end, end + daylight), once the standard offset is off.
    bool nearStart = value >= start && value - start < daylightOffset_;
    bool nearEnd = value >= end && value - end < daylightOffset_;
    // Both can hold only when the daylight offset is longer than the time between the transitions;
    // the later transition then wins.
    if (nearStart && nearEnd) {
        return value - end <= value - start ? LocalNearEnd : LocalNearStart;
    }
    if (nearEnd) {
        return LocalNearEnd;
    }
    if (nearStart) {
        return LocalNearStart;
    }
    // The value may still be ahead of UTC by the daylight offset, but that changes the answer only
    // within one daylight offset after a transition, and those stretches have been dealt with
    // above.
    return isDaylightTime(value) ? LocalDaylight : LocalStandard;
}

std::string TimeZone::describe() const {
    std::string text = describeOffset(standardOffset_);
    if (daylightOffset_ == 0) {
        return text;
    }
    return text + " (" + describeOffset(daylightOffset_) + " " + describeRule(start_) + "-" +
           describeRule(end_) + ")";
}

TimeZone TimeZone::getGlobal() {
    if (buildingGlobal) {
        return TimeZone{Bare()};
    }
    GlobalZone& global = globalZone();
    std::lock_guard<std::mutex> guard(global.mutex);
    // A zone from the setting does not age; it stays until resetGlobal(). The tick source runs
    // with the mutex held and the flag clear, so it must not ask for the global zone.
    bool stale = global.fromRuntime && ticksNow() - global.builtAt > runtimeZoneLifetime;
    if (!global.zone || stale) {
        buildingGlobal = true;
        try {
            global.zone = buildGlobal();
        } catch (...) {
            // Left set, the flag would make this thread receive a cleared zone on every later
            // call.
            buildingGlobal = false;
            throw;
        }
        buildingGlobal = false;
        global.builtAt = ticksNow();
        global.built.store(true);
    }
    // The copy is made before the guard lets go of the mutex, so a rebuild on another thread can't
    // change it halfway.
    return *global.zone;
}

void TimeZone::resetGlobal() {
    GlobalZone& global = globalZone();
    std::lock_guard<std::mutex> guard(global.mutex);
    global.zone.reset();
    global.fromRuntime = false;
    global.built.store(false);
}

// Called under the global zone's mutex, with buildingGlobal set.
TimeZone TimeZone::buildGlobal() {
    std::string text;
    GlobalZone& global = globalZone();
    if (ZoneSetting::read(text) == ZoneSetting::Usable) {
        global.fromRuntime = false;
        TimeZone zone{Bare()};
        // A plain number in the setting gets no daylight rule, since there is no global zone yet
        // to take one from.
        zone.parseText(text, false);
        return zone;
    }
    global.fromRuntime = true;
    return fromRuntime();
}

// A rule from the changes of the C runtime's offset either side of now when they
// make one and it gives the offset in force now; else that offset alone.
TimeZone TimeZone::fromRuntime() {
    using VeltraPlatform::LocalTime;
    LocalTime::reload();
    const std::int64_t epoch = DateTimeDetails::unixEpochDay * DateTimeDetails::msPerDay;
    // DateTime counts milliseconds from its own day zero; this gives UNIX seconds, rounded down.
    const std::int64_t now = floorDiv(DateTime::now() - epoch, 1000);
    TimeZone current{Bare()};
    current.assign(runtimeOffset(now) * std::int64_t(1000), 0, Rule(), Rule());
    LocalTime::Change start;
    LocalTime::Change end;
    if (!LocalTime::daylightAround(now, start, end)) {
        return current;
    }
    const std::int64_t standard = start.before * std::int64_t(1000);
    const std::int64_t daylight = (start.after - start.before) * std::int64_t(1000);
    TimeZone zone{Bare()};
    // Each rule is written in the wall time just before its change: standard time for the start,
    // standard plus daylight for the end. getTransition() takes off the same offsets again.
    zone.assign(standard, daylight, ruleAt(start.when * std::int64_t(1000) + epoch + standard),
                ruleAt(end.when * std::int64_t(1000) + epoch + standard + daylight));
    const std::int64_t nowValue = now * 1000 + epoch;
    // Checks the derived rule against the offset the runtime reports for this moment; if they
    // disagree, the plain offset is returned instead.
    const std::int64_t inForce = standard + (zone.isDaylightTime(nowValue) ? daylight : 0);
    if (!zone.isValid() || inForce != current.standardOffset_) {
        return current;
    }
    return zone;
}

} // namespace VeltraCorelib
