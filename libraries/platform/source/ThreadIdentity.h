#pragma once

namespace VeltraPlatform {

// The kernel's id of the calling thread (as ps and top show it).
class ThreadIdentity {
public:
    static unsigned long current();
};

} // namespace VeltraPlatform
