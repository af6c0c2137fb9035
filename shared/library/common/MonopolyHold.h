#pragma once

#include "shared/library/common/Monopoly.h"

namespace Veltra {

// Gives a Monopoly back when the scope ends, when it was got.
class MonopolyHold {
public:
    // Takes the lock now.
    explicit MonopolyHold(Monopoly& lock);
    // Looks after a lock that the caller already tried to take.
    MonopolyHold(Monopoly& lock, bool held);
    ~MonopolyHold();
    MonopolyHold(const MonopolyHold&) = delete;
    MonopolyHold& operator=(const MonopolyHold&) = delete;

    bool held() const { return held_; }

private:
    Monopoly& lock_;
    bool held_;
};

} // namespace Veltra
