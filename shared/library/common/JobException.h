#pragma once

#include "shared/library/common/CodedException.h"

namespace Veltra {

class JobException : public CodedException<JobException> {
public:
    enum Code {
        JB_NONE = 0,
        JB_NEVER_STARTED = 1,
        JB_UNABLE_TO_START = 2,
        JB_UNABLE_TO_TERMINATE = 3,
        JB_STILL_RUNNING = 4,
        JB_UNKNOWN_ERROR = 5,
        JB_MEM = 6,
        JB_PROCESS = 7,
        JB_THREAD = 8
    };

    using CodedException::CodedException;

    // The label "Job", module 61 and the table of codes.
    static const CodeFamily& family();
};

} // namespace Veltra
