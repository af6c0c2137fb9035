/*
 * Checks what a process does once its stop signals are installed. The first test judges a forked
 * child by its exit status, the second reads a disposition back from the kernel.
 */
#include "libraries/platform/source/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using VeltraPlatform::StopSignals;

namespace {

// Set only in a child, so each new child inherits 0. The type is one a handler may write.
volatile std::sig_atomic_t lastSignal = 0;

extern "C" void remember(int signal) {
    lastSignal = signal;
}

void (*dispositionOf(int signal))(int) {
    struct sigaction current = {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// The first signal reaches the handler; a second one ends the process by that
// signal. Tried in a child of the test, which the second signal ends.
TEST(StopSignalsTest, TheFirstStopSignalIsHandledTheSecondEndsTheProcess) {
    for (int signal : {SIGABRT, SIGINT, SIGTERM}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // raise returns after the handler has run, so lastSignal can be compared at once. Exit
            // 1 means the first signal was not handled, exit 2 that the second was survived.
            if (!StopSignals::install(remember) || std::raise(signal) != 0 ||
                lastSignal != signal) {
                ::_exit(1);
            }
            std::raise(signal);
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << signal << ": exit " << WEXITSTATUS(status);
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, signal);
    }
}

TEST(StopSignalsTest, AFileSizeLimitDoesNotKillTheProcess) {
    ASSERT_TRUE(StopSignals::install(remember));
    // When ignored, a write beyond the limit fails with EFBIG instead.
    EXPECT_EQ(dispositionOf(SIGXFSZ), SIG_IGN);
    // Dispositions belong to the whole process, so later tests need the defaults back.
    std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace
