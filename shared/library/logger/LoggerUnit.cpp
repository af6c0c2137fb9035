/*
 * Filters one module's messages and turns those that pass into records for the centre. The
 * numbered shortcuts go through log(), and the debug overloads test wantsDebug() themselves; both
 * paths meet in the private dispatch(). The two scales run in opposite directions: a severity must
 * reach the threshold, while a debug level must not exceed the limit. Both limits live in
 * LogSettings, so a change made through one unit applies to every unit in the process.
 */
#include "shared/library/logger/LoggerUnit.h"

#include "libraries/platform/source/ThreadIdentity.h"
#include "shared/library/logger/LogCommons.h"
#include "shared/library/logger/LogRecord.h"
#include "shared/library/logger/LogSettings.h"
#include "shared/library/logger/LoggerCentre.h"
#include "shared/library/logger/Logging.h"

namespace Veltra {

LoggerUnit::LoggerUnit(const SmartPointer<LoggerCentre>& centre, int module)
    : module_(module), centre_(centre) {
    // debug() repeats this test; asking first saves building the text when level 1 is off.
    if (wantsDebug(1)) {
        debug(1, "LoggerUnit: Created logger for the " + Logging::moduleName(module_) + " module.");
    }
}

LoggerUnit::~LoggerUnit() {
    // Members are destroyed after the destructor body, so centre_ can still take this last line.
    try {
        if (wantsDebug(1)) {
            debug(1, "LoggerUnit: Destroyed logger for the " + Logging::moduleName(module_) +
                         " module.");
        }
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

bool LoggerUnit::log(int severity, int number, const ParamStream& params) {
    if (severity < LogSettings::getSeverityThreshold()) {
        return true;
    }
    // The parameter text travels unformatted beside the number; only the debug overload with a
    // format fills in placeholders here.
    return dispatch(LogRecord::KIND_LOG, severity, number, params.getText());
}

bool LoggerUnit::notice(int number) {
    return log(SEVERITY_NOTICE, number, ParamStream());
}

bool LoggerUnit::warning(int number) {
    return log(SEVERITY_WARNING, number, ParamStream());
}

bool LoggerUnit::warning(int number, const ParamStream& params) {
    return log(SEVERITY_WARNING, number, params);
}

bool LoggerUnit::error(int number) {
    return log(SEVERITY_ERROR, number, ParamStream());
}

bool LoggerUnit::error(int number, const ParamStream& params) {
    return log(SEVERITY_ERROR, number, params);
}

bool LoggerUnit::fatal(int number) {
    return log(SEVERITY_FATAL, number, ParamStream());
}

bool LoggerUnit::fatal(int number, const ParamStream& params) {
    return log(SEVERITY_FATAL, number, params);
}

bool LoggerUnit::debug(int level, const std::string& text) {
    if (!wantsDebug(level)) {
        return true;
    }
    return dispatch(LogRecord::KIND_DEBUG, level, LogRecord::NO_NUMBER, text);
}

bool LoggerUnit::debug(int level, const char* text) {
    if (!wantsDebug(level)) {
        return true;
    }
    // A null pointer becomes an empty text, since constructing std::string from null is undefined.
    return dispatch(LogRecord::KIND_DEBUG, level, LogRecord::NO_NUMBER,
                    text == nullptr ? std::string() : std::string(text));
}

bool LoggerUnit::debug(int level, const char* format, const ParamStream& params) {
    if (!wantsDebug(level)) {
        return true;
    }
    // formatMessage() edits its argument in place, hence the local copy, made only after the level
    // has passed.
    std::string text = format == nullptr ? std::string() : std::string(format);
    LogCommons::formatMessage(text, params.getText());
    return dispatch(LogRecord::KIND_DEBUG, level, LogRecord::NO_NUMBER, text);
}

// With the debug level at 2, levels 2 and below pass and 3 is dropped; at 0, a level 0 line is
// still written.
bool LoggerUnit::wantsDebug(int level) const {
    return level <= LogSettings::getDebugLevel();
}

void LoggerUnit::setDebugLevel(int level) {
    LogSettings::setDebugLevel(level);
}

int LoggerUnit::getDebugLevel() {
    return LogSettings::getDebugLevel();
}

void LoggerUnit::setSeverityThreshold(int threshold) {
    LogSettings::setSeverityThreshold(threshold);
}

int LoggerUnit::getSeverityThreshold() {
    return LogSettings::getSeverityThreshold();
}

// The level field holds a severity for KIND_LOG and a debug level for KIND_DEBUG, so it can only
// be read together with kind. The program id is left for the centre to stamp. The thread id is
// taken here because this code still runs on the caller's thread.
bool LoggerUnit::dispatch(int kind, int level, long number, const std::string& text) {
    if (centre_.isNull()) {
        return false;
    }
    try {
        LogRecord record;
        record.kind = kind;
        record.moduleId = module_;
        record.level = level;
        record.number = number;
        record.text = text;
        record.threadId = VeltraPlatform::ThreadIdentity::current();
        return centre_->dispatch(record);
    } catch (...) {
        // Logging never takes its caller down.
        return false;
    }
}

} // namespace Veltra
