#include "IPCException.h"

#include "CodeTable.h"

namespace Veltra {

namespace {

const CodeRow rows[] = {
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

constexpr CodeTable table(rows);

} // namespace

std::string IPCException::getMessage() const {
    return formatMessage("IPC", codeText(getCode()));
}

int IPCException::getModule() const {
    return 4;
}

const char* IPCException::codeName(int code) {
    return table.name(code);
}

const char* IPCException::codeText(int code) {
    return table.text(code);
}

} // namespace Veltra
