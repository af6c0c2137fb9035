#pragma once

#include "shared/library/common/CodeTable.h"
#include "shared/library/common/Exception.h"

#include <string>

namespace Veltra {

// The part every exception family shares: the one-line message, the module number and
// the names and texts of the codes, all taken from Family::family().
template <typename Family> class CodedException : public Exception {
public:
    using Exception::Exception;

    std::string getMessage() const override {
        return formatMessage(Family::family().label, codeText(getCode()));
    }
    int getModule() const override { return Family::family().module; }

    // Name and text of a code; null when the family's table has no row for it.
    static const char* codeName(int code) { return Family::family().table.name(code); }
    static const char* codeText(int code) { return Family::family().table.text(code); }
};

} // namespace Veltra
