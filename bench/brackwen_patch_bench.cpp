// The patching step of the patcher for many sources: loading the source files,
// writing one generated entry per source into the three component files (every
// source names a debug file, so each gets entries in all three) and saving them.
// The time per source should stay flat as the number of sources grows, and so
// should the time per server for a source that names many.
#include "programs/utilities/brackwen/Brackwen.h"
#include "shared/library/common/SystemInfo.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Opening the stream truncates an existing file, so a second call replaces the content. The stream
// is closed when the function returns, so the file is complete before the caller goes on.
void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// A component file with one hand-made entry in its list object, and the poller's
// own status command.
std::string component(const std::string& top, const std::string& list) {
    // The list object's name is a parameter because it differs between the files: tolvane uses
    // license-types, the other two use sources.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Object>\n    <Name>" + top +
           "</Name>\n    <Description>Component</Description>\n    <SubObjects>\n"
           "        <Object>\n            <Name>collect</Name>\n"
           "            <Description>Collection</Description>\n            <SubObjects>\n"
           "                <Object>\n                    <Name>status-command</Name>\n"
           "                    <Description>Status command</Description>\n"
           "                    <Value type=\"FileName\">/opt/bin/lmutil</Value>\n"
           "                </Object>\n            </SubObjects>\n        </Object>\n"
           "        <Object>\n            <Name>" +
           list +
           "</Name>\n            <Description>List</Description>\n            <SubObjects>\n"
           "                <Object>\n                    <Name>handmade</Name>\n"
           "                    <Description>Written by hand</Description>\n"
           "                </Object>\n            </SubObjects>\n        </Object>\n"
           "    </SubObjects>\n</Object>\n";
}

// Owns a temporary directory tree holding the files and directories the patcher is pointed at, and
// removes it when destroyed. The constructor also sets environment variables of the whole process,
// so only the newest tree is in effect: the next benchmark's tree overwrites them.
class PatchTree {
public:
    // Each source names `servers` license servers.
    explicit PatchTree(int sources, int servers = 1) {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // afterwards the pattern itself holds the real directory name.
        std::string pattern = (fs::temp_directory_path() / "veltra-patch-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
        for (const char* directory : {"bin", "conf/Components", "conf/LogMessages", "sources",
                                      "registry", "run", "log", "tmp"}) {
            // Parents are created as well, which is why conf has no entry of its own beside
            // conf/Components and conf/LogMessages.
            fs::create_directories(root_ / directory);
        }
        for (const char* module : {"brackwen.mess", "configuration.mess"}) {
            fs::copy_file(fs::path(VELTRA_SOURCE_DIR) / "LogMessages" / module,
                          root_ / "conf/LogMessages" / module);
        }
        for (const char* program : {"collector", "wrenfold"}) {
            writeFile(root_ / "bin" / program, "#!/bin/sh\nexit 0\n");
            fs::permissions(root_ / "bin" / program, fs::perms::owner_all);
        }
        char line[512];
        // Writes one file per source. The server lines gather in text because their number varies,
        // while the buffer only ever holds one formatted piece.
        for (int source = 0; source < sources; ++source) {
            std::string text;
            for (int server = 0; server < servers; ++server) {
                // Source 7, server 2 gives "server=27000@licsrv00007-000002". With both numbers in
                // the host name, no server appears twice in the tree.
                std::snprintf(line, sizeof line, "server=27000@licsrv%05d-%06d\n", source, server);
                text += line;
            }
            // Reuses the buffer, whose last server line is already in text. The source number goes
            // into the vendor, license file and debug file, so no two sources share any of them.
            std::snprintf(line, sizeof line,
                          "vendor=vendor%05d\nlicense-file=/licenses/server%05d.lic\n"
                          "debug-file=/logs/vendor%05d.log\nhost=collector\n",
                          source, source, source);
            char name[32];
            std::snprintf(name, sizeof name, "source%05d.conf", source);
            writeFile(root_ / "sources" / name, text + line);
        }
        writeFile(root_ / "conf/brackwen.conf", configuration());
        // The pairs own their strings because path() returns temporaries. setenv copies both
        // arguments, and the last argument 1 makes it replace values left by an earlier tree.
        for (const auto& variable : environment()) {
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
        // Comes after the variables are set, so that a reset in a process that has already run
        // another tree is followed by this tree's settings.
        Veltra::SystemInfo::reset();
    }
    ~PatchTree() {
        std::error_code ignored;
        // The overload with an error code reports failure through its argument, so a failed
        // removal does not make the destructor throw.
        fs::remove_all(root_, ignored);
    }

    // Overwrites all three component files with their unpatched text. patch() calls this before
    // each iteration, since otherwise the second one would start from files already holding the
    // first one's generated entries. The file penhalcollector2.xml has penhalcollector as its top
    // object, so file name and object name differ there.
    void installComponents() const {
        writeFile(root_ / "conf/Components/tolvane.xml", component("tolvane", "license-types"));
        writeFile(root_ / "conf/Components/penhalcollector2.xml",
                  component("penhalcollector", "sources"));
        writeFile(root_ / "conf/Components/skerrow.xml", component("skerrow", "sources"));
    }

    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

private:
    // Every directory is given as an absolute path below the root, so root_ must be set before
    // this is called. The lmutil path is the one component() writes as the status command.
    std::string configuration() const {
        return "Veltra (String) = \"\" { directories () = \"\" {\n"
               "    conf (DirName) = \"" +
               path("conf") + "\" { }\n    bin (DirName) = \"" + path("bin") +
               "\" { }\n} }\n"
               "brackwen (String) = \"\" {\n"
               "    collection () = \"\" { flex () = \"\" {\n"
               "        exe (String) = \"collector\" { }\n        type (String) = \"flex\" { }\n"
               "        source (DirName) = \"" +
               path("sources") +
               "\" { }\n        expire (TimeSpan) = \"P0\" { } } }\n"
               "    fixed-configuration () = \"\" { flex () = \"\" {\n"
               "        lmutil (String) = \"/opt/bin/lmutil\" { } } }\n}\n";
    }

    std::vector<std::pair<std::string, std::string>> environment() const {
        return {{"StartupLogDir", path("log")},
                {"VELTRA_REGISTRY_ROOT", path("registry")},
                {"VELTRA_RUN_DIR", path("run")},
                {"VeltraConfDir", path("conf")},
                {"VELTRA_TZ", "+00:00"}};
    }

    fs::path root_;
};

// Shared by both benchmarks, which differ only in the two counts. The tree is built once, before
// the timed loop starts.
void patch(benchmark::State& state, int sources, int servers) {
    PatchTree tree(sources, servers);
    // argv keeps a pointer into this string, so it has to outlive every init() call in the loop.
    const std::string conf = tree.path("conf/brackwen.conf");
    const char* argv[] = {"brackwen", "-c", conf.c_str(), "-!"};
    for (auto _ : state) {
        // Restoring the component files and init() are kept out of the measured time. A new
        // patcher is made for each iteration so that no sources carry over. Its destructor runs at
        // the end of the loop body, after timing has resumed, so tearing it down is counted.
        state.PauseTiming();
        tree.installComponents();
        Veltra::Brackwen brackwen;
        if (!brackwen.init(4, argv)) {
            // SkipWithError only marks the run as failed. The break is what keeps the rest of the
            // body from running.
            state.SkipWithError("init failed");
            break;
        }
        state.ResumeTiming();
        // The order matters: patch() works on what loadSources() read, and it is not called when
        // loading fails.
        if (!brackwen.loadSources() || !brackwen.patch()) {
            state.SkipWithError("patching failed");
            break;
        }
    }
}

void patchSources(benchmark::State& state) {
    const int sources = static_cast<int>(state.range(0));
    patch(state, sources, 1);
    // Turns the total into sources per second: 3 iterations of 4000 sources count as 12000 items.
    // A flat time per source shows as a steady rate across the sizes.
    state.SetItemsProcessed(state.iterations() * sources);
}
// The sizes span a factor of 50. Wall time is used so that waiting for the disk counts too, and
// the iteration count is fixed, so the library does not choose it.
BENCHMARK(patchSources)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One source naming many license servers: the time per server should stay flat.
void patchManyServers(benchmark::State& state) {
    const int servers = static_cast<int>(state.range(0));
    // All servers go into a single source file. A server line takes 32 bytes, so 160000 servers
    // make a file of about 5 MB.
    patch(state, 1, servers);
    state.SetItemsProcessed(state.iterations() * servers);
}
// Eight times as many servers from the smallest to the largest size, so a quadratic step would
// show as a rate falling to about an eighth.
BENCHMARK(patchManyServers)
    ->Arg(20000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
