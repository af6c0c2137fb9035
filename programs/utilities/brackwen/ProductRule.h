#pragma once

#include <map>
#include <string>

namespace Veltra {

// Settings of the generated objects for the sources whose product name matches
// the pattern (wildcards '*' and '?', case-sensitive).
struct ProductRule {
    std::string productName;
    std::map<std::string, std::string> details;
};

} // namespace Veltra
