/*
 * Keeps the signed holder count that SmartPointer handles share, and tells the caller when to
 * delete the object.
 */
#include "SmartPointer.h"

#include <new>

namespace Veltra {

int* SmartPointerCount::create() {
    return new (std::nothrow) int(1);
}

void SmartPointerCount::share(int* count) {
    if (count == nullptr) {
        return;
    }
    if (*count >= 0) {
        ++*count;
    } else {
        --*count;
    }
}

bool SmartPointerCount::leave(int* count) {
    if (count == nullptr) {
        return false;
    }
    if (*count >= 0) {
        if (--*count > 0) {
            return false;
        }
        delete count;
        return true;
    }
    if (++*count == 0) {
        delete count;
    }
    return false;
}

bool SmartPointerCount::destroy(int* count) {
    if (count == nullptr) {
        return false;
    }
    // A sole holder, or an object already gone, needs only a leave. Three holders become -2, and
    // two later leaves reach 0 and free the block.
    if (*count <= 1) {
        return leave(count);
    }
    // The other holders keep the block, now counting them as negative.
    *count = 1 - *count;
    return true;
}

} // namespace Veltra
