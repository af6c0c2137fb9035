#include "libraries/platform/source/StopSignals.h"
#include "programs/utilities/brackwen/Brackwen.h"
#include "shared/library/common/Monopoly.h"
#include "shared/library/common/SystemInfo.h"

#include <cstring>
#include <iostream>
#include <memory>

namespace {

extern "C" void onSignal(int signal) {
    Veltra::Brackwen::onSignal(signal);
}

// Nothing is logged before init: the reason goes to the error stream.
int lockUnusable(const Veltra::Monopoly& instance) {
    std::cerr << "brackwen: cannot use the lock directory \"" << Veltra::Monopoly::getLocation()
              << "\": " << std::strerror(instance.getError()) << std::endl;
    return Veltra::Brackwen::EXIT_INIT_FAILED;
}

} // namespace

int main(int argc, char** argv) {
    using Veltra::Brackwen;
    Veltra::SystemInfo::setApplication(argc > 0 ? argv[0] : "brackwen", "Client");
    VeltraPlatform::StopSignals::install(onSignal);

    Veltra::Monopoly instance(Brackwen::INSTANCE_LOCK);
    if (!instance.enforce()) {
        return instance.getError() != 0 ? lockUnusable(instance) : Brackwen::EXIT_ALREADY_RUNNING;
    }
    std::unique_ptr<Brackwen> brackwen(new Brackwen());
    if (!brackwen->init(argc, argv)) {
        instance.relax();
        brackwen.reset();
        return Brackwen::EXIT_INIT_FAILED;
    }
    const bool succeeded = brackwen->run();
    instance.relax();
    brackwen.reset();
    if (Brackwen::stopRequested()) {
        return Brackwen::EXIT_SIGNALLED;
    }
    return succeeded ? Brackwen::EXIT_OK : Brackwen::EXIT_RUN_FAILED;
}
