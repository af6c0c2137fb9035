#pragma once

#include "shared/library/common/Exception.h"

namespace Veltra {

class ConfigException : public Exception {
public:
    enum Code { CF_MEM = 0, CF_CONF = 1, CF_CANNOT_UNCOMPRESS = 2 };

    using Exception::Exception;

    std::string getMessage() const override;
    int getModule() const override;

    // Name and text of a code; null when the table has no row for it.
    static const char* codeName(int code);
    static const char* codeText(int code);
};

} // namespace Veltra
