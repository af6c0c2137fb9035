#pragma once

#include "programs/collectors/license/IncludeExcludeRule.h"

#include <string>
#include <vector>

namespace Veltra {

// Reads the lines of an include/exclude file:
//   <servers>[:<features>[:<third>]] [include|1|exclude|...]   # comment
// Each field is a ','-separated list of wildcard patterns, lower-cased; the keyword
// "include" or "1" makes an include rule, anything else (or none) an exclude rule.
class IncludeExcludeReader {
public:
    // Appends one rule per rule line of text, in order.
    static void readText(const std::string& text, std::vector<IncludeExcludeRule>& rules);
    // False for an empty or comment line.
    static bool readLine(const std::string& line, IncludeExcludeRule& rule);
};

} // namespace Veltra
