#include "LocalTime.h"

#include <time.h>

namespace VeltraPlatform {

void LocalTime::reload() {
    tzset();
}

long LocalTime::offsetAt(long long seconds) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

} // namespace VeltraPlatform
