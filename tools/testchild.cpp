// A controllable child for process tests. Options run in the order given:
//   --print TEXT        write TEXT to standard output
//   --print-nul         write one NUL byte
//   --repeat N TEXT     write TEXT N times
//   --ignore-term       ignore SIGTERM from here on
//   --sleep MS          sleep MS milliseconds
//   --wait-for FILE     wait until FILE exists (or the safety bound passes)
//   --pid-file FILE     write the own process id to FILE
//   --grandchild FILE   start a silent grandchild (same group, same standard
//                       output), its id in FILE
//   --close-stdout      close standard output
//   --hang              wait silently until killed (or the safety bound passes)
//   --list-fds          write the numbers of the open descriptors, blank-separated
//   --raise N           send itself signal N (the default action of SIGKILL,
//                       SIGSEGV, ... ends it there)
//   --exit N            end with exit code N (default 0) after the last option
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A test that dies before it stops its child must not leave it hanging for ever:
// SIGALRM ends a hanging child even when it ignores SIGTERM.
constexpr unsigned kHangBoundSeconds = 120;

bool writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void sleepMs(long ms) {
    timespec span = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

[[noreturn]] void hang() {
    signal(SIGALRM, SIG_DFL);
    alarm(kHangBoundSeconds);
    for (;;) {
        pause();
    }
}

void waitFor(const char* file) {
    const time_t giveUp = time(nullptr) + kHangBoundSeconds;
    while (access(file, F_OK) != 0 && time(nullptr) < giveUp) {
        sleepMs(10);
    }
}

bool writePid(const char* file, pid_t pid) {
    FILE* out = std::fopen(file, "w");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "%d\n", static_cast<int>(pid));
    return std::fclose(out) == 0;
}

bool startGrandchild(const char* file) {
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        hang();
    }
    return writePid(file, pid);
}

// What a started program finds open: the descriptors it inherited, in order.
bool listDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return false;
    }
    std::vector<int> numbers;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(dir)) {
            numbers.push_back(std::atoi(entry->d_name));
        }
    }
    closedir(dir);
    std::sort(numbers.begin(), numbers.end());
    std::string list;
    for (int number : numbers) {
        list += (list.empty() ? "" : " ") + std::to_string(number);
    }
    return writeAll(list.data(), list.size());
}

int fail(const char* what) {
    std::fprintf(stderr, "testchild: %s\n", what);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--print" && hasValue) {
            const char* text = argv[++i];
            if (!writeAll(text, std::strlen(text))) {
                return fail("write failed");
            }
        } else if (option == "--print-nul") {
            if (!writeAll("", 1)) {
                return fail("write failed");
            }
        } else if (option == "--repeat" && i + 2 < argc) {
            const long count = std::atol(argv[++i]);
            const char* text = argv[++i];
            for (long n = 0; n < count; ++n) {
                if (!writeAll(text, std::strlen(text))) {
                    return fail("write failed");
                }
            }
        } else if (option == "--ignore-term") {
            signal(SIGTERM, SIG_IGN);
        } else if (option == "--sleep" && hasValue) {
            sleepMs(std::atol(argv[++i]));
        } else if (option == "--wait-for" && hasValue) {
            waitFor(argv[++i]);
        } else if (option == "--pid-file" && hasValue) {
            if (!writePid(argv[++i], getpid())) {
                return fail("cannot write the pid file");
            }
        } else if (option == "--grandchild" && hasValue) {
            if (!startGrandchild(argv[++i])) {
                return fail("cannot start the grandchild");
            }
        } else if (option == "--close-stdout") {
            close(STDOUT_FILENO);
        } else if (option == "--list-fds") {
            if (!listDescriptors()) {
                return fail("cannot list the descriptors");
            }
        } else if (option == "--hang") {
            hang();
        } else if (option == "--raise" && hasValue) {
            raise(std::atoi(argv[++i]));
        } else if (option == "--exit" && hasValue) {
            exitCode = std::atoi(argv[++i]);
        } else {
            return fail(("unknown option " + option).c_str());
        }
    }
    return exitCode;
}
