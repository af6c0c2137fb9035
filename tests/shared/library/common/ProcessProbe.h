#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// Helpers for tests that start real children: a child's id from its pid file,
// and whether it has gone.
namespace ProcessProbe {

// Only a safety net: on a loaded machine a child may take seconds to start or go.
constexpr int kRounds = 3000;

inline int readPid(const std::string& file) {
    for (int round = 0; round < kRounds; ++round) {
        std::ifstream in(file);
        int pid = 0;
        if (in >> pid && pid > 0) {
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Gone, or a zombie left for a reaper that is not this test.
inline bool processGone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const std::string::size_type close = line.rfind(')');
    return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0;
}

inline bool waitGone(int pid) {
    for (int round = 0; round < kRounds && !processGone(pid); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return processGone(pid);
}

} // namespace ProcessProbe
