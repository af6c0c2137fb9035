#pragma once

#include "libraries/corelib/source/DateTime.h"

#include <array>
#include <cstddef>
#include <string>

namespace Veltra {

// One line of a license-use filter file: an action and, per method, the wildcard
// pattern the rule sets (an empty pattern sets no condition for that method).
class FilterRule {
public:
    enum Action { ActionNone = 0, ActionInclude = 1, ActionExclude = 2 };

    // The pattern fields, in the order of the filter's method names. "start" and
    // "end" follow them there but are dates, not patterns.
    enum Field : std::size_t {
        CustomerId,
        Vendor,
        Package,
        Product,
        Feature,
        FeatureVersion,
        Component,
        Lmgrd,
        Domain,
        Host,
        User,
        Server,
        Arch,
        Os,
        ClientDomain,
        ClientHost,
        ClientUser,
        ClientArch,
        ClientOs,
        ClientGroup,
        FieldCount
    };

    FilterRule() = default;
    explicit FilterRule(const std::string& ruleText);
    FilterRule(const FilterRule& other) = default;
    FilterRule& operator=(const FilterRule& other) = default;
    virtual ~FilterRule() = default;

    // The pattern of a field; the vendor pattern is read lower-cased (vendors are
    // asked for in lower case). "" for an index past the last field.
    std::string getField(std::size_t field) const;
    // Ignored for an index past the last field.
    void setField(std::size_t field, const std::string& value);

    const VeltraCorelib::DateTime& getStart() const { return start_; }
    void setStart(const VeltraCorelib::DateTime& start) { start_ = start; }
    const VeltraCorelib::DateTime& getEnd() const { return end_; }
    void setEnd(const VeltraCorelib::DateTime& end) { end_ = end; }

    int getAction() const { return action_; }
    void setAction(int action) { action_ = action; }

    // The whole line the rule was read from.
    const std::string& getRuleText() const { return ruleText_; }

private:
    std::array<std::string, FieldCount> fields_;
    VeltraCorelib::DateTime start_;
    VeltraCorelib::DateTime end_;
    int action_ = ActionNone;
    std::string ruleText_;
};

} // namespace Veltra
