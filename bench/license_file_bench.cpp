// Loading a license file must grow linearly with its increments: the poller loads
// every license file of a source on each poll.
#include "shared/library/licensedata/FlexLicConverter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// `count` two-line INCREMENT entries spread over 100 feature names.
std::string licenseText(int64_t count) {
    std::string text = "SERVER host ANY 27000\nVENDOR acmed\n";
    for (int64_t i = 0; i < count; ++i) {
        text += "INCREMENT feature" + std::to_string(i % 100) + " acmed 1.0 permanent 2 \\\n" +
                "\tISSUED=1-jan-2024 VENDOR_STRING=\"customer:ACME ppu:1\" SIGN=S" +
                std::to_string(i) + "\n";
    }
    return text;
}

void BM_LoadLicenseFile(benchmark::State& state) {
    const std::string text = licenseText(state.range(0));
    for (auto _ : state) {
        Veltra::FlexLicConverter converter;
        converter.setFileName(".");
        converter.setFileText(text);
        converter.parse();
        converter.postProcessIncrements();
        benchmark::DoNotOptimize(converter.getTree());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_LoadLicenseFile)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
