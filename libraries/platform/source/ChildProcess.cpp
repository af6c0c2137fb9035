#include "ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace VeltraPlatform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadChunk = 4096;
// Rounds of the exit wait where the kernel gives no exit descriptor.
constexpr int kExitPollMs = 10;
constexpr int kCannotRun = 127;
// Signals a parent may ignore and a child would inherit ignored through exec.
constexpr int kDefaultSignals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGPIPE,
                                   SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ};

// The groups of unreaped children that die with their parent; 0 is a free slot.
// Read from a signal handler, so lock-free atomics only.
constexpr int kDependentSlots = 16;
std::atomic<int> dependentGroups[kDependentSlots];

void rememberGroup(int pid) {
    for (std::atomic<int>& slot : dependentGroups) {
        int free = 0;
        if (slot.compare_exchange_strong(free, pid)) {
            return;
        }
    }
}

int remainingMs(Clock::time_point deadline) {
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// What the new process needs between fork and exec.
struct Launch {
    char* const* argv = nullptr;
    bool searchPath = false;
    int outputFd = -1;
    int reportFd = -1;
    pid_t parent = 0;
    bool diesWithParent = false;
};

// Runs in the forked child: only calls that are safe after a fork. Own process
// group (so a stop reaches the whole tree), no blocked signals, default
// dispositions; a failed exec is reported through reportFd as its errno.
[[noreturn]] void becomeProgram(const Launch& launch) {
    if (launch.diesWithParent) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the request was made.
        if (::getppid() != launch.parent) {
            ::_exit(kCannotRun);
        }
    }
    ::setpgid(0, 0);
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal : kDefaultSignals) {
        ::sigaction(signal, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.outputFd == STDOUT_FILENO) {
        ::fcntl(STDOUT_FILENO, F_SETFD, 0);
    } else if (launch.outputFd >= 0 && ::dup2(launch.outputFd, STDOUT_FILENO) < 0) {
        const int error = errno;
        (void)!::write(launch.reportFd, &error, sizeof error);
        ::_exit(kCannotRun);
    }
    if (launch.searchPath) {
        ::execvp(launch.argv[0], launch.argv);
    } else {
        ::execv(launch.argv[0], launch.argv);
    }
    const int error = errno;
    (void)!::write(launch.reportFd, &error, sizeof error);
    ::_exit(kCannotRun);
}

// The errno the child reported before its exec failed, or 0 once the exec closed
// the report pipe.
int readReport(int fd) {
    int error = 0;
    ssize_t got;
    do {
        got = ::read(fd, &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A descriptor that becomes readable when the child ends (close-on-exec), or -1.
int openExitSignal(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace

ChildProcess::~ChildProcess() {
    forgetGroup();
    closeDescriptor(readFd_);
    closeDescriptor(writeFd_);
    closeDescriptor(exitFd_);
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
    const int rc = launch(argv.data(), arguments.front().find('/') == std::string::npos);
    // The parent keeps only the read end, so the end of the output is seen when
    // the child (and its own children) close theirs.
    closeDescriptor(writeFd_);
    if (rc != 0) {
        closeDescriptor(readFd_);
    }
    return rc;
}

int ChildProcess::launch(char* const* argv, bool searchPath) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return errno;
    }
    Launch launch;
    launch.argv = argv;
    launch.searchPath = searchPath;
    launch.outputFd = writeFd_;
    launch.reportFd = report[1];
    launch.parent = ::getpid();
    launch.diesWithParent = diesWithParent_;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        becomeProgram(launch);
    }
    const int forkError = pid < 0 ? errno : 0;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return forkError;
    }
    // Returns once the child has run its program (or failed to): by then it leads
    // its own group, so a stop right after the start reaches it.
    const int error = readReport(report[0]);
    ::close(report[0]);
    if (error != 0) {
        reap(pid);
        return error;
    }
    pid_ = pid;
    exitFd_ = openExitSignal(pid);
    if (diesWithParent_ && !stopsOwnGroup_) {
        rememberGroup(pid);
    }
    return 0;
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
    } else if (result < 0 && errno == ECHILD) {
        // Reaped by someone else: ended, with its status lost.
        reaped_ = true;
        statusLost_ = true;
    }
    if (!reaped_) {
        return Status::Running;
    }
    forgetGroup();
    closeDescriptor(exitFd_);
    return Status::Exited;
}

void ChildProcess::forgetGroup() {
    for (std::atomic<int>& slot : dependentGroups) {
        int mine = pid_;
        if (mine > 0 && slot.compare_exchange_strong(mine, 0)) {
            return;
        }
    }
}

void ChildProcess::stopDependentGroups() {
    for (std::atomic<int>& slot : dependentGroups) {
        const int group = slot.load();
        if (group > 0) {
            ::kill(-group, SIGKILL);
        }
    }
}

bool ChildProcess::waitForExit(int waitMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (poll() == Status::Running) {
        const int left = remainingMs(deadline);
        if (left == 0) {
            return false;
        }
        if (!awaitExitSignal(left)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kExitPollMs)));
        }
    }
    return true;
}

// Waits on the exit descriptor up to waitMs; false when there is none to wait on.
bool ChildProcess::awaitExitSignal(int waitMs) {
    if (exitFd_ < 0) {
        return false;
    }
    struct pollfd entry = {exitFd_, POLLIN, 0};
    return ::poll(&entry, 1, waitMs) >= 0 || errno == EINTR;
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
