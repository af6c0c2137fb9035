#include "shared/library/logger/LogMessengerIPC.h"

#include "shared/library/logger/LogRecord.h"

namespace Veltra {

const char* const LogMessengerIPC::CORE_SLOT = "Veltra_Core";

LogMessengerIPC::LogMessengerIPC() = default;

LogMessengerIPC::LogMessengerIPC(const SmartPointer<LoggerAgent>& agent) : LogMessenger(agent) {}

LogMessengerIPC::~LogMessengerIPC() = default;

bool LogMessengerIPC::send(const std::string& record) {
    const bool written = LogMessenger::send(record);
    if (LogRecord::isDebugText(record)) {
        return written;
    }
    return mail(record) && written;
}

// False only when something on the way threw; a send that found no core
// service is no failure of the logger.
bool LogMessengerIPC::mail(const std::string& record) {
    try {
        if (!client_) {
            client_ = std::make_unique<IPCClient>(CORE_SLOT);
        }
        client_->sendMessage("LOGMSG", std::string(), record, std::string());
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace Veltra
