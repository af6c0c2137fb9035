/*
 * Holds the program's logger handle in one function-local static that the methods reach through
 * the same accessor; while the handle is null, wantsDebug answers false and writeLog drops its
 * message.
 */
#include "programs/utilities/brackwen/BrackwenLog.h"

namespace Veltra {

namespace {

SmartPointer<LoggerUnit>& programLogger() {
    // Built on first use, so static initialisers elsewhere can already log.
    static SmartPointer<LoggerUnit> unit;
    return unit;
}

} // namespace

void BrackwenLog::set(const SmartPointer<LoggerUnit>& unit) {
    programLogger() = unit;
}

void BrackwenLog::release() {
    programLogger().release();
}

const SmartPointer<LoggerUnit>& BrackwenLog::get() {
    return programLogger();
}

bool BrackwenLog::wantsDebug(int level) {
    const SmartPointer<LoggerUnit>& unit = programLogger();
    return !unit.isNull() && unit->wantsDebug(level);
}

void BrackwenLog::writeLog(int severity, int number, const ParamStream& parameters) {
    const SmartPointer<LoggerUnit>& unit = programLogger();
    if (!unit.isNull()) {
        unit->log(severity, number, parameters);
    }
}

} // namespace Veltra
