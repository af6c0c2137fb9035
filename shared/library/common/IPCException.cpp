#include "IPCException.h"

namespace Veltra {

namespace {

struct Row {
    int code;
    const char* name;
    const char* text;
};

const Row rows[] = {
    {IPCException::IC_NONE, "IC_NONE", "No exception!"},
    {IPCException::IC_NO_MESSAGE_FILE, "IC_NO_MESSAGE_FILE", "Cannot find message file for IPC."},
    {IPCException::IC_CANNOT_CREATE_COMM, "IC_CANNOT_CREATE_COMM",
     "Unable to create communication channel."},
    {IPCException::IC_NOT_SENDER, "IC_NOT_SENDER", "Receiver cannot send."},
    {IPCException::IC_NOT_RECEIVER, "IC_NOT_RECEIVER", "Sender cannot receive."},
    {IPCException::IC_CANNOT_SEND, "IC_CANNOT_SEND", "Unable to send message."},
    {IPCException::IC_CANNOT_RECEIVE, "IC_CANNOT_RECEIVE", "Unable to receive messages."},
    {IPCException::IC_MEM, "IC_MEM", "Out of memory."},
};

const Row* findRow(int code) {
    for (const Row& row : rows) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::string IPCException::getMessage() const {
    return formatMessage("IPC", codeText(getCode()));
}

int IPCException::getModule() const {
    return 4;
}

const char* IPCException::codeName(int code) {
    const Row* row = findRow(code);
    return row != nullptr ? row->name : nullptr;
}

const char* IPCException::codeText(int code) {
    const Row* row = findRow(code);
    return row != nullptr ? row->text : nullptr;
}

} // namespace Veltra
