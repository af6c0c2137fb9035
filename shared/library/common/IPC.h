/*
 * Defines the interface of a message channel: the base only keeps the mode given at construction,
 * and derived classes do the sending and receiving.
 */
#pragma once

#include <list>
#include <string>

namespace Veltra {

// One-way message channel.
class IPC {
public:
    enum Mode { RECEIVER = 0, SENDER_LOCAL = 1, SENDER_DOMAIN = 2 };

    explicit IPC(int mode) : mode_(mode) {}
    virtual ~IPC();
    virtual bool send(const std::string& text) = 0;
    virtual void receive(std::list<std::string>& messages) = 0;

    int getMode() const { return mode_; }

protected:
    int mode_;
};

} // namespace Veltra
