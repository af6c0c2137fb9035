// Stand-in for the suite's command runner:
//   veltra_exec <command> -f <output file> <arguments...>
// Runs the command (never through a shell) with its standard output in the output
// file and ends with the command's exit code. The command takes the runner's place,
// and it is killed when the runner's caller ends, so it never outlives a caller
// that was killed while it waited.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kUsageError = 125;
constexpr int kCannotRun = 127;

int usage() {
    std::fprintf(stderr, "usage: veltra_exec <command> -f <output file> <arguments...>\n");
    return kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "-f") != 0 || argv[1][0] == '\0') {
        return usage();
    }
    // Kept through the exec below; asked before anything else, and given up when the
    // caller is already gone.
    const pid_t caller = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != caller) {
        return kCannotRun;
    }
    const char* command = argv[1];
    const char* outputFile = argv[3];
    const int fd = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "veltra_exec: cannot open \"%s\": %s\n", outputFile,
                     std::strerror(errno));
        return kCannotRun;
    }
    if (dup2(fd, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "veltra_exec: cannot redirect output: %s\n", std::strerror(errno));
        return kCannotRun;
    }
    close(fd);

    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(command));
    for (int i = 4; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    execvp(command, arguments.data());
    std::fprintf(stderr, "veltra_exec: cannot run \"%s\": %s\n", command, std::strerror(errno));
    return kCannotRun;
}
