/*
 * Ties a lock's release to a scope: one relax() for one successful enforce(). Only a reference is
 * kept, so the Monopoly must outlive the hold.
 */
#include "shared/library/common/MonopolyHold.h"

namespace Veltra {

MonopolyHold::MonopolyHold(Monopoly& lock) : lock_(lock), held_(lock.enforce()) {}

MonopolyHold::MonopolyHold(Monopoly& lock, bool held) : lock_(lock), held_(held) {}

MonopolyHold::~MonopolyHold() {
    if (!held_) {
        return;
    }
    try {
        lock_.relax();
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

} // namespace Veltra
