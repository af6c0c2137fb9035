/*
 * Answers the question of a separate 32-bit registry view with a constant false.
 */
#include "InventoryOps.h"

namespace Veltra {

bool InventoryOps::isWow64() {
    return false;
}

} // namespace Veltra
