#pragma once

#include "FilterRule.h"

#include "libraries/corelib/source/Logger.h"

#include <list>
#include <string>
#include <vector>

namespace Veltra {

// Decides from the rules of a filter file whether a value of a named property (such
// as a vendor) is included. Rules are tried in file order and the first one whose
// pattern and client conditions match decides; without a deciding rule a value is
// included. Rule lines look like
//   exclude vendor=abc*,client-host=build??
// and the client conditions are matched against this machine's facts.
class LicenseUseFilter {
public:
    // Index of "start" and "end" in the method names (after the pattern fields).
    static constexpr std::size_t StartMethod = FilterRule::FieldCount;
    static constexpr std::size_t EndMethod = FilterRule::FieldCount + 1;

    LicenseUseFilter();
    LicenseUseFilter(const LicenseUseFilter&) = delete;
    LicenseUseFilter& operator=(const LicenseUseFilter&) = delete;
    virtual ~LicenseUseFilter();

    // Loads the rules of a file, after removing the existing ones when clear is set.
    // An unreadable file: false, rules unchanged. An unrecognizable line: false and no
    // rules at all.
    bool loadFilterFile(const std::string& path, bool clear);
    // Parses one rule line and appends the rule; false when the action word is
    // neither "include" nor "exclude".
    bool loadRule(const std::string& line);

    bool isIncluded(const std::string& method, const std::string& value) const;
    // Whether the rule's client conditions hold on this machine (true without any).
    bool isClientIncluded(const FilterRule& rule) const;
    // Whole-text wildcard match ('*' any run, '?' one character), case-sensitive.
    bool match(const std::string& text, const std::string& pattern) const;
    // False for an exclude rule, true otherwise.
    bool checkRuleMethod(const FilterRule& rule) const;

    const std::list<FilterRule>& getRules() const { return rules_; }
    // The 22 method names; a method's position is its index.
    const std::vector<std::string>& getMethodNames() const { return methodNames_; }
    // The index of a method name (trimmed, case-insensitive); -1 when unknown.
    int getMethodIndex(const std::string& method) const;

private:
    void setRuleField(FilterRule& rule, std::size_t index, const std::string& value) const;

    std::list<FilterRule> rules_;
    std::vector<std::string> methodNames_;
    mutable VeltraCorelib::Logger logger_;
};

} // namespace Veltra
