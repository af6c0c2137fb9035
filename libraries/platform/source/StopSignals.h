#pragma once

namespace VeltraPlatform {

// The stop requests of a console program (SIGABRT, SIGINT, SIGTERM). The handler runs
// once: the first signal only asks the program to stop, a second one ends it (after
// stopping the group of a child that dies with it), so a program waiting on a hung
// child can always be ended and leaves none of the child's processes behind. A file-size limit makes writes
// fail (EFBIG) instead of killing the process halfway through a write.
class StopSignals {
public:
    using Handler = void (*)(int);

    // False when a disposition could not be set.
    static bool install(Handler handler);
};

} // namespace VeltraPlatform
