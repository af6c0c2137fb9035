#pragma once

#include "libraries/corelib/source/ParamStream.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VeltraTest {

// A directory under the system temp area, removed with everything in it when
// the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file below the directory (parent directories are created).
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

// Sets (or unsets, with unset()) an environment variable for the object's lifetime.
class EnvGuard {
public:
    EnvGuard(const std::string& name, const std::string& value);
    explicit EnvGuard(const std::string& name);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    bool hadValue_ = false;
    std::string oldValue_;
};

// A test with a temp directory, in which the file system's waits are recorded in
// sleeps_ instead of slept; the real sleep is back after the test.
class SleepRecordingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir dir_;
    std::vector<unsigned> sleeps_;
};

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// The texts of a parameter list in write order; strings unescaped, since the
// stream holds them escaped.
std::vector<std::string> paramTexts(const VeltraCorelib::ParamStream& stream);

// Plain recursive glob matching ('*' any run, '?' any one character), a reference
// for the suite's own wildcard matchers.
bool globMatch(const std::string& pattern, const std::string& text);
// Every string over the alphabet of up to maxLength characters, the empty one first.
std::vector<std::string> allStrings(const std::string& alphabet, std::size_t maxLength);

std::string fixturePath(const std::string& name);
// Recorded real status-tool output; empty when the samples folder is absent.
std::string samplesDir();
// A built stand-in program (veltra_exec, lmutil, testchild, ...).
std::string toolPath(const std::string& name);
std::string binaryDir();

// Starts a program with exactly the given environment (plus this process's sanitizer
// options, unless given) in `directory`, its standard output and error going to the
// two files. Returns its process id, or -1 when it could not be started.
int spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                 std::map<std::string, std::string> environment, const std::string& directory,
                 const std::string& outPath, const std::string& errPath);

// Waits for a program spawnProgram started: its exit code, 128 + the signal that
// ended it, or -1 when there is nothing to wait for.
int waitProgram(int pid);

// How a program run to its end went, and what it wrote.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// spawnProgram, then waits for it and collects its output; the two output files
// are removed afterwards.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      const std::string& directory, const std::string& outPath,
                      const std::string& errPath);

// True while a process runs whose command line mentions text.
bool processMentions(const std::string& text);

// Another local user, for the tests of what such a user may plant. Only root can
// act as another user: tests that need it skip when isRoot() is false.
bool isRoot();
unsigned nobodyUid();
unsigned nobodyGid();
// Runs body in a child process switched to the user nobody; true when it returned
// true. The child never returns into the test.
bool asNobody(const std::function<bool()>& body);
// Gives path (not following a link) to the user nobody; false when that failed.
bool giveToNobody(const std::string& path);

// The permission bits of path itself (a link is not followed); 0 when it is missing.
unsigned modeOf(const std::string& path);
// Makes an empty file (mode 0600) when path names nothing.
void touch(const std::string& path);

// Runs body in a child process; true when it returned true within boundSeconds. A
// child still running then is killed: a hang fails the test instead of blocking it.
bool finishesInChild(const std::function<bool()>& body, int boundSeconds = 60);

} // namespace VeltraTest
