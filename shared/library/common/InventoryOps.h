#pragma once

namespace Veltra {

class InventoryOps {
public:
    // Whether the process runs as a 32-bit process under a 64-bit system with a
    // separate registry view; never the case here.
    static bool isWow64();
};

} // namespace Veltra
