#pragma once

#include "libraries/corelib/source/ImsMessageParameter.h"

#include <string>

namespace VeltraCorelib {

class ImsAgent;

// One message on the in-process bus: three type texts that hooks match against, an
// optional payload and the agent that sent it. The payload is deleted with the
// message only when the message owns it (not after construction).
class ImsMessage {
public:
    ImsMessage(const std::string& generalType, const std::string& groupType,
               const std::string& messageType, ImsMessageParameter* parameter = nullptr);
    ImsMessage(const ImsMessage&) = delete;
    ImsMessage& operator=(const ImsMessage&) = delete;
    ~ImsMessage();

    const std::string& getGeneralType() const { return generalType_; }
    const std::string& getGroupType() const { return groupType_; }
    const std::string& getMessageType() const { return messageType_; }
    ImsMessageParameter* getParameter() const { return parameter_; }
    // Replaces the payload (deleting an owned one first).
    void setParameter(ImsMessageParameter* parameter, bool ownsParameter);
    bool ownsParameter() const { return ownsParameter_; }
    ImsAgent* getSender() const { return sender_; }
    void setSender(ImsAgent* sender) { sender_ = sender; }

    // "\tGeneral type: ...\n\tGroup type  : ...\n\tMessage type: ..."
    std::string describe() const;

private:
    std::string generalType_;
    std::string groupType_;
    std::string messageType_;
    ImsMessageParameter* parameter_ = nullptr;
    bool ownsParameter_ = false;
    ImsAgent* sender_ = nullptr;
};

} // namespace VeltraCorelib
