/*
 * Runs an external program as a job: the constructor joins program and arguments into one command
 * line, and execute() splits it again and starts the child. Status comes from two sources, the
 * live poll of the child and state_, which remembers that this object stopped or terminated it.
 * Ending goes from a close request to a forced kill. Output capture has to be set up before
 * execute(), after which readOutput() fetches it piece by piece.
 */
#include "ProcessInstance.h"

#include "libraries/platform/source/CommandLine.h"
#include "shared/library/common/JobException.h"

#include <algorithm>
#include <climits>
#include <string>

namespace Veltra {

namespace {

constexpr unsigned kStopWaitMs = 1000;
constexpr unsigned kStopRoundMs = 100;
// A killed process is gone at once unless the kernel holds it in a system call;
// the wait is bounded so a stop can never hang.
constexpr int kKillWaitMs = 2000;
constexpr const char* kErrorPrefix = "Win32 error code is : ";

std::string errorDetail(int error) {
    return kErrorPrefix + std::to_string(error);
}

} // namespace

ProcessInstance::ProcessInstance(const char* program, const char* arguments, bool /*hideWindow*/,
                                 bool /*inheritHandles*/)
    : commandLine_(buildCommandLine(program, arguments)) {}

ProcessInstance::~ProcessInstance() = default;

std::string ProcessInstance::buildCommandLine(const char* program, const char* arguments) {
    std::string line = program != nullptr ? program : "";
    // Quotes keep a program path with blanks in one piece when execute() splits the line: /opt/my
    // app/run becomes "/opt/my app/run". The arguments are appended as they are, so the caller
    // quotes those.
    if (line.find(' ') != std::string::npos && line.front() != '"') {
        line = '"' + line + '"';
    }
    if (arguments != nullptr && *arguments != '\0') {
        line += ' ';
        line += arguments;
    }
    return line;
}

void ProcessInstance::execute() {
    const int error = child_.start(VeltraPlatform::CommandLine::split(commandLine_));
    if (error != 0) {
        throw JobException(JobException::JB_UNABLE_TO_START,
                           '"' + commandLine_ + "\", " + errorDetail(error), __FILE__, __LINE__);
    }
    state_ = JOB_RUNNING;
    // A new start has new output, so an end seen earlier must not silence readOutput().
    outputEnded_ = false;
}

unsigned ProcessInstance::suspend() {
    switch (child_.poll()) {
    case VeltraPlatform::ChildProcess::Status::NotStarted:
        throw JobException(JobException::JB_NEVER_STARTED, std::string(), __FILE__, __LINE__);
    case VeltraPlatform::ChildProcess::Status::Exited:
        return 0;
    case VeltraPlatform::ChildProcess::Status::Running:
        break;
    }
    const int error = child_.suspend();
    if (error != 0) {
        throw JobException(JobException::JB_UNKNOWN_ERROR, errorDetail(error), __FILE__, __LINE__);
    }
    // The count after this call, so the first successful suspend gives 1; 0 above means the child
    // had already exited.
    return ++suspendCount_;
}

unsigned ProcessInstance::resume() {
    return 0;
}

bool ProcessInstance::stop() {
    // Asks politely first, waits up to one second, then kills. The exit code is 0xFFFFFFFF if a
    // signal ended the child.
    return endProcess(false, 0xFFFFFFFFu, kStopWaitMs);
}

unsigned ProcessInstance::getStatus() {
    // How the job was ended outranks the poll, which would report it merely as finished.
    if (state_ == JOB_TERMINATED || state_ == JOB_STOPPED) {
        return state_;
    }
    return liveStatus();
}

unsigned ProcessInstance::liveStatus() {
    switch (child_.poll()) {
    case VeltraPlatform::ChildProcess::Status::NotStarted:
        return JOB_NOT_STARTED;
    case VeltraPlatform::ChildProcess::Status::Running:
        return JOB_RUNNING;
    case VeltraPlatform::ChildProcess::Status::Exited:
        break;
    }
    return JOB_FINISHED;
}

unsigned ProcessInstance::getExitCode(unsigned* code) {
    // Uses the live status because getStatus() keeps answering JOB_STOPPED or JOB_TERMINATED after
    // a stop, and the exit code would then never be delivered.
    const unsigned status = liveStatus();
    if (status != JOB_FINISHED) {
        return status;
    }
    // A process ended by our own stop reports the stop's exit code, as the close
    // request and the termination carry it.
    const bool endedByStop = stopSignalled_ && child_.endedBySignal();
    // A child that answers the close request by exiting normally keeps its own exit code, even
    // though a stop was asked for.
    if (code != nullptr) {
        *code = endedByStop ? stopExitCode_ : static_cast<unsigned>(child_.exitCode());
    }
    return JOB_EXIT_CODE_DELIVERED;
}

bool ProcessInstance::endProcess(bool force, unsigned exitCode, unsigned waitMs) {
    if (getStatus() != JOB_RUNNING) {
        return false;
    }
    // Noted before any signal goes out, since the child may end as soon as it is asked to.
    stopSignalled_ = true;
    stopExitCode_ = exitCode;
    if (!force && child_.requestClose() == 0) {
        // Rounds the wait down to whole 100 ms steps: 250 gives 2 rounds, so 200 ms, and anything
        // below 100 does not wait before the kill.
        const unsigned rounds = waitMs / kStopRoundMs;
        if (child_.waitForExit(static_cast<int>(rounds * kStopRoundMs))) {
            state_ = JOB_STOPPED;
            return true;
        }
    }
    terminateNow();
    return true;
}

bool ProcessInstance::waitForExit(unsigned waitMs) {
    // Capped at INT_MAX, as a larger value would turn negative in the cast to int.
    return child_.waitForExit(static_cast<int>(std::min<unsigned>(waitMs, INT_MAX)));
}

void ProcessInstance::terminateNow() {
    const int error = child_.terminate();
    if (error != 0) {
        throw JobException(JobException::JB_UNABLE_TO_TERMINATE, errorDetail(error), __FILE__,
                           __LINE__);
    }
    child_.waitForExit(kKillWaitMs);
    state_ = JOB_TERMINATED;
}

bool ProcessInstance::captureOutput() {
    if (capturing_) {
        return true;
    }
    // The pipe must exist when the child starts, so capture is refused once the job has left
    // JOB_NOT_STARTED.
    if (state_ != JOB_NOT_STARTED || !child_.openOutputPipe()) {
        return false;
    }
    capturing_ = true;
    return true;
}

// The pipe reaches the child only as its standard output, and the parent's copy
// of the write end is closed when the child starts: nothing is left to restore.
bool ProcessInstance::restoreOutput() {
    return true;
}

bool ProcessInstance::readOutput(std::string& chunk, int waitMs) {
    chunk.clear();
    if (!capturing_) {
        return false;
    }
    // After the end of the output, further calls succeed with an empty chunk and leave the pipe
    // alone. A timeout also returns true, so an empty chunk alone does not prove the end.
    if (outputEnded_) {
        return true;
    }
    switch (child_.readOutput(chunk, waitMs)) {
    case VeltraPlatform::ChildProcess::ReadResult::Failed:
        return false;
    case VeltraPlatform::ChildProcess::ReadResult::End:
        outputEnded_ = true;
        return true;
    case VeltraPlatform::ChildProcess::ReadResult::Data:
    case VeltraPlatform::ChildProcess::ReadResult::TimedOut:
        break;
    }
    return true;
}

} // namespace Veltra
