#pragma once

#include <string>

namespace Veltra {

// One configured collector: the entry name under "brackwen.collection", its
// program, the type of the sources it writes and where it writes them.
struct BrackwenCollector {
    // Two days.
    static constexpr int DEFAULT_EXPIRY = 172800;
    static constexpr int NEVER_EXPIRES = 0;

    std::string name;
    // Full path of the program.
    std::string executable;
    // Source type, such as "flex".
    std::string type;
    // With a trailing separator.
    std::string sourceDirectory;
    // Seconds after its last change that a source file is deleted; 0: never.
    int expiry = DEFAULT_EXPIRY;
};

} // namespace Veltra
