#pragma once

#include <string>

namespace VeltraCorelib {

// The zone a user sets in VELTRA_TZ. Usable texts, once surrounding blanks are
// trimmed: an offset of at most 14 hours with minutes below 60 ("+01:00",
// "-0530"), a number of minutes within the same limit ("-90"), or a rule text
// whose two offsets are such offsets ("+01:00 (+01:00 3M5W6D2H-10M5W6D3H)").
class ZoneSetting {
public:
    enum State {
        Unset,    // not set, or only blanks
        Usable,   // text: the value trimmed
        Unusable, // text: the value as set; the C runtime's zone applies
    };

    static State read(std::string& text);
    static bool isUsable(const std::string& trimmed);

private:
    static bool isOffset(const std::string& text);
    static bool isMinutes(const std::string& text);
    static bool isRuleText(const std::string& text);
};

} // namespace VeltraCorelib
