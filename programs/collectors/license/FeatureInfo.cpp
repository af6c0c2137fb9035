/*
 * Sums the licenses that the sections of a feature issue, over one vendor or over all, through one
 * shared helper. A count taken from the license files goes in once, and a feature with no matching
 * section falls back on its stored total.
 */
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

namespace {

// The sections of the vendor (all, when vendor is null).
std::int32_t sumOfSources(const FeatureInfo& feature, const std::string_view* sourceVendor) {
    std::int32_t sum = 0;
    bool matched = false;
    bool licenseCounted = false;
    for (const FeatureInfo::Source& source : feature.sources) {
        if (sourceVendor != nullptr && source.vendor != *sourceVendor) {
            continue;
        }
        matched = true;
        if (source.totalFromLicense) {
            // Two servers that both took 10 from the license files give 10, while two reported
            // counts of 10 give 20.
            if (licenseCounted) {
                continue;
            }
            licenseCounted = true;
        }
        sum = StatusFields::add(sum, source.total);
    }
    return matched ? sum : feature.total;
}

} // namespace

std::int32_t FeatureInfo::totalOf(std::string_view sourceVendor) const {
    return sumOfSources(*this, &sourceVendor);
}

std::int32_t FeatureInfo::totalOfSources() const {
    return sumOfSources(*this, nullptr);
}

} // namespace Veltra
