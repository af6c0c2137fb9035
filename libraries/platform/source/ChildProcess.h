#pragma once

#include <string>
#include <vector>

namespace VeltraPlatform {

// One child process, started from an argument vector (never through a shell) in a
// process group of its own. The child is reaped once and its status kept.
// Every descriptor opened here is close-on-exec; the capture pipe reaches the
// child only as its standard output.
class ChildProcess {
public:
    enum class Status { NotStarted, Running, Exited };
    enum class ReadResult { Data, End, TimedOut, Failed };

    ChildProcess() = default;
    // Closes the pipe; a child that still runs is left running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Creates the pipe whose write end becomes the standard output of the child
    // started next. False (with nothing left open) when it cannot be made.
    bool openOutputPipe();
    // With true, the child started next asks the kernel to kill it (SIGKILL) when
    // the thread that started it ends, so a killed parent leaves no child behind.
    // Off by default: a child may be meant to outlive its parent.
    void setDiesWithParent(bool dies) { diesWithParent_ = dies; }
    // With true, the child started next stops its own process group when its parent
    // ends (the command runner does), so stopDependentGroups leaves it to do so:
    // killed, it could neither stop its command's group nor remove its output.
    void setStopsOwnGroup(bool stops) { stopsOwnGroup_ = stops; }
    // Starts the program named by arguments[0] (looked up in PATH when it holds
    // no '/'). Returns 0, or the errno of the failure.
    int start(const std::vector<std::string>& arguments);

    // Looks at the child without blocking; an ended child is reaped here once.
    Status poll();
    // Waits until the child has ended or waitMs has passed; true when ended. The
    // wait ends as the child ends, not at the next round of a poll.
    bool waitForExit(int waitMs);

    // Sends the close request (SIGTERM) or the kill (SIGKILL) to the child's
    // group. Returns 0 or the errno of the failure.
    int requestClose();
    int terminate();
    // Stops the child's group (SIGSTOP). Returns 0 or the errno of the failure.
    int suspend();

    // Waits up to waitMs (negative: without limit) for output and reads one chunk
    // of up to 4096 bytes. Interrupted and would-block reads are retried; only a
    // zero-byte read is the end of the output.
    ReadResult readOutput(std::string& chunk, int waitMs);
    void closeOutput();
    bool hasOutput() const { return readFd_ >= 0; }

    int pid() const { return pid_; }
    // Exit status of an ended child; a child ended by a signal gives 128 + signal;
    // -1 while running or when the status was lost to another reaper.
    int exitCode() const;
    bool endedBySignal() const;

    // Kills (SIGKILL) the groups of the children that die with their parent and
    // have not been reaped: the way out of a program ended while it waits on one.
    // Safe in a signal handler.
    static void stopDependentGroups();

private:
    int launch(char* const* argv, bool searchPath);
    int signalGroup(int signal);
    void forgetGroup();
    bool awaitExitSignal(int waitMs);
    static void closeDescriptor(int& fd);

    int pid_ = -1;
    int readFd_ = -1;
    int writeFd_ = -1;
    // Readable once the child has ended (a pidfd); -1 where the kernel has none,
    // and then the wait polls in short rounds.
    int exitFd_ = -1;
    bool reaped_ = false;
    bool statusLost_ = false;
    int waitStatus_ = 0;
    bool diesWithParent_ = false;
    bool stopsOwnGroup_ = false;
};

} // namespace VeltraPlatform
