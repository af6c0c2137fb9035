/*
 * Writes a comma before each address but the first; no addresses give an empty string.
 */
#include "UsageHeader.h"

namespace Veltra {

std::string UsageHeader::joinIpAddresses() const {
    std::string joined;
    for (std::size_t i = 0; i < clientIp.size(); ++i) {
        if (i > 0) {
            joined += ',';
        }
        joined += clientIp[i];
    }
    return joined;
}

} // namespace Veltra
