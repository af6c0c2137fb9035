#include "programs/collectors/skerrow/Skerrow.h"
#include "libraries/platform/source/StopSignals.h"
#include "shared/library/common/SystemInfo.h"

#include <csignal>
#include <iostream>

namespace {

// Set by the first SIGABRT, SIGINT or SIGTERM; the pass is short and always completes.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onSignal(int) {
    stopRequested = 1;
}

} // namespace

int main(int argc, char** argv) {
    Veltra::SystemInfo::setApplication(argc > 0 ? argv[0] : "skerrow", "Client");
    VeltraPlatform::StopSignals::install(onSignal);

    Veltra::Skerrow skerrow(argc, argv);
    if (!skerrow.configure()) {
        std::cerr << "Unable to configure." << std::endl;
        std::cerr << skerrow.usage() << std::endl;
        return 1;
    }
    skerrow.runSources();
    return 0;
}
