#pragma once

#include "libraries/corelib/source/Param.h"

#include <string>

namespace VeltraCorelib {

// The raw read/write interface every stream kind shares, with hooks for streams
// that must escape their own delimiters. The hooks do nothing by default.
class PrimitiveStream {
public:
    virtual ~PrimitiveStream() = default;

    virtual bool read(Param& param) = 0;
    virtual bool write(const Param& param) = 0;

    virtual void escapeHook(std::wstring&) {}
    virtual void escapeHook(std::string&) {}
    virtual void unescapeHook(std::wstring&) {}
    virtual void unescapeHook(std::string&) {}
};

} // namespace VeltraCorelib
