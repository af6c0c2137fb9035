#pragma once

#include "shared/library/common/CodedException.h"

namespace Veltra {

class ConfigException : public CodedException<ConfigException> {
public:
    enum Code { CF_MEM = 0, CF_CONF = 1, CF_CANNOT_UNCOMPRESS = 2 };

    using CodedException::CodedException;

    // The label "Configuration", module 1 and the table of codes.
    static const CodeFamily& family();
};

} // namespace Veltra
