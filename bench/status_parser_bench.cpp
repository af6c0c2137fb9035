// Throughput and peak memory of the FlexNet status-text parser on generated texts
// shaped like real "lmstat -a" output. Run one benchmark per process (with
// --benchmark_filter) for a peak-memory figure of that size alone.
#include "programs/collectors/license/FlexInterface.h"
#include "shared/library/logger/LogMessenger.h"
#include "shared/library/logger/LoggerCentre.h"
#include "shared/library/logger/LoggerUnit.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kUsersPerFeature = 20;
constexpr std::size_t kMegabyte = 1024 * 1024;

void appendFeature(std::string& text, int index) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "Users of feature%05d:  (Total of 400 licenses issued;  Total of %d licenses in "
                  "use)\n\n  \"feature%05d\" v2023.100, vendor: acmed, expiry: 31-dec-2099\n"
                  "  floating license\n\n",
                  index, kUsersPerFeature + 3, index);
    text += line;
    for (int user = 0; user < kUsersPerFeature; ++user) {
        const int id = (index * 7 + user * 13) % 5000;
        const char* suffix = user % 5 == 0   ? ", 2 licenses"
                             : user % 5 == 1 ? ", 3 licenses  (linger: 300 / 1200)"
                             : user % 5 == 2 ? ", PID: 123456"
                                             : "";
        if (user == kUsersPerFeature - 1) {
            std::snprintf(line, sizeof line,
                          "    user%04d ws%04d /dev/pts/%d (v2023.1) (lic1.corp/27000 %d) queued "
                          "for 1 license\n",
                          id, id, user, index * 100 + user);
        } else {
            std::snprintf(line, sizeof line,
                          "    user%04d ws%04d /dev/pts/%d (v2023.1) (lic1.corp/27000 %d), start "
                          "Mon %d/%d %d:%02d%s\n",
                          id, id, user, index * 100 + user, 1 + index % 12, 1 + user % 28,
                          user % 24, (index + user) % 60, suffix);
        }
        text += line;
    }
    text += "\n";
}

const char* const kStatusHead = "License server status: 27000@lic1.corp\n"
                                "    License file(s) on lic1.corp: /opt/lic/acme.lic:\n\n"
                                "lic1.corp: license server UP (MASTER) v11.16.2\n\n"
                                "Vendor daemon status (on lic1.corp):\n\n  acmed: UP v11.16.2\n\n"
                                "Feature usage info:\n\n";

// A status text of the given number of features, or more until it holds at least
// the given number of bytes. It is made once per process, its room reserved up
// front, so that neither its growth nor a second copy for a repetition adds to
// the peak memory.
const std::string& statusText(int features, std::size_t bytes) {
    static std::map<std::pair<int, std::size_t>, std::string> made;
    std::string& text = made[{features, bytes}];
    if (!text.empty()) {
        return text;
    }
    std::string sample;
    appendFeature(sample, 0);
    const std::size_t perFeature = sample.size() + 64;
    text = kStatusHead;
    text.reserve(std::max(bytes, static_cast<std::size_t>(features) * perFeature) + perFeature);
    for (int index = 0; index < features || text.size() < bytes; ++index) {
        appendFeature(text, index);
    }
    return text;
}

double peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// The process before any text was made.
const double kStartPeak = peakResidentBytes();

void parseLoop(benchmark::State& state, const std::string& text,
               const Veltra::SmartPointer<Veltra::LoggerUnit>& logger) {
    const std::vector<std::string> spec = {"27000@lic1.corp", "", ""};
    std::size_t features = 0;
    for (auto _ : state) {
        Veltra::FlexInterface flex;
        flex.setLogger(logger);
        bool invalid = true;
        flex.parseStatus(text, spec, &invalid, true);
        if (invalid) {
            state.SkipWithError("generated text parsed as invalid");
            return;
        }
        features = flex.getFeatures().size();
        benchmark::DoNotOptimize(features);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["input_mb"] = static_cast<double>(text.size()) / kMegabyte;
    state.counters["features"] = static_cast<double>(features);
    state.counters["peak_rss_mb"] = peakResidentBytes() / kMegabyte;
    state.counters["peak_rss_per_input"] = peakResidentBytes() / static_cast<double>(text.size());
    // What the text and its parse add to the process, per byte of text.
    state.counters["growth_per_input"] =
        (peakResidentBytes() - kStartPeak) / static_cast<double>(text.size());
}

// 3,000 features x 20 users is about 6 MB; 6,000 features is twice that, for
// linearity.
void BM_ParseStatus(benchmark::State& state) {
    const std::string& text = statusText(static_cast<int>(state.range(0)), 0);
    parseLoop(state, text, Veltra::SmartPointer<Veltra::LoggerUnit>());
}
BENCHMARK(BM_ParseStatus)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond)->Repetitions(5);

// A text of 10 MB.
void BM_ParseStatusOfMegabytes(benchmark::State& state) {
    const std::string& text = statusText(0, static_cast<std::size_t>(state.range(0)) * kMegabyte);
    parseLoop(state, text, Veltra::SmartPointer<Veltra::LoggerUnit>());
}
BENCHMARK(BM_ParseStatusOfMegabytes)->Arg(10)->Unit(benchmark::kMillisecond)->Repetitions(5);

// A logger at debug level 0: no debug text may be built, so the cost stays that of
// the run without a logger.
void BM_ParseStatusWithQuietLogger(benchmark::State& state) {
    const std::string& text = statusText(static_cast<int>(state.range(0)), 0);
    Veltra::LoggerUnit::setDebugLevel(0);
    Veltra::SmartPointer<Veltra::LogMessenger> messenger(
        new Veltra::LogMessenger(Veltra::SmartPointer<Veltra::LoggerAgent>()));
    Veltra::SmartPointer<Veltra::LoggerCentre> centre(new Veltra::LoggerCentre(22, messenger));
    parseLoop(state, text,
              Veltra::SmartPointer<Veltra::LoggerUnit>(new Veltra::LoggerUnit(centre, 26)));
}
BENCHMARK(BM_ParseStatusWithQuietLogger)->Arg(3000)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

BENCHMARK_MAIN();
