// Stand-in for the FlexNet status tool, for tests and the example.
//
//   lmutil lmstat -c "<license>" [-a | -f <feature>]
//
// The first item L of the license argument (items separated with ':' or ';')
// chooses what it does, through companion files beside L (for a server such as
// port@host, looked up in $LMUTIL_STANDIN_DIR, else the current directory):
//   L.sleep   whole seconds to sleep before printing
//   L.hang    when present: print nothing and never end
//   L.status  the recorded status text to print on standard output
//   L.exit    the exit code (default 0)
//   L.cut     when present: only that many bytes of the status text are printed
//   L.raise   when present: after printing, the tool sends itself that signal
// Without L.status it prints nothing and exits 1, as the real tool does for an
// unreachable server. When $LMUTIL_ARGS_FILE names a file, each argument is
// written to it on a line of its own first. The status text is streamed, never
// held whole: the tool is part of every measured poll.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace {

std::string licenseArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-c") {
            return argv[i + 1];
        }
    }
    return std::string();
}

std::string companionBase(const std::string& license) {
    const std::string first = license.substr(0, license.find_first_of(":;"));
    if (first.find('@') == std::string::npos) {
        return first;
    }
    const char* dir = std::getenv("LMUTIL_STANDIN_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/" + first;
}

void recordArguments(int argc, char** argv) {
    const char* path = std::getenv("LMUTIL_ARGS_FILE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) {
        out << argv[i] << '\n';
    }
}

bool readCompanion(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

bool writeAll(int fd, const char* data, ssize_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, data, static_cast<std::size_t>(count));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        count -= written;
    }
    return true;
}

// Copies the file to the standard output: in the kernel where it can, else through
// a buffer.
bool streamFile(int in) {
    ssize_t sent;
    while ((sent = sendfile(STDOUT_FILENO, in, nullptr, 1 << 30)) > 0) {
    }
    if (sent == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    char buffer[1 << 16];
    ssize_t got;
    while ((got = read(in, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || !writeAll(STDOUT_FILENO, buffer, got)) {
            return false;
        }
    }
    return true;
}

// The exit code of L.exit, after the signal of L.raise.
int finish(const std::string& base) {
    std::string value;
    if (readCompanion(base + ".raise", value)) {
        std::raise(std::atoi(value.c_str()));
    }
    return readCompanion(base + ".exit", value) ? std::atoi(value.c_str()) : 0;
}

// The first `bytes` bytes of the recorded status, as a tool that died or whose
// output was lost part-way leaves them.
int printCut(const std::string& base, std::size_t bytes) {
    std::string text;
    if (!readCompanion(base + ".status", text)) {
        std::cerr << "lmutil: no recorded status for \"" << base << "\"\n";
        return 1;
    }
    text.resize(std::min(bytes, text.size()));
    if (!writeAll(STDOUT_FILENO, text.data(), static_cast<ssize_t>(text.size()))) {
        return 1;
    }
    return finish(base);
}

} // namespace

int main(int argc, char** argv) {
    recordArguments(argc, argv);
    const std::string base = companionBase(licenseArgument(argc, argv));
    std::string value;
    if (readCompanion(base + ".sleep", value)) {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(value.c_str())));
    }
    if (readCompanion(base + ".hang", value)) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    if (readCompanion(base + ".cut", value)) {
        return printCut(base, static_cast<std::size_t>(std::atol(value.c_str())));
    }
    const int status = open((base + ".status").c_str(), O_RDONLY | O_CLOEXEC);
    if (status < 0) {
        std::cerr << "lmutil: no recorded status for \"" << base << "\"\n";
        return 1;
    }
    if (!streamFile(status)) {
        std::cerr << "lmutil: cannot print the recorded status of \"" << base << "\"\n";
        return 1;
    }
    close(status);
    return finish(base);
}
