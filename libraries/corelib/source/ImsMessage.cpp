/*
 * Holds a message's type texts and payload pointer, and deletes the payload on replacement or
 * destruction only while the ownership flag is set.
 */
#include "ImsMessage.h"

namespace VeltraCorelib {

ImsMessage::ImsMessage(const std::string& generalType, const std::string& groupType,
                       const std::string& messageType, ImsMessageParameter* parameter)
    : generalType_(generalType), groupType_(groupType), messageType_(messageType),
      parameter_(parameter) {}

ImsMessage::~ImsMessage() {
    if (ownsParameter_) {
        delete parameter_;
    }
}

void ImsMessage::setParameter(ImsMessageParameter* parameter, bool ownsParameter) {
    // Passing the pointer already held keeps the object alive and changes only who owns it.
    if (ownsParameter_ && parameter_ != parameter) {
        delete parameter_;
    }
    parameter_ = parameter;
    ownsParameter_ = ownsParameter;
}

std::string ImsMessage::describe() const {
    return "\tGeneral type: " + generalType_ + "\n\tGroup type  : " + groupType_ +
           "\n\tMessage type: " + messageType_;
}

} // namespace VeltraCorelib
