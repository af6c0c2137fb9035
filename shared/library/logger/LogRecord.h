#pragma once

#include "shared/library/common/DateTime.h"

#include <string>

namespace Veltra {

// One log call. Its text form, handed from the centre to the messenger and
// mailed to the core service, joins the fields with FS (0x1C):
//     "Veltra" FS kind FS program FS module FS time FS level FS text FS thread FS
// and, for LOG records, the message number FS.
struct LogRecord {
    static constexpr int KIND_DEBUG = 0;
    static constexpr int KIND_LOG = 1;
    static constexpr long NO_NUMBER = 99999;
    static constexpr char FIELD_SEPARATOR = '\x1C';

    int kind = KIND_DEBUG;
    int programId = 0;
    int moduleId = 0;
    DateTime time;
    // Severity of a LOG record, level of a DEBUG record.
    int level = 0;
    long number = NO_NUMBER;
    // LOG: the packed parameters; DEBUG: the finished text.
    std::string text;
    unsigned long threadId = 0;

    std::string toText() const;
    // False (record unchanged) unless the text starts with "Veltra" and a kind.
    static bool fromText(const std::string& text, LogRecord& record);
    // Tells a DEBUG record by its kind field, without parsing the rest.
    static bool isDebugText(const std::string& text);
};

} // namespace Veltra
