/*
 * Describes file failures as exceptions with a numeric code, so callers can tell the cases apart
 * without reading the message. FilePlain throws them with the path or a message and the source
 * position.
 */
#pragma once

#include "shared/library/common/CodedException.h"

namespace Veltra {

class FileException : public CodedException<FileException> {
public:
    // The values are written out, so a new code can be added without shifting those that family()
    // lists by number.
    enum Code {
        FL_NONE = 0,
        FL_MEM = 1,
        FL_EXISTS_NOT = 2,
        FL_EXISTS = 3,
        FL_IS_OPEN = 4,
        FL_CANNOT_OPEN = 5,
        FL_IS_CLOSED = 6,
        FL_CANNOT_CLOSE = 7,
        FL_ACCESS_COMB = 8,
        FL_CANNOT_READ = 9,
        FL_READ = 10,
        FL_CANNOT_WRITE = 11,
        FL_WRITE = 12,
        FL_FLUSH = 13,
        FL_EOF = 14,
        FL_POSITION = 15,
        FL_CANNOT_UNLOCK = 16,
        FL_CANNOT_LOCK = 17,
        FL_IS_LOCKED = 18,
        FL_CANNOT_COPY = 19,
        FL_RENAME = 20,
        FL_REMOVE = 21,
        FL_CREATE_DIR = 22,
        FL_GET_DIR = 23,
        FL_NO_DIR = 24,
        FL_SPACE = 25,
        FL_ACCESS = 26,
        FL_ERROR = 28
    };

    using CodedException::CodedException;

    // The label "File", module 60 and the table of codes (27 has no row).
    static const CodeFamily& family();
};

} // namespace Veltra
