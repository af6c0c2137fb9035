#pragma once

namespace VeltraCorelib {

// The payload of a bus message; concrete payloads derive from it.
class ImsMessageParameter {
public:
    ImsMessageParameter() = default;
    ImsMessageParameter(const ImsMessageParameter&) = default;
    ImsMessageParameter& operator=(const ImsMessageParameter&) = default;
    virtual ~ImsMessageParameter();
};

} // namespace VeltraCorelib
