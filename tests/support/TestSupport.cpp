#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace VeltraTest {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "veltra-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temp directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    const fs::path target = fs::path(path_) / name;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << content;
    return target.string();
}

EnvGuard::EnvGuard(const std::string& name, const std::string& value) : EnvGuard(name) {
    setenv(name.c_str(), value.c_str(), 1);
}

EnvGuard::EnvGuard(const std::string& name) : name_(name) {
    if (const char* old = getenv(name.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    unsetenv(name.c_str());
}

EnvGuard::~EnvGuard() {
    if (hadValue_) {
        setenv(name_.c_str(), oldValue_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::string fixturePath(const std::string& name) {
    return std::string(VELTRA_FIXTURES_DIR) + "/" + name;
}

std::string samplesDir() {
    const std::string dir = VELTRA_SAMPLES_DIR;
    return fileExists(dir) ? dir : std::string();
}

std::string toolPath(const std::string& name) {
    return std::string(VELTRA_TOOLS_DIR) + "/" + name;
}

std::string binaryDir() {
    return VELTRA_BINARY_DIR;
}

} // namespace VeltraTest
