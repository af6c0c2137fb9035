/*
 * Carries datagrams between processes through a Unix socket file in the run directory. A receiver
 * binds the file and a sender connects to it; both get their address and descriptor from openAt,
 * and an object plays one of the two roles until close(). Failures come back as errno values, and
 * a failed bind or connect leaves the object closed so it can be tried again.
 */
#include "MailSlotSocket.h"

#include "RunDirectory.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

constexpr const char* kArea = "mailslots";
constexpr mode_t kEveryoneMaySend = 0666;

bool makeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating null: with a 108-byte sun_path the longest
    // accepted path has 107 characters.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int openSocket(int extraFlags) {
    return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | extraFlags, 0);
}

int connectTo(int fd, const sockaddr_un& address) {
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// The address of the slot's socket file and a fresh socket for it.
int openAt(const std::string& name, int extraFlags, sockaddr_un& address, int& fd) {
    int error = 0;
    std::string reason;
    const std::string path = RunDirectory::entry(kArea, name, error, reason);
    if (path.empty()) {
        return error;
    }
    if (!makeAddress(path, address)) {
        return ENAMETOOLONG;
    }
    fd = openSocket(extraFlags);
    return fd < 0 ? errno : 0;
}

// A socket file whose receiver has gone refuses connections; it may be replaced.
bool isStaleSocket(const sockaddr_un& address) {
    struct stat info;
    // lstat does not follow a symbolic link, so a link or an ordinary file at this name is never
    // taken for a stale socket.
    if (lstat(address.sun_path, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return false;
    }
    const int probe = openSocket(0);
    if (probe < 0) {
        return false;
    }
    // Connecting a datagram socket sends nothing, so a live receiver does not notice the probe.
    // Any result but a refusal, success included, leaves the file alone.
    const int rc = connectTo(probe, address);
    ::close(probe);
    return rc == ECONNREFUSED;
}

} // namespace

MailSlotSocket::~MailSlotSocket() {
    close();
}

void MailSlotSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Only bindReceiver sets boundPath_, so closing a sender leaves the receiver's file in place.
    if (!boundPath_.empty()) {
        ::unlink(boundPath_.c_str());
        boundPath_.clear();
    }
}

int MailSlotSocket::bindReceiver(const std::string& name) {
    if (fd_ >= 0) {
        return EBUSY;
    }
    sockaddr_un address;
    int fd = -1;
    const int error = openAt(name, SOCK_NONBLOCK, address, fd);
    if (error != 0) {
        return error;
    }
    int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno == EADDRINUSE && isStaleSocket(address)) {
        ::unlink(address.sun_path);
        rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // Every user may send, whatever this process's umask: senders of other users
    // would otherwise fail without a word.
    if (rc == 0 && ::chmod(address.sun_path, kEveryoneMaySend) != 0) {
        // Saved first, since unlink and close may overwrite errno.
        const int chmodError = errno;
        ::unlink(address.sun_path);
        ::close(fd);
        return chmodError;
    }
    if (rc != 0) {
        const int bindError = errno;
        ::close(fd);
        return bindError;
    }
    // The members are set only once the socket is bound and open to senders, so the destructor
    // never removes a file this object failed to take over.
    fd_ = fd;
    boundPath_ = address.sun_path;
    return 0;
}

int MailSlotSocket::connectSender(const std::string& name) {
    if (fd_ >= 0) {
        return EBUSY;
    }
    sockaddr_un address;
    int fd = -1;
    const int error = openAt(name, 0, address, fd);
    if (error != 0) {
        return error;
    }
    const int rc = connectTo(fd, address);
    if (rc != 0) {
        ::close(fd);
        return rc;
    }
    fd_ = fd;
    return 0;
}

int MailSlotSocket::send(const std::string& data) {
    if (fd_ < 0) {
        return ENOTCONN;
    }
    ssize_t sent;
    do {
        // MSG_DONTWAIT makes a full queue fail at once, as the sender's socket itself is a
        // blocking one. MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE.
        sent = ::send(fd_, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return errno;
    }
    return static_cast<std::size_t>(sent) == data.size() ? 0 : EMSGSIZE;
}

int MailSlotSocket::receive(std::string& message) {
    if (fd_ < 0) {
        return ENOTCONN;
    }
    ssize_t size;
    do {
        // Peeking with MSG_TRUNC reports the datagram's full length and leaves it queued: a
        // 300-byte message gives 300 although no buffer is passed. The second recv then takes it
        // whole; a buffer too small would lose the rest.
        size = ::recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    } while (size < 0 && errno == EINTR);
    if (size < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK ? NO_MESSAGE : errno;
    }
    message.assign(static_cast<std::size_t>(size), '\0');
    ssize_t got;
    do {
        got = ::recv(fd_, &message[0], message.size(), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return errno;
    }
    message.resize(static_cast<std::size_t>(got));
    return 0;
}

std::string MailSlotSocket::errorText(int error) {
    char buffer[256];
    // This strerror_r returns the text's address, which need not be the buffer, so the result is
    // used and not the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace VeltraPlatform
