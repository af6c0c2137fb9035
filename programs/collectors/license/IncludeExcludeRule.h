#pragma once

#include <string>
#include <vector>

namespace Veltra {

// One line of the include/exclude file: wildcard patterns for the server list,
// the feature and a third text, and whether a match excludes or includes.
struct IncludeExcludeRule {
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<std::string> third;
    bool exclude = true;
};

} // namespace Veltra
