#pragma once

#include "shared/library/common/CodedException.h"

namespace Veltra {

class IPCException : public CodedException<IPCException> {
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

    using CodedException::CodedException;

    // The label "IPC", module 4 and the table of codes.
    static const CodeFamily& family();
};

} // namespace Veltra
