#include "FeatureInfo.h"

#include "StatusFields.h"

namespace Veltra {

bool FeatureInfo::hasSource(const std::string& sourceServer, const std::string& daemon) const {
    for (const Source& source : sources) {
        if (source.server == sourceServer && source.daemon == daemon) {
            return true;
        }
    }
    return false;
}

std::int32_t FeatureInfo::totalOf(const std::string* sourceVendor) const {
    std::int32_t sum = 0;
    bool matched = false;
    bool licenseCounted = false;
    for (const Source& source : sources) {
        if (sourceVendor != nullptr && source.vendor != *sourceVendor) {
            continue;
        }
        matched = true;
        if (source.totalFromLicense) {
            if (licenseCounted) {
                continue;
            }
            licenseCounted = true;
        }
        sum = StatusFields::add(sum, source.total);
    }
    return matched ? sum : total;
}

} // namespace Veltra
