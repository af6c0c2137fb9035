#include "libraries/platform/source/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>

using VeltraPlatform::StopSignals;

namespace {

volatile std::sig_atomic_t lastSignal = 0;

extern "C" void remember(int signal) {
    lastSignal = signal;
}

void (*dispositionOf(int signal))(int) {
    struct sigaction current = {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// Each signal reaches the handler once; afterwards the default action is back, so a
// second signal would end the process.
TEST(StopSignalsTest, TheFirstStopSignalIsHandledTheSecondEndsTheProcess) {
    for (int signal : {SIGABRT, SIGINT, SIGTERM}) {
        ASSERT_TRUE(StopSignals::install(remember));
        lastSignal = 0;
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_EQ(lastSignal, signal);
        EXPECT_EQ(dispositionOf(signal), SIG_DFL) << signal;
    }
    std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

TEST(StopSignalsTest, AFileSizeLimitDoesNotKillTheProcess) {
    ASSERT_TRUE(StopSignals::install(remember));
    EXPECT_EQ(dispositionOf(SIGXFSZ), SIG_IGN);
    std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace
