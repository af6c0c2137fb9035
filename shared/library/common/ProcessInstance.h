#pragma once

#include "libraries/platform/source/ChildProcess.h"
#include "shared/library/common/JobInstance.h"

#include <string>

namespace Veltra {

// One child process: its command line, state, exit code, optional capture of its
// standard output, and a stop that asks it to close before terminating it.
// Throws JobException from execute, suspend, getStatus and endProcess.
class ProcessInstance : public JobInstance {
public:
    // The program is quoted when it holds a blank and is not quoted yet; the
    // arguments follow after one blank, unchanged. hideWindow has no meaning on a
    // console host; every descriptor of the library is close-on-exec whatever
    // inheritHandles says.
    ProcessInstance(const char* program, const char* arguments, bool hideWindow,
                    bool inheritHandles);
    // Closes the pipe; a process that still runs is left running.
    ~ProcessInstance() override;
    ProcessInstance(const ProcessInstance&) = delete;
    ProcessInstance& operator=(const ProcessInstance&) = delete;

    // With true (before execute), the process is killed by the system when this
    // one ends, even by a signal that cannot be caught. Off by default: a process
    // started and not waited for is meant to outlive its parent.
    void setDiesWithParent(bool dies) { child_.setDiesWithParent(dies); }
    // With true (before execute), the process stops its own process group when
    // this one ends (the command runner does), and is left to do so.
    void setStopsOwnGroup(bool stops) { child_.setStopsOwnGroup(stops); }
    void execute() override;
    unsigned suspend() override;
    unsigned resume() override;
    // endProcess(false, 0xFFFFFFFF, 1000).
    bool stop() override;
    unsigned getStatus() override;
    // JOB_RUNNING (code untouched), JOB_EXIT_CODE_DELIVERED, JOB_NOT_STARTED.
    unsigned getExitCode(unsigned* code) override;

    const std::string& getCommandLine() const { return commandLine_; }
    // Whether the ended process was ended by a signal (its own stop included).
    bool endedBySignal() const { return child_.endedBySignal(); }
    // The signal that ended the process; 0 when it exited or still runs.
    int getEndSignal() const { return child_.endedBySignal() ? child_.exitCode() - 128 : 0; }

    // Close request, up to waitMs for the process to end, then termination.
    // False when the process was not running.
    bool endProcess(bool force, unsigned exitCode, unsigned waitMs);
    // Waits until the process has ended (true) or waitMs has passed (false); it
    // returns as the process ends.
    bool waitForExit(unsigned waitMs);

    // The next started process writes its standard output into a pipe (only in
    // state JOB_NOT_STARTED). The parent's own standard output is never touched.
    bool captureOutput();
    // Closes the parent's copy of the pipe's write end; true when nothing is captured.
    bool restoreOutput();
    // Reads up to 4096 bytes, waiting up to waitMs (negative: until data or the
    // end). False when reading failed. An empty chunk is either the end of the
    // output (outputEnded()) or a wait that ran out.
    bool readOutput(std::string& chunk, int waitMs = -1);
    bool outputEnded() const { return outputEnded_; }

private:
    static std::string buildCommandLine(const char* program, const char* arguments);
    unsigned liveStatus();
    void terminateNow();

    unsigned state_ = JOB_NOT_STARTED;
    std::string commandLine_;
    VeltraPlatform::ChildProcess child_;
    bool capturing_ = false;
    bool outputEnded_ = false;
    bool stopSignalled_ = false;
    unsigned stopExitCode_ = 0;
    unsigned suspendCount_ = 0;
};

} // namespace Veltra
