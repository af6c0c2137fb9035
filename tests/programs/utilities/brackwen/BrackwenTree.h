#pragma once

// Helpers of the patcher's tests (header only: each test file is its own program):
// a suite tree in a temp directory with bin/, conf/ (Components/, LogMessages/),
// the collectors' source directories, and the registry, named objects and logs of
// the tree.

#include "programs/utilities/brackwen/Brackwen.h"
#include "shared/library/common/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <utime.h>

namespace BrackwenTest {

namespace fs = std::filesystem;

// One entry under "brackwen.collection".
struct CollectorEntry {
    std::string name;
    // Program name in bin/ (written to the "exe" key); empty: the key is left out.
    std::string exe;
    // Empty: the key "type" is left out.
    std::string type = "flex";
    // Empty: the key "expire" is left out.
    std::string expire;
};

// A collector whose program in bin/ has its name; expire as for CollectorEntry.
inline CollectorEntry collector(const std::string& name,
                                const std::string& expire = std::string()) {
    CollectorEntry entry;
    entry.name = name;
    entry.exe = name;
    entry.expire = expire;
    return entry;
}

using VeltraTest::ProgramRun;

inline std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

class BrackwenTree {
public:
    BrackwenTree() {
        for (const char* directory : {"bin", "conf/Components", "conf/LogMessages", "registry",
                                      "run", "log", "tmp", "sources"}) {
            fs::create_directories(path(directory));
        }
        for (const char* module : {"brackwen", "configuration"}) {
            const std::string name = std::string(module) + ".mess";
            fs::copy_file(std::string(VELTRA_SOURCE_DIR) + "/LogMessages/" + name,
                          path("conf/LogMessages/" + name));
        }
        writeScript("wrenfold", "printf '%s\\n' \"$@\" > " + quoted(path("wrenfold.args.part")) +
                                    "\nmv " + quoted(path("wrenfold.args.part")) + " " +
                                    quoted(path("wrenfold.args")) + "\n");
    }

    std::string path(const std::string& relative) const { return dir_.file(relative); }
    std::string root() const { return dir_.path(); }

    void write(const std::string& file, const std::string& content) const {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream out(file, std::ios::binary);
        out << content;
    }

    // bin/<name>: a shell script with the body.
    std::string writeScript(const std::string& name, const std::string& body) const {
        const std::string file = path("bin/" + name);
        write(file, "#!/bin/sh\n" + body);
        fs::permissions(file,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        return file;
    }

    // A collector that ends at once (its sources are written by the test).
    std::string writeCollector(const std::string& name) const {
        return writeScript(name, "exit 0\n");
    }

    std::string sourceDir(const std::string& collector) const {
        return path("sources/" + collector) + "/";
    }

    std::string writeSource(const std::string& collector, const std::string& file,
                            const std::string& content) const {
        const std::string full = sourceDir(collector) + file;
        write(full, content);
        return full;
    }

    void installComponents() const {
        for (const char* name : {"tolvane.xml", "penhalcollector2.xml", "skerrow.xml"}) {
            fs::copy_file(VeltraTest::fixturePath(std::string("brackwen/") + name), component(name),
                          fs::copy_options::overwrite_existing);
        }
    }
    std::string component(const std::string& name) const { return path("conf/Components/" + name); }
    std::string readComponent(const std::string& name) const {
        return VeltraTest::readFile(component(name));
    }

    // brackwen.conf with the tree's directories, the collectors and `extra` inside
    // the brackwen block.
    void writeConfiguration(const std::vector<CollectorEntry>& collectors,
                            const std::string& extra = std::string(),
                            bool withDirectories = true) const {
        std::ostringstream conf;
        if (withDirectories) {
            conf << "Veltra (String) = \"\" { directories () = \"\" {\n"
                 << "    conf (DirName) = "
                 << quoted(confDirectory.empty() ? path("conf") : confDirectory) << " { }\n"
                 << "    bin (DirName) = "
                 << quoted(binDirectory.empty() ? path("bin") : binDirectory) << " { }\n} }\n";
        }
        conf << "brackwen (String) = \"\" {\n"
             << "    log () = \"\" { debug-level (Integer) = " << debugLevel << " { } }\n";
        if (!collectorTimeout.empty()) {
            conf << "    collector-timeout (Integer) = " << collectorTimeout << " { }\n";
        }
        conf << "    collection () = \"\" {\n";
        for (const CollectorEntry& collector : collectors) {
            conf << "        " << collector.name << " () = \"\" {\n";
            if (!collector.exe.empty()) {
                conf << "            exe (String) = " << quoted(collector.exe) << " { }\n";
            }
            if (!collector.type.empty()) {
                conf << "            type (String) = " << quoted(collector.type) << " { }\n";
            }
            conf << "            source (DirName) = " << quoted(sourceDir(collector.name))
                 << " { }\n";
            if (!collector.expire.empty()) {
                conf << "            expire (TimeSpan) = " << quoted(collector.expire) << " { }\n";
            }
            conf << "        }\n";
        }
        conf << "    }\n" << extra << "}\n";
        write(configurationPath(), conf.str());
    }

    std::string configurationPath() const { return path("conf/brackwen.conf"); }

    // Settings of writeConfiguration: the collector time-out (empty: left out), the
    // debug level, the bin and the configuration directory (empty: the tree's bin/
    // and conf/).
    std::string collectorTimeout = "30";
    std::string debugLevel = "5";
    std::string binDirectory;
    std::string confDirectory;
    std::string debugLog() const { return VeltraTest::readFile(path("log/BrackwenDebugLog.log")); }

    // Whether the debug log holds the numbered message with that severity.
    bool logged(const std::string& severity, int number) const {
        return loggedWith(severity, number, std::string());
    }

    // Whether the debug log holds a line of the numbered message with that severity
    // whose text holds `fragment`.
    bool loggedWith(const std::string& severity, int number, const std::string& fragment) const {
        const std::string id =
            "(47.56." + std::string(number < 10 ? "0" : "") + std::to_string(number) + ")";
        std::istringstream lines(debugLog());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, severity.size(), severity) == 0 &&
                line.find(id) != std::string::npos && line.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The arguments the stand-in wrenfold was started with, one a line; empty when it
    // has not run (waits a bounded while: it is started and not waited for).
    std::string wrenfoldArguments() const {
        for (int round = 0; round < 400 && !fs::exists(path("wrenfold.args")); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return VeltraTest::readFile(path("wrenfold.args"));
    }

    // True while a process runs whose command line mentions the tree.
    bool processRunsInTree() const { return VeltraTest::processMentions(dir_.path()); }

    // processRunsInTree after giving started programs (the builder is not waited
    // for) a bounded while to end.
    bool processStaysInTree() const {
        for (int round = 0; round < 200 && processRunsInTree(); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return processRunsInTree();
    }

    bool wrenfoldStarted() const { return fs::exists(path("wrenfold.args")); }

    // The environment of a run inside the test process.
    class Environment {
    public:
        explicit Environment(const BrackwenTree& tree) {
            for (const auto& variable : tree.environmentValues({})) {
                guards_.emplace_back(new VeltraTest::EnvGuard(variable.first, variable.second));
            }
            Veltra::SystemInfo::reset();
            Veltra::Brackwen::resetStopRequested();
        }
        ~Environment() { Veltra::SystemInfo::reset(); }

    private:
        std::vector<std::unique_ptr<VeltraTest::EnvGuard>> guards_;
    };

    // init with "-c <configuration>" and the extra arguments.
    bool init(Veltra::Brackwen& brackwen, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> arguments = {"brackwen", "-c", configurationPath()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::vector<const char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        return brackwen.init(static_cast<int>(argv.size()), argv.data());
    }

    // Runs the built patcher with the tree's environment plus `extra`, and waits.
    ProgramRun run(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& extra = {}) const {
        return VeltraTest::runProgram(VeltraTest::binaryDir() + "/brackwen", arguments,
                                      environmentValues(extra), dir_.path(), path("stdout.txt"),
                                      path("stderr.txt"));
    }

    std::map<std::string, std::string>
    environmentValues(const std::map<std::string, std::string>& extra) const {
        std::map<std::string, std::string> values = {
            {"PATH", "/usr/bin:/bin"},
            {"TMPDIR", path("tmp")},
            {"VELTRA_REGISTRY_ROOT", path("registry")},
            {"VELTRA_RUN_DIR", path("run")},
            {"VELTRA_TZ", "+00:00"},
            {"VeltraInstallDir", root()},
            {"VeltraConfDir", path("conf")},
            {"StartupLogDir", path("log")},
        };
        for (const auto& entry : extra) {
            values[entry.first] = entry.second;
        }
        return values;
    }

private:
    VeltraTest::TempDir dir_;
};

// Sets the access and modification times of the file (seconds since 1970).
inline void setModified(const std::string& path, long long seconds) {
    utimbuf times{};
    times.actime = static_cast<time_t>(seconds);
    times.modtime = static_cast<time_t>(seconds);
    ASSERT_EQ(0, utime(path.c_str(), &times));
}

// The document of a component file's text; none, and a failure of the test, when
// the patcher cannot parse it.
inline std::unique_ptr<Veltra::ComponentXml::Document> parseComponent(const std::string& text) {
    std::string error;
    std::unique_ptr<Veltra::ComponentXml::Document> document =
        Veltra::ComponentXml::parseDocument(text, error);
    EXPECT_TRUE(document != nullptr) << error;
    return document;
}

// The names of the objects in the SubObjects of the object at path.
inline std::vector<std::string> childNames(Veltra::ComponentXml::Document& document,
                                           const std::string& path) {
    using Veltra::ComponentXml;
    std::vector<std::string> names;
    ComponentXml::Element* children =
        ComponentXml::childByValue(ComponentXml::findObject(document, path), "SubObjects");
    for (ComponentXml::Element* child = children == nullptr ? nullptr
                                                            : children->FirstChildElement("Object");
         child != nullptr; child = child->NextSiblingElement("Object")) {
        names.push_back(ComponentXml::getName(child));
    }
    return names;
}

// The same for the object at path in a component file of the tree.
inline std::vector<std::string> listNames(const BrackwenTree& tree, const std::string& file,
                                          const std::string& path) {
    std::unique_ptr<Veltra::ComponentXml::Document> document =
        parseComponent(tree.readComponent(file));
    return document ? childNames(*document, path) : std::vector<std::string>{"(not parsed)"};
}

// The text of the Value of the object at path in a component file of the tree;
// "(none)" when it has no Value.
inline std::string valueOf(const BrackwenTree& tree, const std::string& file,
                           const std::string& path) {
    using Veltra::ComponentXml;
    std::unique_ptr<ComponentXml::Document> document = parseComponent(tree.readComponent(file));
    ComponentXml::Element* value = ComponentXml::childByValue(
        document ? ComponentXml::findObject(*document, path) : nullptr, "Value");
    if (value == nullptr) {
        return "(none)";
    }
    return value->GetText() == nullptr ? "" : value->GetText();
}

// A second XML reader's verdict on a file: empty when it is well-formed, else what
// the reader says. The reader is xmllint (Debian package libxml2-utils).
inline std::string xmlReaderVerdict(const std::string& file) {
    const char* const reader = "/usr/bin/xmllint";
    if (!fs::exists(reader)) {
        return "xmllint is missing: install libxml2-utils";
    }
    VeltraTest::TempDir scratch;
    const ProgramRun run =
        VeltraTest::runProgram(reader, {"--noout", "--nonet", file}, {{"PATH", "/usr/bin:/bin"}},
                               scratch.path(), scratch.file("out"), scratch.file("err"));
    if (run.exitCode == 0 && run.err.empty()) {
        return std::string();
    }
    return "exit " + std::to_string(run.exitCode) + ": " + run.err;
}

} // namespace BrackwenTest
