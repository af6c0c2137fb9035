/*
 * Keeps a filter rule's patterns in an array whose accessors check the index. The vendor pattern
 * is stored as given and lower-cased on each read, so setField needs no special case.
 */
#include "FilterRule.h"

#include "libraries/corelib/source/StringTools.h"

namespace Veltra {

FilterRule::FilterRule(const std::string& ruleText) : ruleText_(ruleText) {}

std::string FilterRule::getField(std::size_t field) const {
    if (field >= FieldCount) {
        return std::string();
    }
    if (field == Vendor) {
        return VeltraCorelib::StringTools::toLowerCopy(fields_[field]);
    }
    return fields_[field];
}

void FilterRule::setField(std::size_t field, const std::string& value) {
    if (field < FieldCount) {
        fields_[field] = value;
    }
}

} // namespace Veltra
