// A whole poll: the poller configured from a file, the stand-in command runner
// starting the stand-in status tool, which prints a generated 10 MB status text,
// parsing, and one sealed block appended to the usage data file. Reports the wall
// time per poll and the peak resident memory of the process (peak_rss_mb).
#include "programs/collectors/skerrow/Skerrow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

// The product of the two constants sets the size of the text, and the second is also printed as
// the licenses in use, so each section's header agrees with its checkout lines.
const int FEATURES = 960;
const int USERS_PER_FEATURE = 100;

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// About 10 MB (96,000 checkouts): FEATURES sections of USERS_PER_FEATURE checkouts each.
std::string generatedStatus() {
    std::string text = "lmutil - Copyright (c) 1989-2019 Example Software LLC.\n"
                       "Flexible License Manager status on Tue 6/9/2020 14:05\n\n"
                       "License server status: 27000@benchsrv\n\n"
                       "  benchsrv: license server UP (MASTER) v11.16.2\n\n"
                       "Vendor daemon status (on benchsrv):\n\n"
                       "   benchvend: UP v11.16.2\n\n"
                       "Feature usage info:\n\n";
    // Holds one formatted piece at a time. The longest is the section header, at roughly 150
    // characters.
    char line[256];
    for (int feature = 0; feature < FEATURES; ++feature) {
        std::snprintf(line, sizeof line,
                      "Users of feature%04d:  (Total of 500 licenses issued;  Total of %d "
                      "licenses in use)\n\n  \"feature%04d\" v3.1, vendor: benchvend\n"
                      "  floating license\n\n",
                      feature, USERS_PER_FEATURE, feature);
        text += line;
        for (int user = 0; user < USERS_PER_FEATURE; ++user) {
            // Feature 2, user 37 gives handle 237 and start time 15:37 (8 + 37 % 10, and 37 % 60).
            // Handles run from 0 to 95999 without repeating, while the same 100 user names return
            // in every feature.
            std::snprintf(line, sizeof line,
                          "    user%05d workstation%05d workstation%05d:0.0 (v3.1) "
                          "(benchsrv/27000 %d), start Tue 6/9 %d:%02d\n",
                          user, user, user, feature * USERS_PER_FEATURE + user, 8 + user % 10,
                          user % 60);
            text += line;
        }
        text += "\n";
    }
    return text;
}

// Owns a temporary directory tree with the tools, license file, status text and configuration of
// one poller, and removes it when destroyed. The environment variables it sets stay in the
// process.
class PollTree {
public:
    PollTree() {
        std::string pattern = (fs::temp_directory_path() / "veltra-poll-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
        for (const char* directory : {"bin", "conf", "licenses", "registry", "run", "log", "tmp"}) {
            // The data directory is not among these: it is the working directory named in the
            // configuration, expected to appear during a poll and removed by clearData().
            fs::create_directories(root_ / directory);
        }
        const fs::path tools = VELTRA_TOOLS_DIR;
        // The tools are copied into the tree because the configuration and InstallDir refer to
        // paths below the root.
        fs::copy_file(tools / "veltra_exec", root_ / "bin/veltra_exec");
        fs::copy_file(tools / "lmutil", root_ / "bin/lmutil");
        // Host, port and vendor match those in generatedStatus(): benchsrv, 27000 and benchvend.
        writeFile(root_ / "licenses/bench.lic", "SERVER benchsrv 0050569A0001 27000\n"
                                                "VENDOR benchvend\n");
        // Generated once here, before the timed loop, so making the 10 MB text is not part of the
        // time per poll.
        writeFile(root_ / "licenses/bench.lic.status", generatedStatus());
        writeFile(root_ / "conf/skerrow.conf", configuration());
        for (const auto& variable : environment()) {
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
    }
    ~PollTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    // Removes the whole working directory with its usage data. With the error code overload a
    // failed removal does not throw.
    void clearData() const {
        std::error_code ignored;
        fs::remove_all(root_ / "data", ignored);
    }

private:
    std::string configuration() const {
        // Defines a single source, bench, so one poll covers one license file. The status command
        // is the copied lmutil, given by absolute path.
        return "Veltra (String) = \"\" { directories () = \"\" { conf (DirName) = \"" +
               path("conf") +
               "\" { } } }\n"
               "skerrow (String) = \"\" {\n"
               "  temp-dir (DirName) = \"" +
               path("temp") + "\" { }\n  working-dir (DirName) = \"" + path("data") +
               "\" { }\n  collect () = \"\" { status-command (FileName) = \"" + path("bin/lmutil") +
               "\" { } }\n  sources () = \"\" { bench () = \"\" {\n"
               "    product-name (String) = \"Bench_%vendor%\" { }\n"
               "    license-file (FileName) = \"" +
               path("licenses/bench.lic") + "\" { } } }\n}\n";
    }

    // InstallDir gets path(""), which is the root with a trailing slash.
    std::vector<std::pair<std::string, std::string>> environment() const {
        return {{"InstallDir", path("")},
                {"StartupLogDir", path("log")},
                {"VELTRA_REGISTRY_ROOT", path("registry")},
                {"VELTRA_RUN_DIR", path("run")},
                {"TMPDIR", path("tmp")},
                {"VELTRA_TZ", "+00:00"},
                {"veltra_hostname", "benchhost"}};
    }

    fs::path root_;
};

// Linux reports ru_maxrss in kilobytes, so 204800 becomes 200 MB. It is a high-water mark of this
// process since its start, which includes building the status text, and it never goes down.
double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void wholePoll(benchmark::State& state) {
    PollTree tree;
    // argv points into this string, so it must live as long as the loop.
    const std::string conf = tree.path("conf/skerrow.conf");
    const char* argv[] = {"skerrow", "-c", conf.c_str()};
    for (auto _ : state) {
        // Construction and configure() are inside the measured time, as they belong to a whole
        // poll. A new poller per iteration keeps one poll's state out of the next.
        Veltra::Skerrow skerrow(3, argv);
        if (!skerrow.configure()) {
            state.SkipWithError("configuration failed");
            break;
        }
        skerrow.runSources();
        state.PauseTiming();
        // The written file is the evidence that the poll worked. The existence test comes first
        // because is_empty() throws for a missing path.
        if (!fs::exists(tree.path("data")) || fs::is_empty(tree.path("data"))) {
            state.SkipWithError("no usage data file written");
            break;
        }
        // Without this, the file of one poll would satisfy the check after the next one, and later
        // polls would append to a growing file. It runs while the timer is paused.
        tree.clearData();
        state.ResumeTiming();
    }
    // Read once after the loop, so the figure is the peak over all iterations.
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}
// Wall time is needed because the status tool runs in a separate process, whose work this
// process's CPU time does not show.
BENCHMARK(wholePoll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
