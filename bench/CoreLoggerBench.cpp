#include "libraries/corelib/source/Ims.h"
#include "libraries/corelib/source/ImsAgent.h"
#include "libraries/corelib/source/ImsMessage.h"
#include "libraries/corelib/source/Logger.h"
#include "libraries/corelib/source/ThreadLock.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace {

class Sink : public VeltraCorelib::ImsAgent {
public:
    Sink() : ImsAgent("sink") { setMessageHook(false, "debug", "debug", "", 0); }
    int32_t handleHookMessage(uint64_t, VeltraCorelib::ImsMessage&) override { return Handled; }
};

// The license-data classes trace this way many thousand times per file. With no
// receiver on the bus (argument 0) nothing should be built or copied; argument 1
// adds one receiver for comparison.
void traceFeature(benchmark::State& state) {
    std::optional<Sink> sink;
    if (state.range(0) > 0) {
        sink.emplace();
    }
    VeltraCorelib::Logger logger("bench");
    VeltraCorelib::ParamStream parameters;
    parameters << "feature" << int32_t(42);
    for (auto _ : state) {
        logger.debug("Bench: Got feature % (%)", parameters);
    }
}
BENCHMARK(traceFeature)->Arg(0)->Arg(1);

// A level-8 trace, which the default levels drop before anything else happens.
void traceBelowTheLevel(benchmark::State& state) {
    VeltraCorelib::Logger logger("bench");
    VeltraCorelib::ParamStream parameters;
    for (auto _ : state) {
        logger.trace("Bench: detail", parameters);
    }
}
BENCHMARK(traceBelowTheLevel);

// The bus lock with its (dropped) traces.
void lockAndUnlock(benchmark::State& state) {
    VeltraCorelib::Ims::instance();
    VeltraCorelib::ThreadLock lock;
    for (auto _ : state) {
        lock.lock(true);
        lock.unlock();
    }
}
BENCHMARK(lockAndUnlock);

} // namespace

BENCHMARK_MAIN();
