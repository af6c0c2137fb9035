/*
 * Builds time spans from separate parts or from text and keeps them as a signed 32-bit count of
 * seconds. The sums are formed in 64 bits and pass through checkedSeconds() before they are
 * narrowed. Text takes two steps: parse() yields Parts, and the constructor for Parts applies the
 * sign.
 */
#include "TimeSpan.h"

#include "TimeException.h"

#include <climits>

namespace Veltra {

namespace {

const long long SECONDS_PER_DAY = 86400;

// One day, 2 hours, 3 minutes and 4 seconds give ((24 + 2) * 60 + 3) * 60 + 4 = 93784. The long
// long parameters keep int arguments from overflowing.
long long total(long long days, long long hours, long long minutes, long long seconds) {
    return ((days * 24 + hours) * 60 + minutes) * 60 + seconds;
}

// A span must fit the 32-bit value; anything larger is reported as too many days.
int checkedSeconds(long long seconds) {
    if (seconds < INT_MIN || seconds > INT_MAX) {
        throw TimeException(TimeException::TM_DAYS, std::string(), __FILE__, __LINE__);
    }
    return static_cast<int>(seconds);
}

// Far beyond any span: keeps the sum of the parts from overflowing.
const long long DIGITS_LIMIT = 1000000000000LL;

// The run of decimal digits just before position `end`, saturated at DIGITS_LIMIT.
long long digitsBefore(const std::string& text, std::size_t end) {
    // Without a digit before the position, begin equals end and the result is 0.
    std::size_t begin = end;
    while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') {
        --begin;
    }
    long long value = 0;
    for (std::size_t i = begin; i < end && value < DIGITS_LIMIT; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value < DIGITS_LIMIT ? value : DIGITS_LIMIT;
}

// Parts are found by their letter, not by position, so their order is free and a missing one
// counts as 0.
long long partFor(const std::string& text, char letter) {
    const std::size_t pos = text.find(letter);
    return pos == std::string::npos ? 0 : digitsBefore(text, pos);
}

// The sign covers the whole sum: "P-1D2H" is minus 26 hours, or -93600 seconds.
long long partsTotal(const TimeSpan::Parts& parts) {
    const long long seconds = total(parts.days, parts.hours, parts.minutes, parts.seconds);
    return parts.negative ? -seconds : seconds;
}

} // namespace

TimeSpan::TimeSpan(int seconds) : TimeBase(seconds) {}

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds)
    : TimeBase(checkedSeconds(total(days, hours, minutes, seconds))) {}

TimeSpan::TimeSpan(const Parts& parts) : TimeBase(checkedSeconds(partsTotal(parts))) {}

// Unlike the constructor, this refuses parts outside their usual range, such as 90 minutes. The
// old value stays if a check throws.
void TimeSpan::set(int days, int hours, int minutes, int seconds) {
    const long long limit = INT_MAX / SECONDS_PER_DAY;
    if (days < -limit || days > limit) {
        throw TimeException(TimeException::TM_DAYS, std::string(), __FILE__, __LINE__);
    }
    // As unsigned, a negative number becomes very large, so one comparison rejects both ends of
    // the range.
    if (static_cast<unsigned>(hours) > 23) {
        throw TimeException(TimeException::TM_HOURS, std::string(), __FILE__, __LINE__);
    }
    if (static_cast<unsigned>(minutes) > 59) {
        throw TimeException(TimeException::TM_MINUTES, std::string(), __FILE__, __LINE__);
    }
    if (static_cast<unsigned>(seconds) > 59) {
        throw TimeException(TimeException::TM_SECONDS, std::string(), __FILE__, __LINE__);
    }
    // The sum still needs its check: 24855 days leave room for just 3:14:07 more.
    value_ = checkedSeconds(total(days, hours, minutes, seconds));
}

TimeSpan::Parts TimeSpan::parse(const std::string& text) {
    Parts parts;
    if (text.empty()) {
        return parts;
    }
    if (text[0] != 'P') {
        throw TimeException(TimeException::TM_INPUT, "Expected 'P' in beginning of time span.",
                            __FILE__, __LINE__);
    }
    // The minus counts only directly after the "P".
    parts.negative = text.size() > 1 && text[1] == '-';
    const long long days = partFor(text, 'D');
    const long long hours = partFor(text, 'H');
    const long long minutes = partFor(text, 'M');
    const long long seconds = partFor(text, 'S');
    // Each part fits in 32 bits once the whole span does.
    checkedSeconds(total(days, hours, minutes, seconds));
    parts.days = static_cast<int>(days);
    parts.hours = static_cast<int>(hours);
    parts.minutes = static_cast<int>(minutes);
    parts.seconds = static_cast<int>(seconds);
    return parts;
}

} // namespace Veltra
