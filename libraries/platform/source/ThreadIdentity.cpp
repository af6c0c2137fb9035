/*
 * Asks the kernel for the calling thread's id each time.
 */
#include "libraries/platform/source/ThreadIdentity.h"

#include <unistd.h>

namespace VeltraPlatform {

unsigned long ThreadIdentity::current() {
    return static_cast<unsigned long>(gettid());
}

} // namespace VeltraPlatform
