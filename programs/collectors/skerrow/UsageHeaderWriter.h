#pragma once

#include "programs/collectors/license/UsageHeader.h"

#include <string>
#include <vector>

namespace Veltra {

// The header lines of one block of a usage data file, in the dialect of the
// header's log version.
class UsageHeaderWriter {
public:
    // Appends the lines to `lines`: for a new file the full header ("LogVersion="
    // above 1, the "Client." lines above 3, "Vendor=" only when there are vendors,
    // "CustomerID=" above 2), for an existing one an empty line above 1; then
    // "Start=" and, for the type "flex", "End=". A byte below 0x20 in a value is
    // written as '_'.
    static void writeHeader(const UsageHeader& header, bool newFile,
                            std::vector<std::string>& lines);
};

} // namespace Veltra
