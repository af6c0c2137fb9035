#pragma once

#include "shared/library/common/IPCClient.h"
#include "shared/library/logger/LogMessenger.h"

#include <memory>
#include <string>

namespace Veltra {

// A messenger that also mails every LOG record (not DEBUG records) to the
// core service's mail slot.
class LogMessengerIPC : public LogMessenger {
public:
    static const char* const CORE_SLOT;

    LogMessengerIPC();
    explicit LogMessengerIPC(const SmartPointer<LoggerAgent>& agent);
    ~LogMessengerIPC() override;

    // The local write's result; a failed mail leaves it, an exception on the
    // way to the mail slot makes it false.
    bool send(const std::string& record) override;

private:
    bool mail(const std::string& record);

    std::unique_ptr<IPCClient> client_;
};

} // namespace Veltra
