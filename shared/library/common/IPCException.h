#pragma once

#include "shared/library/common/Exception.h"

namespace Veltra {

class IPCException : public Exception {
public:
    enum Code {
        IC_NONE = 0,
        IC_NO_MESSAGE_FILE = 1,
        IC_CANNOT_CREATE_COMM = 2,
        IC_NOT_SENDER = 3,
        IC_NOT_RECEIVER = 4,
        IC_CANNOT_SEND = 5,
        IC_CANNOT_RECEIVE = 6,
        IC_MEM = 7
    };

    using Exception::Exception;

    std::string getMessage() const override;
    int getModule() const override;

    // Name and text of a code; null when the table has no row for it.
    static const char* codeName(int code);
    static const char* codeText(int code);
};

} // namespace Veltra
