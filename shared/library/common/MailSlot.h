#pragma once

#include "libraries/platform/source/MailSlotSocket.h"
#include "shared/library/common/IPC.h"
#include "shared/library/common/Monopoly.h"

#include <list>
#include <string>

namespace Veltra {

// A mail slot: a receiver drains the messages waiting for its name; a sender
// writes one message per send, serialised with all senders of the suite by the
// named lock "Veltra_MailSlot". Throws IPCException. A domain sender (mode 2)
// reaches the local receiver only.
class MailSlot : public IPC {
public:
    MailSlot(int mode, const std::string& name);
    ~MailSlot() override;

    // True after a successful write; no receiver or a full queue throws IC_CANNOT_SEND.
    bool send(const std::string& text) override;
    // Appends every waiting message (its text up to the first NUL); never waits.
    void receive(std::list<std::string>& messages) override;

    const std::string& getName() const { return name_; }

private:
    bool takeWriterLock();

    VeltraPlatform::MailSlotSocket socket_;
    std::string name_;
    Monopoly writers_;
};

} // namespace Veltra
