#pragma once

#include "shared/library/common/ParamStream.h"

#include <string>

namespace Veltra {

// What a common-library class needs of a per-module logger. The logger library
// sits above this one; its LoggerUnit implements this interface, so classes
// here can log without linking upward.
class LogSink {
public:
    static constexpr int SEVERITY_NOTICE = 0;
    static constexpr int SEVERITY_WARNING = 1;
    static constexpr int SEVERITY_ERROR = 2;
    static constexpr int SEVERITY_FATAL = 3;
    static constexpr int SEVERITY_CRITICAL = 4;

    LogSink() = default;
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;
    virtual ~LogSink();

    // A numbered catalogue message of the sink's module; true when written or
    // filtered out by the severity threshold.
    virtual bool log(int severity, int number, const ParamStream& params) = 0;
    // A debug line; true when written or filtered out by the debug level.
    virtual bool debug(int level, const std::string& text) = 0;
    // True when a debug line of this level would be written: callers test it
    // before building an expensive text.
    virtual bool wantsDebug(int level) const = 0;
};

} // namespace Veltra
