#pragma once

#include "shared/library/common/Exception.h"

namespace Veltra {

class JobException : public Exception {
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

    using Exception::Exception;

    std::string getMessage() const override;
    int getModule() const override;

    // Name and text of a code; null when the table has no row for it.
    static const char* codeName(int code);
    static const char* codeText(int code);
};

} // namespace Veltra
