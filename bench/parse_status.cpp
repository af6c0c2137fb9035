// The status-text parse alone, once, in a fresh process: the figure to set beside the
// line scan of the speed anchors (bench/poll_vs_anchors.sh).
//
//   parse_status FILE    ->  bytes=N features=N parse_s=S
#include "programs/collectors/license/FlexInterface.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: parse_status FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "parse_status: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> spec = {"27000@perf", "", ""};
    Veltra::FlexInterface flex;
    bool invalid = true;
    const auto start = std::chrono::steady_clock::now();
    flex.parseStatus(text, spec, &invalid, true);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (invalid) {
        std::fprintf(stderr, "parse_status: %s parsed as invalid\n", argv[1]);
        return 1;
    }
    std::printf("bytes=%zu features=%zu parse_s=%.6f\n", text.size(), flex.getFeatures().size(),
                seconds.count());
    return 0;
}
