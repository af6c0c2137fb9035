// Reading and looking up configuration files with many entries: both should
// grow linearly with the number of entries.
#include "shared/library/common/ConfReader.h"

#include <benchmark/benchmark.h>

#include <list>
#include <string>

namespace {

// A count of 2 gives source0 and source1 side by side in one sources object, so the text grows in
// width while its nesting depth stays the same.
std::string manyEntries(int count) {
    std::string text = "sources () = \"\" {\n";
    for (int index = 0; index < count; ++index) {
        const std::string name = "source" + std::to_string(index);
        text += "  " + name + " () = \"\" { product-name (String) = \"" + name +
                "\" { } active (Bool) = true { } }\n";
    }
    return text + "}\n";
}

void parseEntries(benchmark::State& state) {
    const std::string text = manyEntries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new reader per iteration, so each parse starts empty; building and destroying it is
        // timed as well.
        Veltra::ConfReader reader;
        reader.buildFromText(text, "bench.conf");
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
}
// Runs 256, 1024, 4096, 16384 and 65536 entries. Complexity() without an argument fits the best
// matching curve.
BENCHMARK(parseEntries)->RangeMultiplier(4)->Range(256, 65536)->Complexity();

void lookUpEveryEntry(benchmark::State& state) {
    Veltra::ConfReader reader;
    reader.buildFromText(manyEntries(static_cast<int>(state.range(0))), "bench.conf");
    std::list<std::string> names;
    reader.getSubObjects("sources", names);
    // One iteration looks up all names, so linear growth here means a constant cost per lookup.
    for (auto _ : state) {
        for (const std::string& name : names) {
            std::string value;
            benchmark::DoNotOptimize(reader.getString("sources." + name + ".product-name", value));
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(lookUpEveryEntry)->RangeMultiplier(4)->Range(256, 65536)->Complexity();

} // namespace

BENCHMARK_MAIN();
