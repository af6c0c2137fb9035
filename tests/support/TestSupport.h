#pragma once

#include <string>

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

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

std::string fixturePath(const std::string& name);
// Recorded real status-tool output; empty when the samples folder is absent.
std::string samplesDir();
// A built stand-in program (veltra_exec, lmutil, testchild, ...).
std::string toolPath(const std::string& name);
std::string binaryDir();

} // namespace VeltraTest
