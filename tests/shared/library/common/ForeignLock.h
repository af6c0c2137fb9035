#pragma once

#include "shared/library/common/DateTime.h"

#include <string>

// The four lines of a lock file that another writer, "foreign-1", took at lockTime
// and that expires at expiry (seconds since 1970).
namespace ForeignLock {

inline std::string text(long long lockTime, long long expiry) {
    Veltra::DateTime taken(std::string{});
    taken.setSeconds(static_cast<int>(lockTime));
    Veltra::DateTime expires(std::string{});
    expires.setSeconds(static_cast<int>(expiry));
    return taken.toString() + "\n" + expires.toString() + "\nforeign-1\noriginal\n";
}

} // namespace ForeignLock
