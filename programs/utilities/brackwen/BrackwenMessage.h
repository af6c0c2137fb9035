/*
 * Gives names to the message numbers that callers pass to BrackwenLog::log together with a
 * severity and the parameters in order. The number stands for a catalogue text, so changing a
 * value here without the catalogue would pair calls with the wrong text.
 */
#pragma once

namespace Veltra {

// Numbers of the patcher's catalogue messages (LogMessages/brackwen.mess). Some
// numbers serve more than one severity; their texts fit each use.
struct BrackwenMessage {
    enum Number {
        RUN_STARTED = 1,
        KEY_MISSING = 2,
        CATALOGUE_FAILED = 3,
        DIRECTORY_UNUSABLE = 4,
        SOURCE_MISSING = 5,
        SOURCE_UNREADABLE = 6,
        // Same value as SOURCE_UNREADABLE, which C++ allows in an enum; a switch could not have a
        // case for each.
        FILTER_UNUSABLE = 6,
        UNKNOWN_SOURCE_TYPE = 7,
        NO_COMPONENT_FILES = 8,
        COMPONENT_UNREADABLE = 9,
        NO_TOP_OBJECT = 10,
        SAVE_FAILED = 11,
        REPLACE_FAILED = 12,
        SOURCE_INCOMPLETE = 13,
        NO_LIST_OBJECT = 14,
        DOCUMENT_NOT_LOADED = 15,
        NO_STATUS_COMMAND = 16,
        NO_BIN_DIRECTORY = 17,
        NO_COLLECTION = 18,
        NO_COLLECTOR_PROGRAM = 19,
        COLLECTOR_NOT_STARTED = 20,
        COLLECTOR_STOPPED = 21,
        COLLECTOR_NOT_STOPPED = 22,
        NO_COLLECTOR_ENDED = 23,
        SOURCE_NOT_DELETED = 24,
        NO_COLLECTORS = 25,
        SOURCE_TIME_UNKNOWN = 26,
        VALUE_UNREADABLE = 27,
        UNKNOWN_NAME_CASE = 28,
        WRENFOLD_NOT_STARTED = 29,
        NO_WRENFOLD = 30,
        STILL_NO_SOURCES = 31,
        EXPIRY_UNREADABLE = 32,
        NAME_GENERATED_ALREADY = 33,
        COLLECTOR_STOPPED_ON_REQUEST = 34,
        COLLECTOR_EXITED = 35,
        COLLECTOR_SIGNALLED = 36,
        STATUS_COMMAND_UNTRUSTED = 37,
        COMPONENT_KEPT_FOR_PARTNER = 38,
        SOURCE_DIRECTORY_UNLISTABLE = 39,
        // The values jump from 39 to 45 here, so the number has to be written out: an implicit one
        // would be 40.
        RUN_DIRECTORY_REFUSED = 45,
        LICENSE_FILE_REFUSED = 48,
        RUNNER_UNTRUSTED = 49
    };
};

} // namespace Veltra
