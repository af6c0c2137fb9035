// A logger for fuzz targets that builds every record and debug line and writes
// them nowhere: the texts of the messages are fuzzed too.
#pragma once

#include "shared/library/logger/LogMessenger.h"
#include "shared/library/logger/LoggerCentre.h"
#include "shared/library/logger/LoggerUnit.h"

namespace FuzzLogging {

inline Veltra::SmartPointer<Veltra::LoggerUnit> verboseLogger(int program, int module) {
    Veltra::LoggerUnit::setDebugLevel(5);
    Veltra::SmartPointer<Veltra::LogMessenger> messenger(
        new Veltra::LogMessenger(Veltra::SmartPointer<Veltra::LoggerAgent>()));
    Veltra::SmartPointer<Veltra::LoggerCentre> centre(new Veltra::LoggerCentre(program, messenger));
    return Veltra::SmartPointer<Veltra::LoggerUnit>(new Veltra::LoggerUnit(centre, module));
}

} // namespace FuzzLogging
