#pragma once

#include "shared/library/common/CodedException.h"

namespace Veltra {

class TimeException : public CodedException<TimeException> {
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

    using CodedException::CodedException;

    // The label "Time", module 4 and the table of codes.
    static const CodeFamily& family();
};

} // namespace Veltra
