#pragma once

#include <string>

namespace VeltraPlatform {

class ProcessInfo {
public:
    // The absolute path of the running program; "" when it cannot be read.
    static std::string programPath();
};

} // namespace VeltraPlatform
