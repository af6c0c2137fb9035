#pragma once

#include "shared/library/common/DebugLine.h"
#include "shared/library/common/LogSink.h"
#include "shared/library/common/ParamStream.h"
#include "shared/library/common/SmartPointer.h"
#include "shared/library/logger/LoggerUnit.h"

#include <string>

namespace Veltra {

// The patcher's program-wide logger handle (module "brackwen"), shared by the
// application object and the component XML helpers. Without a unit nothing is
// logged.
class BrackwenLog {
public:
    static void set(const SmartPointer<LoggerUnit>& unit);
    static void release();
    static const SmartPointer<LoggerUnit>& get();

    static bool wantsDebug(int level);
    // A numbered message with its parameters, in order.
    template <class... Items> static void log(int severity, int number, const Items&... items) {
        ParamStream parameters;
        (void)(parameters << ... << items);
        writeLog(severity, number, parameters);
    }

    // A debug line of the parts (texts and numbers), built only when it is wanted.
    template <class... Parts> static void debug(int level, const Parts&... parts) {
        DebugLine::write(get().get(), level, parts...);
    }

private:
    static void writeLog(int severity, int number, const ParamStream& parameters);
};

} // namespace Veltra
