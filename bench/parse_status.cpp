// The status-text parse alone, once, in a fresh process: the figure to set beside the
// line scan of the speed anchors (bench/poll_vs_anchors.sh). The text is read whole
// first, as the line scan reads it; only the parse is timed.
//
//   parse_status FILE    ->  bytes=N features=N parse_s=S page_faults=N
#include "programs/collectors/license/FlexInterface.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: parse_status FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::string text(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    if (!in || !in.seekg(0).read(&text[0], static_cast<std::streamsize>(text.size()))) {
        std::fprintf(stderr, "parse_status: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<std::string> spec = {"27000@perf", "", ""};
    Veltra::FlexInterface flex;
    bool invalid = true;
    const long faults = minorFaults();
    const auto start = std::chrono::steady_clock::now();
    flex.parseStatus(text, spec, &invalid, true);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (invalid) {
        std::fprintf(stderr, "parse_status: %s parsed as invalid\n", argv[1]);
        return 1;
    }
    std::printf("bytes=%zu features=%zu parse_s=%.6f page_faults=%ld\n", text.size(),
                flex.getFeatures().size(), seconds.count(), minorFaults() - faults);
    return 0;
}
