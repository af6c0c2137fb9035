#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace VeltraPlatform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadChunk = 4096;
constexpr int kExitPollMs = 10;
// Signals a parent may ignore and a child would inherit ignored through exec.
constexpr int kDefaultSignals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGPIPE,
                                   SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2};

int remainingMs(Clock::time_point deadline) {
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Own process group (so a stop reaches the whole tree), no blocked signals,
    // default dispositions.
    int prepare(int outputFd) {
        if (outputFd >= 0) {
            const int rc = posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
            if (rc != 0) {
                return rc;
            }
        }
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : kDefaultSignals) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        return posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

ChildProcess::~ChildProcess() {
    closeDescriptor(readFd_);
    closeDescriptor(writeFd_);
}

void ChildProcess::closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool ChildProcess::openOutputPipe() {
    if (readFd_ >= 0 || pid_ >= 0) {
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    return true;
}

int ChildProcess::start(const std::vector<std::string>& arguments) {
    if (pid_ >= 0) {
        return EBUSY;
    }
    if (arguments.empty() || arguments.front().empty()) {
        return ENOENT;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    int rc = setup.prepare(writeFd_);
    if (rc == 0) {
        pid_t pid = -1;
        const bool searchPath = arguments.front().find('/') == std::string::npos;
        rc = searchPath ? posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes,
                                       argv.data(), environ)
                        : posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(),
                                      environ);
        if (rc == 0) {
            pid_ = pid;
        }
    }
    // The parent keeps only the read end, so the end of the output is seen when
    // the child (and its own children) close theirs.
    closeDescriptor(writeFd_);
    if (rc != 0) {
        closeDescriptor(readFd_);
    }
    return rc;
}

ChildProcess::Status ChildProcess::poll() {
    if (pid_ < 0) {
        return Status::NotStarted;
    }
    if (reaped_) {
        return Status::Exited;
    }
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
        reaped_ = true;
        waitStatus_ = status;
        return Status::Exited;
    }
    if (result < 0 && errno == ECHILD) {
        // Reaped by someone else: ended, with its status lost.
        reaped_ = true;
        statusLost_ = true;
        return Status::Exited;
    }
    return Status::Running;
}

bool ChildProcess::waitForExit(int waitMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (poll() == Status::Running) {
        const int left = remainingMs(deadline);
        if (left == 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kExitPollMs)));
    }
    return true;
}

int ChildProcess::requestClose() {
    return signalGroup(SIGTERM);
}

int ChildProcess::terminate() {
    return signalGroup(SIGKILL);
}

int ChildProcess::suspend() {
    return signalGroup(SIGSTOP);
}

int ChildProcess::signalGroup(int signal) {
    // Once reaped, the id may belong to someone else.
    if (pid_ < 0 || reaped_) {
        return ESRCH;
    }
    if (kill(-pid_, signal) == 0) {
        return 0;
    }
    if (errno != ESRCH) {
        return errno;
    }
    // The child left its group (setsid): reach the child itself.
    return kill(pid_, signal) == 0 ? 0 : errno;
}

ChildProcess::ReadResult ChildProcess::readOutput(std::string& chunk, int waitMs) {
    chunk.clear();
    if (readFd_ < 0) {
        return ReadResult::Failed;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    char buffer[kReadChunk];
    for (;;) {
        struct pollfd entry = {readFd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, waitMs < 0 ? -1 : remainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadResult::Failed;
        }
        if (ready == 0) {
            return ReadResult::TimedOut;
        }
        const ssize_t count = ::read(readFd_, buffer, sizeof buffer);
        if (count > 0) {
            chunk.assign(buffer, static_cast<std::size_t>(count));
            return ReadResult::Data;
        }
        if (count == 0) {
            return ReadResult::End;
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return ReadResult::Failed;
        }
    }
}

void ChildProcess::closeOutput() {
    closeDescriptor(readFd_);
    closeDescriptor(writeFd_);
}

int ChildProcess::exitCode() const {
    if (!reaped_ || statusLost_) {
        return -1;
    }
    if (WIFSIGNALED(waitStatus_)) {
        return 128 + WTERMSIG(waitStatus_);
    }
    return WEXITSTATUS(waitStatus_);
}

bool ChildProcess::endedBySignal() const {
    return reaped_ && !statusLost_ && WIFSIGNALED(waitStatus_);
}

} // namespace VeltraPlatform
