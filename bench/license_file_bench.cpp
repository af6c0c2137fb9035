// Loading a license file must grow linearly with its increments and its continued
// lines, and so must the tree operations the load uses: the poller loads every
// license file of a source on each poll.
#include "shared/library/licensedata/FlexLicConverter.h"
#include "shared/library/licensedata/Node.h"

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

// One FEATURE entry continued over `count` lines of key=value pairs.
std::string continuedText(int64_t count) {
    std::string text = "FEATURE solver acmed 1.0 permanent 2 \\\n";
    for (int64_t i = 0; i < count; ++i) {
        text += "\tNOTICE=\"line " + std::to_string(i) + "\" \\\n";
    }
    return text + "\tSIGN=S1\n";
}

void loadText(benchmark::State& state, const std::string& text) {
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

void BM_LoadLicenseFile(benchmark::State& state) {
    loadText(state, licenseText(state.range(0)));
}

void BM_LoadContinuedFeature(benchmark::State& state) {
    loadText(state, continuedText(state.range(0)));
}

// Building a node of `count` children under two repeated names and removing one of
// the names: both steps must stay linear in the number of children.
void BM_RemoveRepeatedChildren(benchmark::State& state) {
    for (auto _ : state) {
        Veltra::Node root = Veltra::Node::createRoot("root");
        for (int64_t i = 0; i < state.range(0); ++i) {
            root.addChild(i % 2 == 0 ? "keep" : "drop");
        }
        root.removeChild("drop");
        benchmark::DoNotOptimize(root.childCount());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_LoadLicenseFile)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadContinuedFeature)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_RemoveRepeatedChildren)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
