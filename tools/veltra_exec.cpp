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
#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/Trust.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using VeltraPlatform::ChildProcess;
using VeltraPlatform::FileSystem;

constexpr int kUsageError = 125;
constexpr int kOutputLost = 126;
constexpr int kCannotRun = 127;
constexpr int kSignalBase = 128;
// Caught: each stops the command's group. The caller's death arrives as SIGTERM.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// How long a read or the wait for the command blocks before the stop flag is
// looked at again: the bound on how late a stop reaches the command.
constexpr int kStopCheckMs = 100;

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStop(int signal) {
    stopSignal = signal;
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

class Runner {
public:
    Runner(const char* outputFile, std::vector<std::string> arguments)
        : outputFile_(outputFile), arguments_(std::move(arguments)) {}
    ~Runner() {
        if (outputFd_ >= 0) {
            ::close(outputFd_);
        }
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
            return discard(kCannotRun, "cannot run \"" + arguments_.front() +
                                           "\": " + std::strerror(started));
        }
        const bool copied = copyOutput();
        reap();
        if (stopSignal != 0) {
            return discard(kSignalBase + stopSignal, std::string());
        }
        if (!copied) {
            return discard(kOutputLost, "cannot write the output file \"" + outputFile_ +
                                            "\": " + std::strerror(writeError_));
        }
        if (command_.endedBySignal()) {
            return discard(command_.exitCode(),
                           "\"" + arguments_.front() + "\" was ended by signal " +
                               std::to_string(command_.exitCode() - kSignalBase));
        }
        const int closed = ::close(outputFd_);
        outputFd_ = -1;
        if (closed != 0) {
            return discard(kOutputLost, "cannot write the output file \"" + outputFile_ +
                                            "\": " + std::strerror(errno));
        }
        return command_.exitCode();
    }

private:
    static bool installStopHandlers() {
        // A full disk or a file-size limit is a failed write, not a killed runner.
        // The command still gets the default dispositions: ChildProcess resets them.
        bool installed = setHandler(SIGXFSZ, SIG_IGN) && setHandler(SIGPIPE, SIG_IGN);
        for (int signal : kStopSignals) {
            installed = setHandler(signal, onStop) && installed;
        }
        return installed;
    }

    // 0 once the command runs in its own group, else the errno of the failure.
    int start() {
        if (!command_.openOutputPipe()) {
            return errno;
        }
        // A runner killed outright still takes the command itself with it.
        command_.setDiesWithParent(true);
        if (stopSignal != 0) {
            return EINTR;
        }
        const int error = command_.start(arguments_);
        // A stop that came while the command was starting still reaches its group.
        if (error == 0 && stopSignal != 0) {
            command_.terminate();
        }
        return error;
    }

    // Copies the command's output into the file until its end; false when a write
    // failed (the group is stopped then). A stop signal ends the copy at once.
    bool copyOutput() {
        std::string chunk;
        for (;;) {
            if (stopSignal != 0) {
                command_.terminate();
                return true;
            }
            switch (command_.readOutput(chunk, kStopCheckMs)) {
            case ChildProcess::ReadResult::Data: {
                const int error = FileSystem::writeAll(outputFd_, chunk.data(), chunk.size());
                if (error != 0) {
                    return failCopy(error);
                }
                break;
            }
            case ChildProcess::ReadResult::End:
                return true;
            case ChildProcess::ReadResult::TimedOut:
                break;
            case ChildProcess::ReadResult::Failed:
                return failCopy(errno);
            }
        }
    }

    bool failCopy(int error) {
        writeError_ = error;
        command_.terminate();
        return false;
    }

    // Waits for the command's end; a stop signal meanwhile stops its group first.
    void reap() {
        while (!command_.waitForExit(kStopCheckMs)) {
            if (stopSignal != 0) {
                command_.terminate();
            }
        }
    }

    // Removes the output file, so that no caller reads a text that is not whole.
    int discard(int code, const std::string& why) {
        if (outputFd_ >= 0) {
            ::close(outputFd_);
            outputFd_ = -1;
        }
        ::unlink(outputFile_.c_str());
        return why.empty() ? code : report(code, why);
    }

    std::string outputFile_;
    std::vector<std::string> arguments_;
    ChildProcess command_;
    int outputFd_ = -1;
    int writeError_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "-f") != 0 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: veltra_exec <command> -f <output file> <arguments...>\n");
        return kUsageError;
    }
    // The command's arguments: the command, then what follows the file.
    std::vector<std::string> arguments{argv[1]};
    arguments.insert(arguments.end(), argv + 4, argv + argc);
    const int code = Runner(argv[3], std::move(arguments)).run();
    if (stopSignal != 0) {
        // Asked to stop: cleaned up, it ends by that signal, as its caller expects.
        setHandler(stopSignal, SIG_DFL);
        std::raise(stopSignal);
    }
    return code;
}
