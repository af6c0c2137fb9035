#pragma once

#include <cstdint>
#include <string>

namespace VeltraCorelib {

// A standard offset from UTC plus an optional daylight-saving rule. Week days count
// 0 = Monday .. 6 = Sunday; the daylight offset is what daylight-saving time adds to
// the standard offset; week 5 of a rule is the last such week day of the month.
class TimeZone {
public:
    // One transition rule: the hour (0-23) of the given week day (0-6) of the given
    // week (1-5, 5 = last) of the given month (1-12).
    struct Rule {
        std::int8_t month = 0;
        std::int8_t week = 0;
        std::int8_t weekDay = 0;
        std::int8_t hour = 0;

        bool isValid() const;
        bool operator==(const Rule& other) const;
    };

    // How a local wall-clock time relates to the daylight-saving rule.
    enum LocalClass {
        LocalInvalidZone = 0,
        LocalDaylight = 1,
        LocalStandard = 2,
        LocalNearStart = 3, // inside the skipped hour after the start
        LocalNearEnd = 4,   // inside the repeated hour before the end
    };

    static constexpr std::int64_t maxOffset = 43200000;

    // A cleared zone (not set, offsets 0); the global zone is made ready first.
    TimeZone();
    TimeZone(const TimeZone& other) = default;
    explicit TimeZone(const std::string& ruleText);
    virtual ~TimeZone() = default;
    TimeZone& operator=(const TimeZone& other) = default;

    // Reads a rule text ("+01:00 (+01:00 3M5W6D2H-10M5W6D3H)"), an offset text
    // ("+0100", "-05:30") or a number, with or without a sign (minutes up to 1000000,
    // else milliseconds): the standard offset, with the global zone's rule.
    void parse(const std::string& text);
    void clear();
    // Sets every field at once; the zone counts as set.
    void assign(std::int64_t standardOffset, std::int64_t daylightOffset, const Rule& start,
                const Rule& end);

    bool isSet() const { return set_; }
    bool isValid() const;
    bool hasRule() const;
    std::int64_t getStandardOffset() const { return standardOffset_; }
    std::int64_t getDaylightOffset() const { return daylightOffset_; }
    const Rule& getStartRule() const { return start_; }
    const Rule& getEndRule() const { return end_; }

    // The UTC value of a rule's transition in a year (start: wall clock in standard
    // time; end: wall clock in daylight-saving time); 0 for an invalid rule or a year
    // outside DateTimeDetails::minYear .. maxYear.
    std::int64_t getTransition(bool start, std::int64_t year) const;
    bool isDaylightTime(std::int64_t utcValue) const;
    // Classifies a local time that has already had the standard offset taken off.
    LocalClass classifyLocal(std::int64_t value) const;
    // The rule text of this zone; parse() reads it back to the same zone.
    std::string describe() const;

    // "+hh:mm", "-hh:mm", "+hhmm" or "-hhmm" in milliseconds; 0 for any other text.
    static std::int64_t parseOffset(const std::string& text);

    // The process-wide zone: VELTRA_TZ when usable (ZoneSetting; read once), else the
    // C runtime's zone (read again when it is more than an hour old).
    static TimeZone getGlobal();
    // Forgets the process-wide zone so that the next use builds it again (tests).
    static void resetGlobal();
    // The zone the C runtime describes around DateTime::now(): a daylight-saving rule
    // from the changes of the offset either side of now when they make a valid one
    // that gives the offset in force now; else that offset, without a rule.
    static TimeZone fromRuntime();

    // Whether text has the form of a rule text ("+01:00 (+02:00 3M5W1D2H-10M5W1D3H)");
    // when it has, its standard and daylight offset texts.
    static bool splitRuleText(const std::string& text, std::string& standard,
                              std::string& daylight);

private:
    struct Bare {};
    explicit TimeZone(Bare);
    void parseRuleText(const std::string& text);
    void parseNumber(const std::string& text, bool useGlobal);
    void parseText(const std::string& text, bool useGlobal);
    // The two transitions of the value's year; false when no rule applies there.
    bool transitionsAround(std::int64_t value, std::int64_t& start, std::int64_t& end) const;
    static TimeZone buildGlobal();

    bool set_ = false;
    std::int64_t standardOffset_ = 0;
    std::int64_t daylightOffset_ = 0;
    Rule start_;
    Rule end_;
};

} // namespace VeltraCorelib
