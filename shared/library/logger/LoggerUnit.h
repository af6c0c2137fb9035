#pragma once

#include "shared/library/common/LogSink.h"
#include "shared/library/common/ParamStream.h"
#include "shared/library/common/SmartPointer.h"

#include <string>

namespace Veltra {

class LoggerCentre;

// The logger of one module: numbered catalogue messages by severity, and debug
// lines by level, handed to the program's centre.
class LoggerUnit : public LogSink {
public:
    LoggerUnit(const SmartPointer<LoggerCentre>& centre, int module);
    ~LoggerUnit() override;

    // Written when severity is at least the threshold (true when filtered out);
    // false when the unit has no centre or the record was not written.
    bool log(int severity, int number, const ParamStream& params) override;
    bool notice(int number);
    bool warning(int number);
    bool warning(int number, const ParamStream& params);
    bool error(int number);
    bool error(int number, const ParamStream& params);
    bool fatal(int number);
    bool fatal(int number, const ParamStream& params);

    // Written when level is at most the debug level (true when filtered out).
    bool debug(int level, const std::string& text) override;
    bool debug(int level, const char* text);
    // The format's '%' placeholders are filled with params first.
    bool debug(int level, const char* format, const ParamStream& params);
    bool wantsDebug(int level) const override;

    static ParamStream makeParams() { return ParamStream(); }

    // Values from 6 on are ignored.
    static void setDebugLevel(int level);
    static int getDebugLevel();
    static void setSeverityThreshold(int threshold);
    static int getSeverityThreshold();

    int getModule() const { return module_; }

private:
    bool dispatch(int kind, int level, long number, const std::string& text);

    int module_;
    SmartPointer<LoggerCentre> centre_;
};

} // namespace Veltra
