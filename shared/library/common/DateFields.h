#pragma once

#include "shared/library/common/DateZone.h"

namespace Veltra {

// Broken-down form of a DateTime, read in `zone`.
struct DateFields {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    DateZone zone;
};

} // namespace Veltra
