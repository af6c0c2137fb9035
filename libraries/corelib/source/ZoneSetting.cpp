/*
 * Decides whether the text in VELTRA_TZ can be used as a zone. read fetches and trims the
 * variable, then isUsable accepts it if one of three form checks does. The code only judges the
 * text and hands it back; it does not compute an offset.
 */
#include "ZoneSetting.h"

#include "libraries/corelib/source/FileTools.h"
#include "libraries/corelib/source/StringTools.h"
#include "libraries/corelib/source/TimeZone.h"

namespace VeltraCorelib {

namespace {

const char* const VARIABLE = "VELTRA_TZ";
const int MAX_MINUTES = 14 * 60;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The range check comes first, so a short text gives false instead of a read past its end. A count
// of 0 gives true.
bool allDigits(const std::string& text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) {
        return false;
    }
    for (std::size_t at = from; at < from + count; ++at) {
        if (!isDigit(text[at])) {
            return false;
        }
    }
    return true;
}

int twoDigits(const std::string& text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

} // namespace

// text is written only for Usable and Unusable; with Unset it keeps its old content.
ZoneSetting::State ZoneSetting::read(std::string& text) {
    std::string value;
    if (!FileTools::getEnv(VARIABLE, value)) {
        return Unset;
    }
    std::string trimmed = value;
    StringTools::trim(trimmed);
    if (trimmed.empty()) {
        return Unset;
    }
    if (!isUsable(trimmed)) {
        text = value;
        return Unusable;
    }
    text = trimmed;
    return Usable;
}

bool ZoneSetting::isUsable(const std::string& trimmed) {
    return isOffset(trimmed) || isMinutes(trimmed) || isRuleText(trimmed);
}

// "+hh:mm" or "+hhmm" (or with '-').
bool ZoneSetting::isOffset(const std::string& text) {
    if (text.empty() || (text[0] != '+' && text[0] != '-')) {
        return false;
    }
    // The colon moves the minutes by one place: they start at 4 in "+05:30" and at 3 in "+0530".
    const bool colon = text.size() == 6 && text[3] == ':';
    if (!(colon || text.size() == 5) || !allDigits(text, 1, 2) ||
        !allDigits(text, colon ? 4 : 3, 2)) {
        return false;
    }
    const int minutes = twoDigits(text, colon ? 4 : 3);
    // "+14:00" is 840 minutes and passes; "+14:01" and "+05:75" do not.
    return minutes < 60 && twoDigits(text, 1) * 60 + minutes <= MAX_MINUTES;
}

bool ZoneSetting::isMinutes(const std::string& text) {
    const std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // A sign alone is refused here, because allDigits would accept zero digits. At most three
    // digits also keeps stoi within range.
    if (text.size() == digits || text.size() - digits > 3 ||
        !allDigits(text, digits, text.size() - digits)) {
        return false;
    }
    return std::stoi(text.substr(digits)) <= MAX_MINUTES;
}

bool ZoneSetting::isRuleText(const std::string& text) {
    std::string standard;
    std::string daylight;
    return TimeZone::splitRuleText(text, standard, daylight) && isOffset(standard) &&
           isOffset(daylight);
}

} // namespace VeltraCorelib
