/*
 * Carries texts between processes over a socket addressed by the slot name. A receiver binds its
 * name in the constructor and drains the queue on request; any other mode connects on the first
 * send and keeps the socket for later ones. Each write happens under one named lock shared by all
 * slots, and every failure leaves as an IPCException.
 */
#include "MailSlot.h"

#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/IPCException.h"

#include <new>

namespace Veltra {

namespace {

constexpr const char* kWriterLockName = "Veltra_MailSlot";
// A writer holds the lock for one datagram; the bound keeps a stuck holder from
// stalling every sender.
constexpr unsigned kLockAttempts = 100;
constexpr unsigned kLockWaitMs = 2;

} // namespace

MailSlot::MailSlot(int mode, const std::string& name)
    : IPC(mode), name_(name), writers_(kWriterLockName) {
    // Only a receiver needs the name from the start; a sender can be built before its receiver
    // exists.
    if (mode_ != RECEIVER) {
        return;
    }
    const int error = socket_.bindReceiver(name_);
    if (error != 0) {
        throw IPCException(IPCException::IC_CANNOT_CREATE_COMM, std::to_string(error), __FILE__,
                           __LINE__);
    }
}

MailSlot::~MailSlot() = default;

bool MailSlot::send(const std::string& text) {
    if (mode_ == RECEIVER) {
        throw IPCException(IPCException::IC_NOT_SENDER, std::string(), __FILE__, __LINE__);
    }
    if (!socket_.isOpen()) {
        const int error = socket_.connectSender(name_);
        if (error != 0) {
            throw IPCException(IPCException::IC_CANNOT_SEND,
                               VeltraPlatform::MailSlotSocket::errorText(error), __FILE__,
                               __LINE__);
        }
    }
    // Taken after connecting, so a failed connect never holds up other senders.
    if (!takeWriterLock()) {
        throw IPCException(IPCException::IC_CANNOT_SEND,
                           std::string("Lock \"") + kWriterLockName + "\" not free", __FILE__,
                           __LINE__);
    }
    // The receiver takes the text up to its terminating NUL.
    const int error = socket_.send(std::string(text).append(1, '\0'));
    // Given back before the error is looked at, so that the throw below cannot leave the lock
    // held.
    writers_.relax();
    if (error != 0) {
        // The next send connects again (the receiver may have been restarted).
        socket_.close();
        throw IPCException(IPCException::IC_CANNOT_SEND, "Error " + std::to_string(error), __FILE__,
                           __LINE__);
    }
    return true;
}

// Monopoly refuses at once instead of waiting, so the waiting is done here: 100 tries with 2 ms
// after each give up after roughly 200 ms.
bool MailSlot::takeWriterLock() {
    for (unsigned attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (writers_.enforce()) {
            return true;
        }
        // A lock that cannot be kept at all is not worth waiting for.
        if (writers_.getError() != 0) {
            return false;
        }
        VeltraPlatform::FileSystem::sleep(kLockWaitMs);
    }
    return false;
}

// Messages appended before a failure stay in the caller's list when the exception is thrown.
void MailSlot::receive(std::list<std::string>& messages) {
    if (mode_ != RECEIVER) {
        throw IPCException(IPCException::IC_NOT_RECEIVER, std::string(), __FILE__, __LINE__);
    }
    std::string message;
    for (;;) {
        int error;
        try {
            error = socket_.receive(message);
        } catch (const std::bad_alloc&) {
            throw IPCException(IPCException::IC_MEM, std::string(), __FILE__, __LINE__);
        }
        if (error == VeltraPlatform::MailSlotSocket::NO_MESSAGE) {
            return;
        }
        if (error != 0) {
            throw IPCException(IPCException::IC_CANNOT_RECEIVE, std::to_string(error), __FILE__,
                               __LINE__);
        }
        // Cuts off the NUL that send() appended: "ab" travels as three bytes and is stored as
        // "ab". Without a NUL, find() gives npos and the whole message is kept.
        messages.push_back(message.substr(0, message.find('\0')));
    }
}

} // namespace Veltra
