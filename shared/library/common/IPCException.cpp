/*
 * Binds the IPC error codes to their names and message texts, and the whole set to the label "IPC"
 * and module 4. The shared exception base is handed these through family(), which returns a
 * reference to one constant that lives as long as the program.
 */
#include "IPCException.h"

namespace Veltra {

namespace {

// Each row pairs an enumerator with its own name as text, so a renamed or added code has to be
// changed here as well as in the enum.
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

constexpr CodeFamily codes{"IPC", 4, CodeTable(rows)};

} // namespace

const CodeFamily& IPCException::family() {
    return codes;
}

} // namespace Veltra
