#pragma once

#include "shared/library/common/ConfReader.h"
#include "shared/library/common/SmartPointer.h"
#include "shared/library/logger/LogMessenger.h"
#include "shared/library/logger/LoggerCentre.h"
#include "shared/library/logger/LoggerUnit.h"

#include <string>

namespace Veltra {

// The program's logging record: filled by the program and Logging::startup,
// read by LoggerCentre::configure. The handles are released in reverse order.
struct ApplicationContext {
    // Empty: taken from the system value "StartupLogDir".
    std::string logDirectory;
    std::string logFileName;
    // Program table id (first number of log lines, persistent-value prefix).
    int programId = 0;
    // Module table id of the program's own LoggerUnit.
    int moduleId = 0;

    SmartPointer<LoggerCentre> loggerCentre;
    SmartPointer<LogMessenger> logMessenger;
    SmartPointer<LoggerUnit> loggerUnit;
    SmartPointer<ConfReader> confReader;
};

} // namespace Veltra
