/*
 * Converts dates between text, broken-down fields and whole seconds since 1970 UTC. The
 * constructors fill a DateFields, localSeconds clamps it and counts it as if it were UTC,
 * ZoneRules::localToUtc takes the zone into account, and clampValue fits the result to the stored
 * range. Output runs the other way: the offset in force is added to the value and fieldsOf splits
 * the sum. A value without a zone of its own falls back on processZone, whose state is shared by
 * the whole process and timed by the same replaceable clock that setNow reads.
 */
#include "DateTime.h"

#include "Calendar.h"
#include "ZoneRules.h"

#include "libraries/corelib/source/ZoneSetting.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace Veltra {

namespace {

const long long MAX_VALUE = 0x7FFFFFFF;
const long long ZONE_REFRESH_SECONDS = 3600;

// A function-local static exists from its first use, so a DateTime built during static
// initialization can read the clock too.
DateTime::Clock& clockSource() {
    static DateTime::Clock clock;
    return clock;
}

long long readClock() {
    const DateTime::Clock& clock = clockSource();
    return clock ? clock() : static_cast<long long>(std::time(nullptr));
}

// Takes 64-bit input so that a sum is checked before it is narrowed: -5 becomes 0 and 2147483650
// becomes 2147483647.
int clampValue(long long seconds) {
    if (seconds < 0) {
        return 0;
    }
    return static_cast<int>(seconds > MAX_VALUE ? MAX_VALUE : seconds);
}

// The zone from a usable VELTRA_TZ (kept for the life of the process), else the C
// runtime's zone, derived again when it is more than an hour old.
struct ProcessZone {
    bool ready = false;
    bool fromEnvironment = false;
    bool derived = false;
    long long derivedAt = 0;
    DateZone zone;
};

ProcessZone& processState() {
    static ProcessZone state;
    return state;
}

const DateZone& processZone() {
    ProcessZone& state = processState();
    if (!state.ready) {
        // Set before the read, so an unusable setting is not tried again on later calls.
        state.ready = true;
        std::string text;
        if (VeltraCorelib::ZoneSetting::read(text) == VeltraCorelib::ZoneSetting::Usable) {
            state.fromEnvironment = true;
            state.zone = ZoneRules::parse(text, DateZone(), 0);
        }
    }
    if (state.fromEnvironment) {
        return state.zone;
    }
    const long long now = readClock();
    // A clock that went backwards also forces a new derivation. A zone derived at 1000 is still
    // used at 4600 and derived again at 4601.
    if (!state.derived || now < state.derivedAt || now - state.derivedAt > ZONE_REFRESH_SECONDS) {
        state.zone = ZoneRules::fromLocalTime(now);
        state.derived = true;
        state.derivedAt = now;
    }
    return state.zone;
}

// Decimal number with an optional sign, saturated to the int range; stops at
// the first other character.
int readNumber(const std::string& text) {
    // Base 10 keeps a leading zero from meaning octal, so "08" is 8. A piece without digits gives
    // 0.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) {
        value = INT_MAX;
    }
    if (value < INT_MIN) {
        value = INT_MIN;
    }
    return static_cast<int>(value);
}

bool allDigits(const std::string& text) {
    for (char ch : text) {
        // isdigit needs a value in the unsigned char range, and a plain char from 0x80 on may be
        // negative.
        if (!std::isdigit(static_cast<unsigned char>(ch))) {
            return false;
        }
    }
    return true;
}

// Pieces separated by `separator`, read as numbers into the given fields.
void readSeparated(const std::string& text, char separator, int* const* fields, int count) {
    std::size_t pos = 0;
    // Fields without a piece keep their defaults, so "2019-03" leaves the day at 1. pos may equal
    // the size, so the empty piece after a trailing separator is read as 0; after the last piece
    // pos lies beyond the size and the loop ends.
    for (int i = 0; i < count && pos <= text.size(); ++i) {
        std::size_t next = text.find(separator, pos);
        if (next == std::string::npos) {
            next = text.size();
        }
        *fields[i] = readNumber(text.substr(pos, next - pos));
        pos = next + 1;
    }
}

// Pieces of fixed widths from the start of a digit text.
void readWidths(const std::string& text, const int* widths, int* const* fields, int count) {
    std::size_t pos = 0;
    // "201903" sets year 2019 and month 3; the day keeps its value because no digits are left.
    for (int i = 0; i < count && pos < text.size(); ++i) {
        *fields[i] = readNumber(text.substr(pos, static_cast<std::size_t>(widths[i])));
        pos += static_cast<std::size_t>(widths[i]);
    }
}

void readDate(const std::string& text, DateFields& fields) {
    int* const targets[] = {&fields.year, &fields.month, &fields.day};
    if (text.find('-') != std::string::npos) {
        readSeparated(text, '-', targets, 3);
        return;
    }
    // allDigits accepts an empty text, hence the separate test. A text in neither form leaves the
    // fields as they were.
    if (!text.empty() && allDigits(text)) {
        const int widths[] = {4, 2, 2};
        readWidths(text, widths, targets, 3);
    }
}

void readTime(const std::string& text, DateFields& fields) {
    int* const targets[] = {&fields.hour, &fields.minute, &fields.second};
    if (text.find(':') != std::string::npos) {
        readSeparated(text, ':', targets, 3);
        return;
    }
    if (!text.empty() && allDigits(text)) {
        const int widths[] = {2, 2, 2};
        readWidths(text, widths, targets, 3);
    }
}

int clampField(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

// Clamps every field and counts the local wall-clock time as if it were UTC.
long long localSeconds(const DateFields& fields) {
    const int year = fields.year < 1970 ? 1970 : fields.year;
    const int month = clampField(fields.month, 1, 12);
    // The limit depends on the year and month clamped above, so they come first: 2019-02-31
    // becomes 2019-02-28.
    const int day = clampField(fields.day, 1, Calendar::daysInMonth(year, month));
    const long long hour = clampField(fields.hour, 0, 23);
    const long long minute = clampField(fields.minute, 0, 59);
    const long long second = clampField(fields.second, 0, 59);
    return Calendar::daysFromDate(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

DateFields fieldsOf(long long localSeconds, const DateZone& zone) {
    DateFields fields;
    const long long days = Calendar::dayOf(localSeconds);
    long long year = 0;
    Calendar::dateFromDays(days, year, fields.month, fields.day);
    fields.year = static_cast<int>(year);
    // For 2019-03-05T10:05:03 the rest is 36303, which splits into 10 hours, 5 minutes and 3
    // seconds.
    const long long rest = localSeconds - days * 86400;
    fields.hour = static_cast<int>(rest / 3600);
    fields.minute = static_cast<int>(rest % 3600 / 60);
    fields.second = static_cast<int>(rest % 60);
    fields.zone = zone;
    return fields;
}

std::string formatFields(const DateFields& fields, bool compact) {
    char text[64];
    std::snprintf(text, sizeof text,
                  compact ? "%d%02d%02dT%02d%02d%02d" : "%d-%02d-%02dT%02d:%02d:%02d", fields.year,
                  fields.month, fields.day, fields.hour, fields.minute, fields.second);
    return text;
}

DateZone utcZone() {
    DateZone zone;
    // Marks the zone as given although its offsets are zero.
    zone.set = true;
    return zone;
}

} // namespace

DateTime::DateTime() {
    processZone();
    setNow();
}

DateTime::DateTime(const std::string& text) {
    if (text.empty()) {
        return;
    }
    // With neither 'T' nor a blank, separator ends as npos: the whole text is the date and the
    // time stays 00:00:00.
    std::size_t separator = text.find('T');
    if (separator == std::string::npos) {
        separator = text.find(' ');
    }
    DateFields fields;
    readDate(text.substr(0, separator), fields);
    std::string time = separator == std::string::npos ? std::string() : text.substr(separator + 1);
    std::string zoneText;
    // Searched in the time part alone, since the '-' signs of the date would match too.
    const std::size_t sign = time.find_first_of("+-");
    if (sign != std::string::npos) {
        zoneText = time.substr(sign);
        time.erase(sign);
    }
    // A time ending in "Z" is UTC (the form toUtcString writes).
    const bool utc = !time.empty() && time.back() == 'Z';
    // The suffix is already cut off, so "10:05:03Z+00:00" from toUtcString is still recognized and
    // its suffix ignored.
    if (utc) {
        time.pop_back();
    }
    readTime(time, fields);
    const long long local = localSeconds(fields);
    if (utc) {
        value_ = clampValue(local);
        return;
    }
    // zone_ stays unset here, so the value is later shown in whatever process zone applies then.
    if (zoneText.empty()) {
        value_ = clampValue(ZoneRules::localToUtc(processZone(), local));
        return;
    }
    zone_ = ZoneRules::parse(zoneText, processZone(), local);
    value_ = clampValue(ZoneRules::localToUtc(zone_, local));
}

DateTime::DateTime(const DateFields& fields) {
    // Must come before the conversion, because getTimeZone answers with zone_ once it is set.
    if (fields.zone.set) {
        zone_ = fields.zone;
    }
    value_ = clampValue(ZoneRules::localToUtc(getTimeZone(), localSeconds(fields)));
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second,
                   const DateZone* zone) {
    DateFields fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    fields.hour = hour;
    fields.minute = minute;
    fields.second = second;
    // A null zone leaves fields.zone unset, so the fields constructor uses the process zone.
    if (zone != nullptr) {
        fields.zone = *zone;
    }
    *this = DateTime(fields);
}

DateTime::~DateTime() = default;

void DateTime::setNow() {
    value_ = clampValue(readClock());
}

void DateTime::setSeconds(int seconds) {
    value_ = seconds < 0 ? 0 : seconds;
}

DateTime& DateTime::operator+=(const TimeSpan& span) {
    // Widened before the addition, so the sum cannot overflow int before clampValue sees it.
    value_ = clampValue(static_cast<long long>(value_) + span.getSeconds());
    return *this;
}

DateTime& DateTime::operator-=(const TimeSpan& span) {
    value_ = clampValue(static_cast<long long>(value_) - span.getSeconds());
    return *this;
}

DateTime DateTime::operator+(const TimeSpan& span) const {
    DateTime result(*this);
    result += span;
    return result;
}

DateTime DateTime::operator-(const TimeSpan& span) const {
    DateTime result(*this);
    result -= span;
    return result;
}

DateFields DateTime::getFields() const {
    // Looked up once, so the offset and the zone stored in the fields agree.
    const DateZone zone = getTimeZone();
    return fieldsOf(value_ + ZoneRules::offsetAt(zone, value_), zone);
}

DateZone DateTime::getTimeZone() const {
    return zone_.set ? zone_ : processZone();
}

std::string DateTime::toString(bool compact, bool withZone) const {
    const DateZone zone = getTimeZone();
    const long long offset = ZoneRules::offsetAt(zone, value_);
    std::string text = formatFields(fieldsOf(value_ + offset, zone), compact);
    if (withZone) {
        text += ZoneRules::formatOffset(offset, compact);
    }
    return text;
}

std::string DateTime::toUtcString(bool compact, bool withZone) const {
    std::string text = formatFields(fieldsOf(value_, utcZone()), compact) + "Z";
    if (withZone) {
        text += ZoneRules::formatOffset(0, compact);
    }
    return text;
}

std::string DateTime::describeZone() const {
    return ZoneRules::describe(getTimeZone());
}

void DateTime::waitSeconds(unsigned n) {
    // The loop reads the replaceable clock, so an installed one decides when the wait ends.
    const long long until = readClock() + n;
    while (readClock() < until) {
        std::this_thread::yield();
    }
}

DateTime::Clock DateTime::setClock(Clock clock) {
    Clock previous = clockSource();
    clockSource() = std::move(clock);
    return previous;
}

void DateTime::resetProcessZone() {
    // A fresh state has ready and derived false, so the next processZone call reads the
    // environment again.
    processState() = ProcessZone();
}

} // namespace Veltra
