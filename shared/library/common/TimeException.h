#pragma once

#include "shared/library/common/Exception.h"

namespace Veltra {

class TimeException : public Exception {
public:
    enum Code {
        TM_NONE = 0,
        TM_DAYS = 1,
        TM_HOURS = 2,
        TM_MINUTES = 3,
        TM_SECONDS = 4,
        TM_YEAR = 5,
        TM_MONTH = 6,
        TM_DAY = 7,
        TM_DATETIME = 8,
        TM_ANCIENT = 9,
        TM_INPUT = 10
    };

    using Exception::Exception;

    std::string getMessage() const override;
    int getModule() const override;

    // Name and text of a code; null when the table has no row for it.
    static const char* codeName(int code);
    static const char* codeText(int code);
};

} // namespace Veltra
