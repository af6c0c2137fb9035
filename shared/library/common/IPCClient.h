#pragma once

#include "shared/library/common/MailSlot.h"

#include <memory>
#include <string>

namespace Veltra {

// Sends texts and records to one mail slot; the slot is opened on the first send.
class IPCClient {
public:
    explicit IPCClient(const std::string& slotName);
    virtual ~IPCClient();
    IPCClient(const IPCClient&) = delete;
    IPCClient& operator=(const IPCClient&) = delete;

    // False when the write failed; an IPCException while opening the slot is thrown on.
    bool send(const std::string& text);
    // Sends "Veltra" ESC type ESC field2 ESC field3 ESC [field4 ESC]. ESC and NUL
    // inside a field become blanks, so no field can break the record.
    bool sendMessage(const std::string& type, const std::string& field2, const std::string& field3,
                     const std::string& field4);

    static std::string buildRecord(const std::string& type, const std::string& field2,
                                   const std::string& field3, const std::string& field4);

private:
    std::string slotName_;
    std::unique_ptr<MailSlot> slot_;
};

} // namespace Veltra
