/*
 * Runs the patcher as a single instance and turns the outcome into an exit code. The stop handler
 * is installed before the instance lock is taken, and only the holder of the lock goes on to init
 * and run. Once the lock is held, both ways out release it before the Brackwen object is
 * destroyed.
 */
#include "libraries/platform/source/StopSignals.h"
#include "programs/utilities/brackwen/Brackwen.h"
#include "programs/utilities/brackwen/BrackwenLog.h"
#include "programs/utilities/brackwen/BrackwenMessage.h"
#include "shared/library/common/Monopoly.h"
#include "shared/library/common/SystemInfo.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

extern "C" void onSignal(int signal) {
    Veltra::Brackwen::onSignal(signal);
}

// A run directory that is refused (or a lock file that cannot be kept) stops the
// patcher: the reason goes to the error stream and, once init has set logging up,
// to the log.
int lockUnusable(const Veltra::Monopoly& instance, int argc, char** argv) {
    // An empty reason means that only an error number describes the failure, so the text is built
    // from the lock location and strerror.
    const std::string reason = instance.getReason().empty()
                                   ? Veltra::Monopoly::getLocation() + ": " +
                                         std::strerror(instance.getError())
                                   : instance.getReason();
    std::cerr << "brackwen: " << reason << std::endl;
    Veltra::Brackwen brackwen;
    // The result of init is ignored because the exit code is the same either way, and the reason
    // has already reached the error stream.
    brackwen.init(argc, argv);
    Veltra::BrackwenLog::log(Veltra::LogSink::SEVERITY_ERROR,
                             Veltra::BrackwenMessage::RUN_DIRECTORY_REFUSED, reason);
    return Veltra::Brackwen::EXIT_INIT_FAILED;
}

} // namespace

int main(int argc, char** argv) {
    using Veltra::Brackwen;
    Veltra::SystemInfo::setApplication(argc > 0 ? argv[0] : "brackwen", "Client");
    VeltraPlatform::StopSignals::install(onSignal);

    Veltra::Monopoly instance(Brackwen::INSTANCE_LOCK);
    if (!instance.enforce()) {
        // A refusal with error number 0 means the lock is already taken, which ends the program
        // without a message.
        return instance.getError() != 0 ? lockUnusable(instance, argc, argv)
                                        : Brackwen::EXIT_ALREADY_RUNNING;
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
    // A stop request outranks the result of run, even when run succeeded.
    if (Brackwen::stopRequested()) {
        return Brackwen::EXIT_SIGNALLED;
    }
    return succeeded ? Brackwen::EXIT_OK : Brackwen::EXIT_RUN_FAILED;
}
