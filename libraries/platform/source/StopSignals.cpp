#include "libraries/platform/source/StopSignals.h"

#include <csignal>

namespace VeltraPlatform {

namespace {

const int STOP_SIGNALS[] = {SIGABRT, SIGINT, SIGTERM};

bool setDisposition(int signal, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    return ::sigaction(signal, &action, nullptr) == 0;
}

} // namespace

bool StopSignals::install(Handler handler) {
    bool installed = setDisposition(SIGXFSZ, SIG_IGN, 0);
    for (int signal : STOP_SIGNALS) {
        installed = setDisposition(signal, handler, SA_RESETHAND | SA_RESTART) && installed;
    }
    return installed;
}

} // namespace VeltraPlatform
