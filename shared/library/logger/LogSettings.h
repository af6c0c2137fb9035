#pragma once

#include "shared/library/common/TimeSpan.h"

#include <string>

namespace Veltra {

class LogCommons;

// The process-wide logger settings shared by every unit, centre and file
// agent. Plain values, set at start-up and configuration; reset() puts them
// back as at process start (a seam for tests).
class LogSettings {
public:
    static constexpr int ROTATE_NONE = 0;
    static constexpr int ROTATE_INIT = 1;
    static constexpr int ROTATE_TIME = 2;
    static constexpr int ROTATE_SIZE = 4;

    // Thresholds and levels from 6 on are ignored.
    static constexpr int IGNORED_FROM = 6;
    // The threshold that lets nothing through ("NONE", "NOTHING").
    static constexpr int THRESHOLD_NOTHING = 5;
    // MiB; also the size when the configuration gives none.
    static constexpr unsigned DEFAULT_ROTATION_SIZE = 10;

    static int getSeverityThreshold();
    static void setSeverityThreshold(int threshold);
    static int getDebugLevel();
    static void setDebugLevel(int level);

    static LogCommons* getLogCommons();
    static void setLogCommons(LogCommons* commons);

    static int getRotationScheme();
    static void setRotationScheme(int scheme);
    // Applies a comma list of "none", "init", "time" and "size" to the scheme;
    // other words are ignored.
    static void applyRotationScheme(const std::string& list);
    static unsigned getRotationSize();
    static void setRotationSize(unsigned mebibytes);
    static const TimeSpan& getRotationPeriod();
    static void setRotationPeriod(const TimeSpan& period);
    static bool isInitRotationPending();
    static void setInitRotationPending(bool pending);

    // Prefix of the persistent values "<prefix>LogCounter" and "<prefix>LogOpened".
    static const std::string& getCounterPrefix();
    static void setCounterPrefix(const std::string& prefix);

    static void reset();
};

} // namespace Veltra
