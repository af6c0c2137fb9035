/*
 * Answers the two group queries of the fake host from its groups map; names come out in the map's
 * sorted order.
 */
#include "libraries/platform/source/FakeHostFacts.h"

namespace VeltraPlatform {

std::vector<std::string> FakeHostFacts::localGroups() const {
    std::vector<std::string> names;
    for (const auto& group : groups) {
        names.push_back(group.first);
    }
    return names;
}

std::optional<std::vector<std::string>>
FakeHostFacts::localGroupMembers(const std::string& group) const {
    auto found = groups.find(group);
    // An unknown group gives nullopt, unlike a known group with no members.
    if (found == groups.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace VeltraPlatform
