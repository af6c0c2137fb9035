/*
 * Keeps the logger's settings in one object for the whole process and reaches it through static
 * functions. Each getter reads the current value, so a change counts from the next call on. The
 * catalogue is held as a plain pointer and not owned: whoever sets it has to keep it alive until
 * it is replaced or reset.
 */
#include "shared/library/logger/LogSettings.h"

#include "shared/library/common/StringUtils.h"

#include <vector>

namespace Veltra {

namespace {

struct Settings {
    int severityThreshold = 0;
    int debugLevel = 5;
    LogCommons* commons = nullptr;
    int rotationScheme = LogSettings::ROTATE_NONE;
    unsigned rotationSize = LogSettings::DEFAULT_ROTATION_SIZE;
    TimeSpan rotationPeriod;
    bool initRotationPending = true;
    std::string counterPrefix;
};

// The object is built on the first call, so code that runs during static initialisation can use
// the settings too.
Settings& settings() {
    static Settings instance;
    return instance;
}

} // namespace

int LogSettings::getSeverityThreshold() {
    return settings().severityThreshold;
}

void LogSettings::setSeverityThreshold(int threshold) {
    if (threshold < IGNORED_FROM) {
        settings().severityThreshold = threshold;
    }
}

int LogSettings::getDebugLevel() {
    return settings().debugLevel;
}

void LogSettings::setDebugLevel(int level) {
    if (level < IGNORED_FROM) {
        settings().debugLevel = level;
    }
}

LogCommons* LogSettings::getLogCommons() {
    return settings().commons;
}

void LogSettings::setLogCommons(LogCommons* commons) {
    settings().commons = commons;
}

int LogSettings::getRotationScheme() {
    return settings().rotationScheme;
}

void LogSettings::setRotationScheme(int scheme) {
    settings().rotationScheme = scheme;
}

// The words are applied from left to right onto the current scheme. "time" on a scheme of 4 gives
// 6; "init,none,size" on a scheme of 0 goes through 1 and 0 to 4, since "none" clears what came
// before it.
void LogSettings::applyRotationScheme(const std::string& list) {
    std::vector<std::string> words;
    StringUtils::split(list, ',', words);
    for (std::string word : words) {
        StringUtils::trim(word);
        StringUtils::toLower(word);
        if (word == "none") {
            settings().rotationScheme = ROTATE_NONE;
        } else if (word == "init") {
            settings().rotationScheme |= ROTATE_INIT;
        } else if (word == "time") {
            settings().rotationScheme |= ROTATE_TIME;
        } else if (word == "size") {
            settings().rotationScheme |= ROTATE_SIZE;
        }
    }
}

unsigned LogSettings::getRotationSize() {
    return settings().rotationSize;
}

void LogSettings::setRotationSize(unsigned mebibytes) {
    settings().rotationSize = mebibytes;
}

// The reference is to the live setting, so a later setRotationPeriod or reset shows through it.
const TimeSpan& LogSettings::getRotationPeriod() {
    return settings().rotationPeriod;
}

void LogSettings::setRotationPeriod(const TimeSpan& period) {
    settings().rotationPeriod = period;
}

bool LogSettings::isInitRotationPending() {
    return settings().initRotationPending;
}

void LogSettings::setInitRotationPending(bool pending) {
    settings().initRotationPending = pending;
}

const std::string& LogSettings::getCounterPrefix() {
    return settings().counterPrefix;
}

void LogSettings::setCounterPrefix(const std::string& prefix) {
    settings().counterPrefix = prefix;
}

void LogSettings::reset() {
    // Assigning a fresh object restores the defaults written in Settings, so a new field there
    // needs no line here. The catalogue pointer becomes null, but the catalogue itself is not
    // deleted.
    settings() = Settings();
}

} // namespace Veltra
