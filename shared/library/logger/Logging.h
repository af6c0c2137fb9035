#pragma once

#include <string>

namespace Veltra {

struct ApplicationContext;

// Start-up of the logging chain and the module and program tables.
class Logging {
public:
    // Module id of an unknown module name.
    static constexpr int UNKNOWN_MODULE = 64;
    // Program id of an unknown program name.
    static constexpr int UNKNOWN_PROGRAM = 0;

    // Builds messenger, centre and the program's unit from the start-up
    // settings ("StartupLogDir", "StartupDebugLevel", "LogFileRotationScheme")
    // and stores them in the context; when the context already has a centre,
    // runs LoggerCentre::configure instead. False when the chain could not be built.
    static bool startup(ApplicationContext& context);

    // Display name of a module id; "<<Unknown>>" for an unknown id.
    static std::string moduleName(int module);
    // Module id of a name (any case); UNKNOWN_MODULE when unknown.
    static int moduleId(const std::string& name);
    // Display name of a program id; empty for an unknown id.
    static std::string programName(int program);
    // Program id of a name (any case); UNKNOWN_PROGRAM when unknown.
    static int moduleIdForConfig(const std::string& name);
};

} // namespace Veltra
