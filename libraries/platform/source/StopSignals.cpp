#include "libraries/platform/source/StopSignals.h"

#include "libraries/platform/source/ChildProcess.h"

#include <csignal>

namespace VeltraPlatform {

namespace {

const int STOP_SIGNALS[] = {SIGABRT, SIGINT, SIGTERM};

StopSignals::Handler programHandler = nullptr;
volatile std::sig_atomic_t stopsSeen = 0;

// The first stop request goes to the program. A second one ends it by that signal,
// after the group of the child it waits on is stopped, so a status tool's children
// never outlive it.
extern "C" void onStopSignal(int signal) {
    if (stopsSeen == 0) {
        stopsSeen = 1;
        programHandler(signal);
        return;
    }
    ChildProcess::stopDependentGroups();
    ::signal(signal, SIG_DFL);
    // Blocked while the handler runs: delivered, and deadly, once it returns.
    ::raise(signal);
}

bool setDisposition(int signal, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    return ::sigaction(signal, &action, nullptr) == 0;
}

} // namespace

bool StopSignals::install(Handler handler) {
    programHandler = handler;
    stopsSeen = 0;
    bool installed = setDisposition(SIGXFSZ, SIG_IGN, 0);
    for (int signal : STOP_SIGNALS) {
        installed = setDisposition(signal, onStopSignal, SA_RESTART) && installed;
    }
    return installed;
}

} // namespace VeltraPlatform
