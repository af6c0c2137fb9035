// Stand-in for the suite's command runner:
//   veltra_exec <command> -f <output file> <arguments...>
// Runs the command (never through a shell) in a process group of its own, writes
// its standard output to the output file and ends with the command's exit code.
//
// The output file is made new (mode 0600, never a name that exists or a link) and
// is kept only when the whole output was written and the command ended by itself:
// otherwise it is removed, so that a caller never reads a text cut short. When the
// caller dies or asks the runner to stop, the command's whole group is stopped and
// the output file removed before the runner ends.
//
// Exit codes of its own: 125 usage, 126 the output could not be written whole,
// 127 the command could not be started or the output file not made; a command
// ended by a signal gives 128 + the signal.
#include "libraries/platform/source/ChildProcess.h"
#include "libraries/platform/source/Trust.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kUsageError = 125;
constexpr int kOutputLost = 126;
constexpr int kCannotRun = 127;
constexpr int kSignalBase = 128;
// Caught: each stops the command's group. The caller's death arrives as SIGTERM.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t stopSignal = 0;
// The write end of the pipe that wakes the runner when a stop signal came.
int wakeWriteFd = -1;

extern "C" void onStop(int signal) {
    const int saved = errno;
    stopSignal = signal;
    (void)!::write(wakeWriteFd, "", 1);
    errno = saved;
}

bool setHandler(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return ::sigaction(signal, &action, nullptr) == 0;
}

int report(int code, const std::string& what) {
    std::fprintf(stderr, "veltra_exec: %s\n", what.c_str());
    return code;
}

// The command as the leader of a new process group, its output on outputFd; an
// exec failure is reported through reportFd as its errno.
[[noreturn]] void becomeCommand(char** argv, int outputFd, int reportFd) {
    // A runner killed outright still takes the command itself with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);
    for (int signal : kStopSignals) {
        setHandler(signal, SIG_DFL);
    }
    setHandler(SIGXFSZ, SIG_DFL);
    setHandler(SIGPIPE, SIG_DFL);
    if (::dup2(outputFd, STDOUT_FILENO) >= 0) {
        ::execvp(argv[0], argv);
    }
    const int error = errno;
    (void)!::write(reportFd, &error, sizeof error);
    ::_exit(kCannotRun);
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

class Runner {
public:
    Runner(const char* outputFile, char** commandArgv)
        : outputFile_(outputFile), argv_(commandArgv) {}
    ~Runner() {
        closeDescriptor(outputFd_);
        closeDescriptor(readFd_);
        closeDescriptor(wakeReadFd_);
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    int run() {
        const pid_t caller = ::getppid();
        if (!installStopHandlers()) {
            return report(kCannotRun, std::string("cannot catch signals: ") + std::strerror(errno));
        }
        // Asked after the handlers are set, so the caller's death is caught; given
        // up when the caller has gone already.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != caller) {
            return kCannotRun;
        }
        std::string reason;
        if (VeltraPlatform::Trust::openFile(outputFile_, VeltraPlatform::Trust::Intent::Create,
                                            0600, outputFd_, reason) != 0) {
            return report(kCannotRun, "cannot make the output file: " + reason);
        }
        const int started = start();
        if (started != 0) {
            return discard(kCannotRun, "cannot run \"" + std::string(argv_[0]) +
                                           "\": " + std::strerror(started));
        }
        const bool copied = copyOutput();
        const int status = reap();
        if (stopSignal != 0) {
            return discard(kSignalBase + stopSignal, std::string());
        }
        if (!copied) {
            return discard(kOutputLost, "cannot write the output file \"" + outputFile_ +
                                            "\": " + std::strerror(writeError_));
        }
        if (WIFSIGNALED(status)) {
            return discard(kSignalBase + WTERMSIG(status),
                           "\"" + std::string(argv_[0]) + "\" was ended by signal " +
                               std::to_string(WTERMSIG(status)));
        }
        const int closed = ::close(outputFd_);
        outputFd_ = -1;
        if (closed != 0) {
            return discard(kOutputLost, "cannot write the output file \"" + outputFile_ +
                                            "\": " + std::strerror(errno));
        }
        return WEXITSTATUS(status);
    }

private:
    static void closeDescriptor(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    bool installStopHandlers() {
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            return false;
        }
        wakeReadFd_ = wake[0];
        wakeWriteFd = wake[1];
        // A full disk or a file-size limit is a failed write, not a killed runner.
        bool installed = setHandler(SIGXFSZ, SIG_IGN) && setHandler(SIGPIPE, SIG_IGN);
        for (int signal : kStopSignals) {
            installed = setHandler(signal, onStop) && installed;
        }
        return installed;
    }

    // 0 once the command runs in its own group, else the errno of the failure.
    int start() {
        int output[2];
        int report[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            return errno;
        }
        if (::pipe2(report, O_CLOEXEC) != 0) {
            const int error = errno;
            ::close(output[0]);
            ::close(output[1]);
            return error;
        }
        pid_ = stopSignal != 0 ? -1 : ::fork();
        if (pid_ == 0) {
            becomeCommand(argv_, output[1], report[1]);
        }
        const int forkError = pid_ < 0 ? errno : 0;
        ::close(output[1]);
        ::close(report[1]);
        readFd_ = output[0];
        if (pid_ > 0) {
            // Also here, so that a stop right after the start reaches the group.
            ::setpgid(pid_, pid_);
        }
        const int error = pid_ < 0 ? (forkError != 0 ? forkError : EINTR)
                                   : VeltraPlatform::ChildProcess::readLaunchReport(report[0]);
        ::close(report[0]);
        if (error != 0 && pid_ > 0) {
            reap();
        }
        return error;
    }

    // Copies the command's output into the file until its end; false when a write
    // failed (the group is stopped then). A stop signal ends the copy at once.
    bool copyOutput() {
        char buffer[1 << 16];
        for (;;) {
            if (stopSignal != 0) {
                stopGroup();
                return true;
            }
            struct pollfd entries[2] = {{readFd_, POLLIN, 0}, {wakeReadFd_, POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return failCopy(errno);
            }
            if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t got = ::read(readFd_, buffer, sizeof buffer);
            if (got == 0) {
                return true;
            }
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                return failCopy(errno);
            }
            if (!writeAll(outputFd_, buffer, static_cast<std::size_t>(got))) {
                return failCopy(errno);
            }
        }
    }

    bool failCopy(int error) {
        writeError_ = error;
        stopGroup();
        return false;
    }

    void stopGroup() {
        if (pid_ > 0 && ::kill(-pid_, SIGKILL) != 0) {
            ::kill(pid_, SIGKILL);
        }
    }

    // The command's wait status; a stop signal meanwhile stops its group first.
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) {
                return 0;
            }
            if (stopSignal != 0) {
                stopGroup();
            }
        }
        return status;
    }

    // Removes the output file, so that no caller reads a text that is not whole.
    int discard(int code, const std::string& why) {
        closeDescriptor(outputFd_);
        ::unlink(outputFile_.c_str());
        return why.empty() ? code : report(code, why);
    }

    std::string outputFile_;
    char** argv_;
    pid_t pid_ = -1;
    int outputFd_ = -1;
    int readFd_ = -1;
    int wakeReadFd_ = -1;
    int writeError_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "-f") != 0 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: veltra_exec <command> -f <output file> <arguments...>\n");
        return kUsageError;
    }
    const char* outputFile = argv[3];
    // The command's argument vector: the command, then what follows the file.
    argv[3] = argv[1];
    const int code = Runner(outputFile, argv + 3).run();
    if (stopSignal != 0) {
        // Asked to stop: cleaned up, it ends by that signal, as its caller expects.
        setHandler(stopSignal, SIG_DFL);
        std::raise(stopSignal);
    }
    return code;
}
