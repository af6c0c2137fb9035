#pragma once

#include <string>

namespace Veltra {

// One configured source of the poller (an entry under "skerrow.sources").
struct PollSource {
    // The entry's name; part of the data file name.
    std::string name;
    // The product-name template text.
    std::string productName;
    // License-file paths separated by ';'.
    std::string licenseFile;
    // The license server, used when none of the license files exists.
    std::string lmserver;
    // A status command of this source; empty: the global one.
    std::string statusCommand;
    bool tokenBased = false;
};

} // namespace Veltra
