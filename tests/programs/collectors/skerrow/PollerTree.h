#pragma once

// Helpers of the poller's end-to-end tests (header only: each test file is its own
// program).

#include "tests/programs/collectors/skerrow/ExpectedSeal.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace SkerrowTest {

namespace fs = std::filesystem;

// One configured source: its entry name and its settings, each a name, a type and a
// value ("product-name", "String", "Design_%vendor%").
struct SourceEntry {
    struct Setting {
        std::string name;
        std::string type;
        std::string value;
    };
    std::string name;
    std::vector<Setting> settings;
};

using VeltraTest::ProgramRun;

// One block of a usage data file: its lines without the seal, and the seal line.
struct DataBlock {
    std::vector<std::string> lines;
    std::string seal;
};

inline std::vector<std::string> splitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < content.size()) {
        const std::string::size_type end = content.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Splits a data file into its blocks; a block ends with its seal line, or with "@END"
// when the file carries no seals.
inline std::vector<DataBlock> splitBlocks(const std::string& content, bool sealed) {
    std::vector<DataBlock> blocks;
    DataBlock current;
    bool ended = false;
    for (const std::string& line : splitLines(content)) {
        if (ended && sealed) {
            current.seal = line;
            blocks.push_back(current);
            current = DataBlock();
            ended = false;
            continue;
        }
        current.lines.push_back(line);
        if (line == "@END") {
            ended = true;
            if (!sealed) {
                blocks.push_back(current);
                current = DataBlock();
                ended = false;
            }
        }
    }
    if (!current.lines.empty()) {
        blocks.push_back(current); // an unfinished block: the tests notice the missing end
    }
    return blocks;
}

// The lines after the line `from` up to the next section line or "@END".
inline std::vector<std::string> section(const DataBlock& block, const std::string& from) {
    std::vector<std::string> lines;
    auto it = std::find(block.lines.begin(), block.lines.end(), from);
    if (it == block.lines.end()) {
        return lines;
    }
    for (++it; it != block.lines.end() && *it != "@END" && *it != "USAGE:"; ++it) {
        lines.push_back(*it);
    }
    return lines;
}

inline bool hasLine(const DataBlock& block, const std::string& line) {
    return std::find(block.lines.begin(), block.lines.end(), line) != block.lines.end();
}

inline bool hasLineStarting(const DataBlock& block, const std::string& prefix) {
    return std::any_of(block.lines.begin(), block.lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

inline std::string valueOf(const DataBlock& block, const std::string& key) {
    for (const std::string& line : block.lines) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::string();
}

// A status text like the design fixture's with `features` more features of the
// vendor "cadvend", each with `users` checkouts: a block of many megabytes.
inline std::string largeStatus(int features, int users) {
    std::string text = VeltraTest::readFile(VeltraTest::fixturePath("skerrow/design.status"));
    text.erase(text.find("Users of solver:"));
    char line[256];
    for (int feature = 0; feature < features; ++feature) {
        std::snprintf(line, sizeof line,
                      "Users of feat%05d:  (Total of %d licenses issued;  Total of %d licenses in "
                      "use)\n\n  \"feat%05d\" v1.0, vendor: cadvend, expiry: permanent\n"
                      "  floating license\n\n",
                      feature, users, users, feature);
        text += line;
        for (int user = 0; user < users; ++user) {
            std::snprintf(line, sizeof line,
                          "    user%04d ws%04d ws%04d:0 (v1.0) (licsrv1/27000 %d), start Mon 3/2 "
                          "8:15\n",
                          user, user, user, 100 + user);
            text += line;
        }
        text += "\n";
    }
    return text;
}

// A suite tree in a temp directory for running the built poller: bin/ with the
// stand-in runner and status tool, conf/ with the message catalogue, licenses/ and
// servers/ with license files and recorded status texts, and empty directories for
// the registry, named objects, logs, temporary files and the data files.
class PollerTree {
public:
    PollerTree() {
        for (const char* directory :
             {"bin", "conf/LogMessages", "licenses", "servers", "registry", "run", "log", "tmp"}) {
            fs::create_directories(path(directory));
        }
        fs::copy_file(VeltraTest::toolPath("veltra_exec"), path("bin/veltra_exec"));
        fs::copy_file(VeltraTest::toolPath("lmutil"), path("bin/lmutil"));
        for (const char* module : {"skerrow", "configuration"}) {
            const std::string name = std::string(module) + ".mess";
            fs::copy_file(std::string(VELTRA_SOURCE_DIR) + "/LogMessages/" + name,
                          path("conf/LogMessages/" + name));
        }
    }

    std::string path(const std::string& relative) const { return dir_.file(relative); }

    // licenses/<name>.lic with the status fixture as its recorded status text.
    std::string addLicense(const std::string& name, const std::string& statusFixture) const {
        const std::string license = path("licenses/" + name + ".lic");
        fs::copy_file(VeltraTest::fixturePath("skerrow/design.lic"), license,
                      fs::copy_options::overwrite_existing);
        fs::copy_file(VeltraTest::fixturePath("skerrow/" + statusFixture), license + ".status",
                      fs::copy_options::overwrite_existing);
        return license;
    }

    // The recorded status text of a license server such as 27000@licsrv1.
    void addServer(const std::string& server, const std::string& statusFixture) const {
        fs::copy_file(VeltraTest::fixturePath("skerrow/" + statusFixture),
                      path("servers/" + server + ".status"));
    }

    void makeHang(const std::string& licensePath) const { write(licensePath + ".hang", ""); }

    void write(const std::string& file, const std::string& content) const {
        std::ofstream out(file, std::ios::binary);
        out << content;
    }

    // skerrow.conf with the tree's directories, the global status command and the
    // sources; a key named in `omit` is left out, `extra` goes into the skerrow block.
    void writeConfiguration(const std::vector<SourceEntry>& sources,
                            const std::vector<std::string>& omit = {},
                            const std::string& extra = std::string()) const {
        auto keep = [&](const std::string& key) {
            return std::find(omit.begin(), omit.end(), key) == omit.end();
        };
        std::ostringstream conf;
        conf << "Veltra (String) = \"\" {\n    directories () = \"\" {\n"
             << "        conf (DirName) = \"" << path("conf") << "\" { }\n    }\n}\n";
        conf << "skerrow (String) = \"\" {\n"
             << "    log () = \"\" { debug-level (Integer) = " << debugLevel << " { } "
             << logSettings << "}\n";
        if (keep("skerrow.temp-dir")) {
            conf << "    temp-dir (DirName) = \"" << path("temp") << "\" { }\n";
        }
        if (keep("skerrow.working-dir")) {
            conf << "    working-dir (DirName) = \"" << path("data") << "\" { }\n";
        }
        if (keep("skerrow.collect.status-command")) {
            conf << "    collect () = \"\" { status-command (FileName) = \"" << path("bin/lmutil")
                 << "\" { } }\n";
        }
        conf << extra;
        if (keep("skerrow.sources")) {
            conf << "    sources () = \"\" {\n";
            for (const SourceEntry& source : sources) {
                conf << "        " << source.name << " () = \"\" {\n";
                for (const SourceEntry::Setting& setting : source.settings) {
                    if (keep("skerrow.sources." + source.name + "." + setting.name)) {
                        conf << "            " << setting.name << " (" << setting.type << ") = \""
                             << setting.value << "\" { }\n";
                    }
                }
                conf << "        }\n";
            }
            conf << "    }\n";
        }
        conf << "}\n";
        write(configurationPath(), conf.str());
    }

    std::string configurationPath() const { return path("conf/skerrow.conf"); }

    // More entries of "skerrow.log" for writeConfiguration.
    std::string logSettings;
    // The poller's debug level; a poll of a large status text logs less.
    int debugLevel = 5;

    // Runs the poller with the tree's environment plus `extra`, and waits for it.
    ProgramRun run(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& extra = {}) const {
        return VeltraTest::runProgram(program(), arguments, environment(extra), dir_.path(),
                                      path("stdout.txt"), path("stderr.txt"));
    }

    // Runs the poller through a wrapper program (its arguments first, then the
    // poller and `arguments`), and waits for it.
    ProgramRun runUnder(const std::vector<std::string>& wrapper,
                        const std::vector<std::string>& arguments) const {
        std::vector<std::string> all(wrapper.begin() + 1, wrapper.end());
        all.push_back(program());
        all.insert(all.end(), arguments.begin(), arguments.end());
        return VeltraTest::runProgram(wrapper.front(), all, environment({}), dir_.path(),
                                      path("stdout.txt"), path("stderr.txt"));
    }

    // Starts the poller without waiting; its output goes to files named after `tag`.
    int start(const std::vector<std::string>& arguments, const std::string& tag,
              const std::map<std::string, std::string>& extra = {}) const {
        return VeltraTest::spawnProgram(program(), arguments, environment(extra), dir_.path(),
                                        path(tag + ".out"), path(tag + ".err"));
    }

    static int wait(int pid) { return VeltraTest::waitProgram(pid); }

    // The data files (without ".torn" companions).
    std::vector<std::string> dataFiles() const {
        std::vector<std::string> files = names(path("data"));
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const std::string& name) {
                                       return name.size() > 5 &&
                                              name.compare(name.size() - 5, 5, ".torn") == 0;
                                   }),
                    files.end());
        return files;
    }
    std::string dataFile(const std::string& name) const {
        return VeltraTest::readFile(path("data/" + name));
    }
    std::string debugLog() const { return VeltraTest::readFile(path("log/SkerrowDebugLog.log")); }
    // Left in $TMPDIR or in the poller's temp directory.
    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> files = names(path("tmp"));
        const std::vector<std::string> inTemp = names(path("temp"));
        files.insert(files.end(), inTemp.begin(), inTemp.end());
        return files;
    }

    // True while a process runs whose command line mentions the tree.
    bool processRunsInTree() const { return VeltraTest::processMentions(dir_.path()); }

    // A source polling the license file with the global status command.
    static SourceEntry licenseSource(const std::string& name, const std::string& licensePath) {
        return SourceEntry{name,
                           {{"product-name", "String", "Design_%vendor%"},
                            {"license-file", "FileName", licensePath}}};
    }

private:
    static std::vector<std::string> names(const std::string& directory) {
        std::vector<std::string> found;
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory, ignored)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::map<std::string, std::string>
    environment(const std::map<std::string, std::string>& extra) const {
        std::map<std::string, std::string> values = {
            {"PATH", "/usr/bin:/bin"},
            {"TMPDIR", path("tmp")},
            {"VELTRA_REGISTRY_ROOT", path("registry")},
            {"VELTRA_RUN_DIR", path("run")},
            {"VELTRA_TZ", "+00:00"},
            {"InstallDir", dir_.path()},
            {"VeltraInstallDir", dir_.path()},
            {"VeltraConfDir", path("conf")},
            {"StartupLogDir", path("log")},
            {"LMUTIL_STANDIN_DIR", path("servers")},
            {"veltra_hostname", "pollhost"},
        };
        for (const auto& entry : extra) {
            values[entry.first] = entry.second;
        }
        return values;
    }

public:
    static std::string program() { return VeltraTest::binaryDir() + "/skerrow"; }

private:
    VeltraTest::TempDir dir_;
};

// The name of a data file the tree's poller writes at `seconds` (its zone is UTC).
inline std::string dataFileName(const std::string& product, const std::string& source,
                                int seconds) {
    const std::time_t time = seconds;
    std::tm fields{};
    gmtime_r(&time, &fields);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H", &fields);
    return "flex-" + product + "-" + source + "-" + stamp + ".data";
}

// The one data file of a tree, split into sealed blocks whose seals must match.
inline std::vector<DataBlock> sealedBlocks(const PollerTree& tree, const std::string& name) {
    std::vector<DataBlock> blocks = splitBlocks(tree.dataFile(name), true);
    for (const DataBlock& block : blocks) {
        EXPECT_EQ(expectedSeal(block.lines), block.seal) << name;
    }
    return blocks;
}

} // namespace SkerrowTest
