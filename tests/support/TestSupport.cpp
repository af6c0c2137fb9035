/*
 * Gives the tests temp directories, guarded environment variables, file helpers, reference string
 * routines and ways to run code in another process. TempDir and EnvGuard undo their work in their
 * destructors, so cleanup also happens when an assertion leaves a test early. The process helpers
 * all end in waitProgram, which reaps the child and turns its end into one number. For the two
 * that fork, the result of the body crosses back only as exit code 0 or 1.
 */
#include "tests/support/TestSupport.h"

#include "libraries/corelib/source/StringTools.h"
#include "libraries/platform/source/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace VeltraTest {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "veltra-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and pattern
    // holds the real path only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temp directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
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

// The delegated constructor saves and unsets the old value first; only then is the new one set.
EnvGuard::EnvGuard(const std::string& name, const std::string& value) : EnvGuard(name) {
    setenv(name.c_str(), value.c_str(), 1);
}

EnvGuard::EnvGuard(const std::string& name) : name_(name) {
    // The text is copied before unsetenv, as the pointer from getenv need not survive a change of
    // the environment. hadValue_ tells a variable that was set but empty from one that was not
    // set.
    if (const char* old = getenv(name.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    unsetenv(name.c_str());
}

// Guards on the same variable nest: with 3 set by an outer guard and 0 by an inner one, the inner
// restores 3 and the outer the original state.
EnvGuard::~EnvGuard() {
    if (hadValue_) {
        setenv(name_.c_str(), oldValue_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

void SleepRecordingTest::SetUp() {
    VeltraPlatform::FileSystem::setSleeper(
        [this](unsigned milliseconds) { sleeps_.push_back(milliseconds); });
}

// The installed sleeper holds this, so it must be replaced before the test object is destroyed.
void SleepRecordingTest::TearDown() {
    VeltraPlatform::FileSystem::setSleeper(VeltraPlatform::FileSystem::Sleeper());
}

// A file that cannot be opened reads as an empty string. Copying the stream buffer does not depend
// on the reported size, so it also works for /proc files.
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

std::vector<std::string> paramTexts(const VeltraCorelib::ParamStream& stream) {
    std::vector<std::string> texts;
    for (const VeltraCorelib::Param& param : stream.params()) {
        const bool escaped = param.code == VeltraCorelib::Param::String;
        texts.push_back(escaped ? VeltraCorelib::StringTools::unescape(param.text, 'n', '\n', '\\')
                                : param.text);
    }
    return texts;
}

namespace {

// Matches pattern from p against text from t. A star either stands for nothing (p + 1) or takes
// one character and stays (t + 1). For "a*c" and "abc" the star first tries nothing, fails on b,
// takes b, and then c matches c with both strings used up. Several stars multiply the attempts, so
// keep the inputs short.
bool globMatchFrom(const std::string& pattern, std::size_t p, const std::string& text,
                   std::size_t t) {
    if (p == pattern.size()) {
        return t == text.size();
    }
    if (pattern[p] == '*') {
        return globMatchFrom(pattern, p + 1, text, t) ||
               (t < text.size() && globMatchFrom(pattern, p, text, t + 1));
    }
    return t < text.size() && (pattern[p] == '?' || pattern[p] == text[t]) &&
           globMatchFrom(pattern, p + 1, text, t + 1);
}

// Adds prefix, then everything that extends it, depth first. "ab" with length 2 gives "", a, aa,
// ab, b, ba, bb: 1 + 2 + 4 = 7 strings, not sorted by length.
void addStrings(const std::string& alphabet, std::size_t maxLength, const std::string& prefix,
                std::vector<std::string>& out) {
    out.push_back(prefix);
    if (prefix.size() == maxLength) {
        return;
    }
    for (const char c : alphabet) {
        addStrings(alphabet, maxLength, prefix + c, out);
    }
}

} // namespace

bool globMatch(const std::string& pattern, const std::string& text) {
    return globMatchFrom(pattern, 0, text, 0);
}

std::vector<std::string> allStrings(const std::string& alphabet, std::size_t maxLength) {
    std::vector<std::string> out;
    addStrings(alphabet, maxLength, "", out);
    return out;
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

namespace {

// The result points into texts, which must outlive it unchanged. The closing null marks the end of
// the list for posix_spawn.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (const std::string& text : texts) {
        result.push_back(const_cast<char*>(text.c_str()));
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

int spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                 std::map<std::string, std::string> environment, const std::string& directory,
                 const std::string& outPath, const std::string& errPath) {
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(passed)) {
            // emplace keeps an existing entry, so a value the caller gave wins. The map is a copy,
            // and the caller's own stays as it was.
            environment.emplace(passed, value);
        }
    }
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp;
    for (const auto& entry : environment) {
        envp.push_back(entry.first + "=" + entry.second);
    }
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envpPointers = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order. The output files are opened before the change of
    // directory, so relative output paths start from the caller's directory, but a relative
    // program path from the new one.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and pid counts only when that is 0. PATH is not
    // searched.
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argvPointers.data(),
                                  envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int waitProgram(int pid) {
    // Stops the -1 of a failed start from reaching waitpid, where it would mean any child.
    if (pid <= 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      const std::string& directory, const std::string& outPath,
                      const std::string& errPath) {
    ProgramRun result;
    result.exitCode =
        waitProgram(spawnProgram(program, arguments, environment, directory, outPath, errPath));
    // Read only after the wait, when the program has finished writing. If it never started,
    // exitCode is -1, and missing files read as empty and are removed without an error.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

bool processMentions(const std::string& text) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // Arguments in cmdline are separated by null bytes, so text that spans two arguments is
        // not found. A process that ends during the scan reads as empty. The caller's own command
        // line is searched too.
        if (readFile(entry.path().string() + "/cmdline").find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool isRoot() {
    return ::geteuid() == 0;
}

unsigned nobodyUid() {
    const struct passwd* entry = ::getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

// The primary group of the user nobody, not a group of that name.
unsigned nobodyGid() {
    const struct passwd* entry = ::getpwnam("nobody");
    return entry != nullptr ? entry->pw_gid : 65534;
}

// False may also mean that the fork or the switch of user failed; body is not run then. Assertions
// that fail inside body stay in the child, so it must report through its return value.
bool asNobody(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // The groups go first: after setuid the process no longer has the right to change them.
        const bool switched = ::setgroups(0, nullptr) == 0 && ::setgid(nobodyGid()) == 0 &&
                              ::setuid(nobodyUid()) == 0;
        ::_exit(switched && body() ? 0 : 1);
    }
    return waitProgram(pid) == 0;
}

bool giveToNobody(const std::string& path) {
    return ::lchown(path.c_str(), nobodyUid(), nobodyGid()) == 0;
}

unsigned modeOf(const std::string& path) {
    struct stat info;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits: 0100644 becomes
    // 0644.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void touch(const std::string& path) {
    // Without O_TRUNC an existing file keeps its content and mode.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

// The child's end of the pipe closes when it ends, however it ends.
bool finishesInChild(const std::function<bool()>& body, int boundSeconds) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::close(ends[0]);
        ::_exit(body() ? 0 : 1);
    }
    ::close(ends[1]);
    // Nothing is ever written to the pipe; poll wakes when its last write end closes. The parent
    // had to close its own copy first, or each run would last until the timeout.
    struct pollfd watch = {ends[0], POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watch, 1, boundSeconds * 1000);
    } while (ready < 0 && errno == EINTR);
    ::close(ends[0]);
    // 0 means the time ran out. The kill makes sure that the wait below ends.
    if (ready == 0) {
        ::kill(pid, SIGKILL);
    }
    // The wait comes first so that the child is reaped even after a timeout; with the operands
    // swapped, && would skip it.
    return waitProgram(pid) == 0 && ready > 0;
}

} // namespace VeltraTest
