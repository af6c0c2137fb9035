/*
 * Builds the logging chain for a program and translates between ids and names of modules and
 * programs. The first startup() reads the start-up settings, then links messenger, centre and unit
 * in that order, each holding on to the one before; later calls reconfigure the existing chain.
 * The lookups are linear scans of two constant tables in which the first matching row wins.
 */
#include "shared/library/logger/Logging.h"

#include "shared/library/common/FileUtils.h"
#include "shared/library/common/StringUtils.h"
#include "shared/library/common/SystemInfo.h"
#include "shared/library/logger/ApplicationContext.h"
#include "shared/library/logger/LogMessengerIPC.h"
#include "shared/library/logger/LogSettings.h"

#include <iostream>

namespace Veltra {

namespace {

// The name column must be lower case, because idByName() lowers only its input. An id may have
// several rows as aliases: "logger" and "log" both give 2, and the first of them supplies the
// display name.
struct TableRow {
    int id;
    const char* name;
    const char* display;
};

// The suite's modules known to these programs (ids 0 to 57).
const TableRow MODULES[] = {
    {0, "core", "Core"},
    {1, "configuration", "Configuration"},
    {2, "logger", "Logger"},
    {2, "log", "Logger"},
    {3, "protocol", "Protocol"},
    {4, "time", "Time"},
    {5, "cron", "Cron"},
    {6, "ipc", "IPC"},
    {10, "wrenfold", "Wrenfold"},
    {12, "tolvane", "Tolvane"},
    {20, "penhalcollector", "PenhalCollector"},
    {26, "skerrow", "Skerrow"},
    {56, "brackwen", "brackwen"},
};

// The suite's programs known to these programs (ids 1 to 49).
const TableRow PROGRAMS[] = {
    {1, "core", "Core"},
    {22, "skerrow", "Skerrow"},
    {47, "brackwen", "brackwen"},
};

template <std::size_t N> const TableRow* rowById(const TableRow (&table)[N], int id) {
    for (const TableRow& row : table) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// For example, "LOG" is lowered to "log" and gives module 2; a name without a row gives the
// caller's unknown value.
template <std::size_t N>
int idByName(const TableRow (&table)[N], const std::string& name, int unknown) {
    const std::string lower = StringUtils::lowerCopy(name);
    for (const TableRow& row : table) {
        if (lower == row.name) {
            return row.id;
        }
    }
    return unknown;
}

// A directory already in the context wins over "StartupLogDir". The trailing separator is needed
// because startup() appends the file name directly.
std::string startupDirectory(const std::string& configured) {
    std::string directory = configured;
    if (directory.empty() && SystemInfo::getSystemValue("StartupLogDir", directory) != 0) {
        // No logger exists yet at this point, so the failure goes to standard output.
        std::cout << "ERROR!!!" << std::endl;
        directory.clear();
    }
    // Linux paths are case-sensitive: the directory is kept as configured.
    return FileUtils::ensureTrailingSeparator(FileUtils::normalizePath(directory));
}

// A failed read sets the debug level to 0 but leaves the rotation scheme as it was.
void readStartupSettings() {
    long level = 0;
    if (SystemInfo::getSystemValue("StartupDebugLevel", level) != 0) {
        level = 0;
    }
    LogSettings::setDebugLevel(static_cast<int>(level));
    std::string scheme;
    if (SystemInfo::getSystemValue("LogFileRotationScheme", scheme) == 0) {
        LogSettings::applyRotationScheme(scheme);
    }
}

} // namespace

bool Logging::startup(ApplicationContext& context) {
    if (!context.loggerCentre.isNull()) {
        return LoggerCentre::configure(context);
    }
    try {
        // Program 22 gives the prefix "Skerrow", an unlisted id an empty one; LoggerAgentFile
        // builds its stored counter and opening-time keys from the prefix.
        LogSettings::setCounterPrefix(programName(context.programId));
        context.logDirectory = startupDirectory(context.logDirectory);
        // Must precede the unit, whose constructor already checks the debug level and may log a
        // line.
        readStartupSettings();
        SmartPointer<LogMessenger> messenger(new LogMessengerIPC());
        messenger->setFileName(context.logDirectory + context.logFileName);
        SmartPointer<LoggerCentre> centre(new LoggerCentre(context.programId, messenger));
        SmartPointer<LoggerUnit> unit(new LoggerUnit(centre, context.moduleId));
        // The context receives the pointers only once all three objects exist; an exception before
        // this leaves loggerCentre null, so the next startup() builds again instead of
        // configuring.
        context.logMessenger = messenger;
        context.loggerCentre = centre;
        context.loggerUnit = unit;
    } catch (...) {
        return false;
    }
    return true;
}

std::string Logging::moduleName(int module) {
    const TableRow* row = rowById(MODULES, module);
    return row == nullptr ? "<<Unknown>>" : row->display;
}

int Logging::moduleId(const std::string& name) {
    return idByName(MODULES, name, UNKNOWN_MODULE);
}

std::string Logging::programName(int program) {
    const TableRow* row = rowById(PROGRAMS, program);
    return row == nullptr ? std::string() : row->display;
}

// Searches the program table, not the module table: "skerrow" gives 22 here but 26 from
// moduleId().
int Logging::moduleIdForConfig(const std::string& name) {
    return idByName(PROGRAMS, name, UNKNOWN_PROGRAM);
}

} // namespace Veltra
