#pragma once

#include "libraries/corelib/source/Exception.h"

#include <cstdint>
#include <string>

namespace VeltraCorelib {

class Ims;
class ImsMessage;

// A named participant of the bus. It registers hooks (globs over the three type
// texts of a message) and receives the matching messages any agent sends.
class ImsAgent {
public:
    // Handler results.
    static constexpr int32_t NotHandled = 1;
    static constexpr int32_t Handled = 2;  // delivery goes on
    static constexpr int32_t Consumed = 3; // delivery stops

    // Wraps the bus's duplicate-hook exception (nested) with this place's source tag.
    class Hook_Duplicate : public Exception {
    public:
        Hook_Duplicate(const std::string& sourceTag, const Exception& inner);
        Hook_Duplicate(const Hook_Duplicate& other) = default;
    };

    explicit ImsAgent(const std::string& name);
    ImsAgent(const ImsAgent&) = delete;
    ImsAgent& operator=(const ImsAgent&) = delete;
    // Removes the hooks still registered for this agent, so the bus never calls a
    // destroyed agent.
    virtual ~ImsAgent();

    virtual int32_t handleMessage(ImsMessage& message);
    virtual int32_t handleHookMessage(uint64_t hookId, ImsMessage& message);

    // Registers a hook for this agent and returns its id; an empty glob matches
    // anything. Throws ImsAgent::Hook_Duplicate for a hook this agent already has.
    uint64_t setMessageHook(bool once, const std::string& generalGlob, const std::string& groupGlob,
                            const std::string& messageGlob, int32_t table);
    bool removeMessageHook(uint64_t hookId);
    // Broadcast: true when at least one hook handled the message.
    bool sendMessage(ImsMessage& message);
    // To one agent: true when its handleMessage returned anything but NotHandled.
    bool sendMessage(ImsAgent* target, ImsMessage& message);

    const std::string& getName() const { return name_; }
    bool isLogger() const { return isLogger_; }

protected:
    Ims* ims_;

private:
    std::string name_;
    bool isLogger_;
};

} // namespace VeltraCorelib
