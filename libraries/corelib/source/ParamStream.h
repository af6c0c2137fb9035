#pragma once

#include "libraries/corelib/source/StreamBase.h"

#include <list>

namespace VeltraCorelib {

// The typed parameter list passed by value into core exceptions and log calls.
// A copy can always be read from its start, whatever was read from the source.
class ParamStream : public StreamBase {
public:
    ParamStream();
    ParamStream(const ParamStream& other);
    ParamStream& operator=(const ParamStream& other);
    ~ParamStream() override;

    using StreamBase::operator<<;
    using StreamBase::operator>>;

    // Refuses a code outside 0..13 and an empty text for anything but a string.
    bool write(const Param& param) override;
    bool read(Param& param) override;

    // All Params in write order, whatever has been read.
    const std::list<Param>& params() const { return params_; }

private:
    std::list<Param> params_;
    std::list<Param>::const_iterator cursor_;
};

} // namespace VeltraCorelib
