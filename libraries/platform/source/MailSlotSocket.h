#pragma once

#include <string>

namespace VeltraPlatform {

// One-way datagram channel at <run dir>/mailslots/<name> (AF_UNIX, SOCK_DGRAM).
// The receiver binds and drains without blocking; a sender connects on first use
// and never waits: no receiver or a full queue is a failed send.
class MailSlotSocket {
public:
    // receive(): no message is waiting.
    static const int NO_MESSAGE = -1;

    MailSlotSocket() = default;
    // Closes the socket; a receiver also removes its socket file.
    ~MailSlotSocket();
    MailSlotSocket(const MailSlotSocket&) = delete;
    MailSlotSocket& operator=(const MailSlotSocket&) = delete;

    // Binds the receiving socket. Returns 0 or an errno (EADDRINUSE while another
    // receiver of that name is alive).
    int bindReceiver(const std::string& name);
    // Connects the sending socket. Returns 0 or an errno.
    int connectSender(const std::string& name);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Sends one datagram without waiting. Returns 0 or an errno.
    int send(const std::string& data);
    // Receives the next waiting datagram without waiting. Returns 0 (message set),
    // NO_MESSAGE, or an errno.
    int receive(std::string& message);

    static std::string errorText(int error);

private:
    int fd_ = -1;
    std::string boundPath_;
};

} // namespace VeltraPlatform
