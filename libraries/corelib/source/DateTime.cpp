/*
 * Builds points in time as millisecond values with a zone attached, and supplies the current time.
 * Text and calendar fields pass through a DateTimeDetails, whose getValue corrects ranges and
 * converts local time to UTC; only the value and the zone are kept. now() asks the installed
 * source, or the system clock when none is set, and that source is one atomic shared by the whole
 * process.
 */
#include "DateTime.h"

#include "libraries/corelib/source/DateTimeDetails.h"

#include <atomic>
#include <chrono>
#include <map>

namespace VeltraCorelib {

namespace {

constexpr std::int64_t unixEpochValue = DateTimeDetails::unixEpochDay * DateTimeDetails::msPerDay;

std::atomic<DateTime::NowSource>& nowSource() {
    static std::atomic<DateTime::NowSource> source{nullptr};
    return source;
}

std::int64_t systemNow() {
    // Flooring also rounds clock times before 1970 down, where a cast would round them towards
    // zero.
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::floor<std::chrono::milliseconds>(sinceEpoch).count() + unixEpochValue;
}

// Lower-case month abbreviations; the accented French names are Latin-1.
const std::map<std::string, int>& monthNames() {
    // The c of "d\xE9\x63" is written as an escape because a plain c after \xE9 would be read as a
    // further hex digit.
    static const std::map<std::string, int> names = {
        {"jan", 1},  {"feb", 2},     {"mar", 3},  {"apr", 4},        {"may", 5},  {"jun", 6},
        {"jul", 7},  {"aug", 8},     {"sep", 9},  {"oct", 10},       {"nov", 11}, {"dec", 12},
        {"janv", 1}, {"f\xE9vr", 2}, {"mars", 3}, {"avri", 4},       {"mai", 5},  {"juin", 6},
        {"juil", 7}, {"ao\xFBt", 8}, {"sept", 9}, {"d\xE9\x63", 12}, {"gen", 1},  {"mag", 5},
        {"giu", 6},  {"lug", 7},     {"ago", 8},  {"set", 9},        {"ott", 10}, {"dic", 12},
    };
    return names;
}

} // namespace

DateTime::DateTime() : zone_(TimeZone::getGlobal()) {}

DateTime::DateTime(std::int64_t value) : value_(value), zone_(TimeZone::getGlobal()) {}

DateTime::DateTime(std::int64_t value, const TimeZone& zone) : value_(value) {
    if (zone.isValid()) {
        zone_ = zone;
    }
}

DateTime::DateTime(const std::string& text) {
    DateTimeDetails details(text);
    value_ = details.getValue();
    if (details.getZone().isValid()) {
        zone_ = details.getZone();
    }
}

DateTime::DateTime(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                   std::int64_t minute, std::int64_t second, std::int64_t millisecond)
    : zone_(TimeZone::getGlobal()) {
    DateTimeDetails details;
    details.setFields(year, month, day, hour, minute, second, millisecond);
    // Keeps getValue from treating the fields as local time and subtracting zone offsets.
    details.setLocal(false);
    value_ = details.getValue();
}

std::int64_t DateTime::now() {
    // One load serves both the test and the call, so a concurrent setNowSource(nullptr) cannot
    // slip between them.
    NowSource source = nowSource().load();
    return source != nullptr ? source() : systemNow();
}

void DateTime::setNowSource(NowSource source) {
    nowSource().store(source);
}

int DateTime::monthFromName(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        // Only ASCII letters are lowered, so a name with a capital accented letter is not found
        // and gives 0.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    auto found = monthNames().find(lower);
    return found == monthNames().end() ? 0 : found->second;
}

} // namespace VeltraCorelib
