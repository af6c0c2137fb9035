/*
 * Lets a named participant register hooks on the shared bus and send messages, either broadcast
 * through the bus or straight to one agent's handler. Both send paths set the sender before
 * delivery, so a handler can see who sent the message. Hook changes and sends are traced through
 * one process-wide Logger, and since that Logger is itself an agent, agents named "logger" skip
 * the tracing.
 */
#include "ImsAgent.h"

#include "libraries/corelib/source/Ims.h"
#include "libraries/corelib/source/ImsMessage.h"
#include "libraries/corelib/source/Logger.h"

namespace VeltraCorelib {

namespace {

// The bus's own logger; never destroyed, so agents that outlive static destruction
// can still trace.
Logger& busLogger() {
    static Logger* logger = new Logger();
    return *logger;
}

// Made with the other process-wide Loggers before main, so that a level message sent
// on the bus reaches it as it reaches them.
const bool busLoggerMade = (busLogger(), true);

// Tracing a send itself sends a "debug" message, so Logger agents and debug messages are left out;
// otherwise each trace would trigger another without end.
bool traceSend(const ImsAgent& sender, const ImsMessage& message) {
    return !sender.isLogger() && message.getGeneralType() != "debug" &&
           busLogger().isEnabled(Logger::Debug);
}

} // namespace

ImsAgent::Hook_Duplicate::Hook_Duplicate(const std::string& sourceTag, const Exception& inner)
    : Exception(sourceTag, inner) {
    setTypeName("Hook_Duplicate");
}

ImsAgent::ImsAgent(const std::string& name)
    : ims_(Ims::instance()), name_(name), isLogger_(name == "logger") {}

ImsAgent::~ImsAgent() {
    try {
        ims_->removeAgentHooks(this);
    } catch (...) {
        // Nothing is left to do for an agent that is going away.
    }
}

int32_t ImsAgent::handleMessage(ImsMessage&) {
    return NotHandled;
}

int32_t ImsAgent::handleHookMessage(uint64_t, ImsMessage&) {
    return NotHandled;
}

uint64_t ImsAgent::setMessageHook(bool once, const std::string& generalGlob,
                                  const std::string& groupGlob, const std::string& messageGlob,
                                  int32_t table) {
    // The isLogger_ test must come before busLogger(): the Logger constructor registers its level
    // hook through here, and asking for the static Logger while it is still being made would
    // re-enter its initialization.
    if (!isLogger_ && busLogger().isEnabled(Logger::Notice)) {
        ParamStream parameters;
        parameters << (once ? "yes" : "no") << generalGlob << groupGlob << messageGlob;
        busLogger().notice("ImsAgent::setMessageHook: Setting hook:\n"
                           "\tHook only once   : %s\n"
                           "\tGeneral type glob: %\n"
                           "\tGroup type glob  : %\n"
                           "\tMessage type glob: %",
                           parameters);
    }
    try {
        return ims_->setMessageHook(this, once, generalGlob, groupGlob, messageGlob, table);
    } catch (const Ims::Hook_Duplicate& duplicate) {
        throw Hook_Duplicate(Exception::makeSourceTag(__FILE__, __LINE__), duplicate);
    }
}

bool ImsAgent::removeMessageHook(uint64_t hookId) {
    if (!isLogger_ && busLogger().isEnabled(Logger::Notice)) {
        ParamStream parameters;
        parameters << hookId;
        busLogger().notice("ImsAgent::removeMessageHook: Removing hook %", parameters);
    }
    return ims_->removeHook(hookId);
}

bool ImsAgent::sendMessage(ImsMessage& message) {
    if (traceSend(*this, message)) {
        ParamStream parameters;
        parameters << message.describe();
        busLogger().debug("ImsAgent::sendMessage:\n%", parameters);
    }
    message.setSender(this);
    return ims_->dispatch(message);
}

// Calls the target's handler directly, past the bus hooks, so both Handled and Consumed give true.
// A null target returns before the sender is set.
bool ImsAgent::sendMessage(ImsAgent* target, ImsMessage& message) {
    if (target == nullptr) {
        return false;
    }
    if (traceSend(*this, message)) {
        ParamStream parameters;
        parameters << target->getName() << message.describe();
        busLogger().debug("ImsAgent::sendMessage: To \"%\":\n%", parameters);
    }
    message.setSender(this);
    return target->handleMessage(message) != NotHandled;
}

} // namespace VeltraCorelib
