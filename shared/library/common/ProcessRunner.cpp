#include "ProcessRunner.h"

#include "libraries/platform/source/CommandLine.h"
#include "libraries/platform/source/FileSystem.h"
#include "libraries/platform/source/Trust.h"
#include "shared/library/common/CommandOutput.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/JobException.h"
#include "shared/library/common/LogSink.h"
#include "shared/library/common/ParamStream.h"
#include "shared/library/common/ProcessInstance.h"
#include "shared/library/common/SystemInfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace Veltra {

const char* const kCommandRunnerName = "veltra_exec";

namespace {

using VeltraPlatform::CommandLine;
using VeltraPlatform::FileSystem;

// How long a program whose output has ended may take to end by itself.
constexpr unsigned kEndWaitMs = 1000;
constexpr int kRunnerLimitSeconds = 600;
constexpr unsigned kOpenAttempts = 50;
constexpr unsigned kOpenWaitMs = 100;

// Deadlines are milliseconds of the file system's steady clock, which tests move
// on through the sleep seam.
using Deadline = std::int64_t;

Deadline deadlineAfter(const TimeSpan& limit) {
    return FileSystem::steadyMilliseconds() +
           static_cast<std::int64_t>(std::max(limit.getSeconds(), 0)) * 1000;
}

// Clamped, so that a long limit never wraps into a short or an endless wait.
unsigned remainingMs(Deadline deadline) {
    const std::int64_t left = deadline - FileSystem::steadyMilliseconds();
    return static_cast<unsigned>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

ExitWait& exitWait() {
    static ExitWait wait;
    return wait;
}

bool waitForExit(ProcessInstance& process, unsigned milliseconds) {
    if (exitWait()) {
        return exitWait()(process, milliseconds);
    }
    return process.waitForExit(milliseconds);
}

// Waits for the process to end, at most until the deadline.
void awaitDeadline(ProcessInstance& process, Deadline deadline) {
    while (process.getStatus() == JOB_RUNNING) {
        const unsigned left = remainingMs(deadline);
        if (left == 0) {
            return;
        }
        waitForExit(process, left);
    }
}

// Stops a process still running; RUN_CANNOT_STOP when the stop failed.
int stopProcess(ProcessInstance& process) {
    try {
        process.stop();
    } catch (const JobException&) {
        return RUN_CANNOT_STOP;
    }
    return RUN_TIMEOUT;
}

// Reads the pipe until its end; RUN_TIMEOUT when the deadline comes first, even
// while the process prints nothing.
int collectOutput(ProcessInstance& process, std::string& output, Deadline deadline) {
    std::string chunk;
    for (;;) {
        const unsigned left = remainingMs(deadline);
        if (left == 0) {
            return RUN_TIMEOUT;
        }
        if (!process.readOutput(chunk, static_cast<int>(left))) {
            return RUN_READ_FAILED;
        }
        if (process.outputEnded()) {
            return RUN_OK;
        }
        output += chunk;
    }
}

// After the output ended the process gets a second to end by itself.
int awaitEnd(ProcessInstance& process, int result) {
    if (process.getStatus() == JOB_RUNNING) {
        waitForExit(process, kEndWaitMs);
    }
    return process.getStatus() == JOB_RUNNING ? stopProcess(process) : result;
}

// For tests only: VELTRA_TEST_RUNNER_TIMEOUT (whole seconds) shortens the time-outs
// of runThroughExec, so that a status tool that hangs ends a test in seconds.
TimeSpan shortenedForTests(const TimeSpan& limit) {
    const char* text = std::getenv("VELTRA_TEST_RUNNER_TIMEOUT");
    const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    if (seconds <= 0 || seconds >= limit.getSeconds()) {
        return limit;
    }
    return TimeSpan(static_cast<int>(seconds));
}

bool isRunner(const std::string& path) {
    FileSystem::Status status;
    return FileSystem::status(path, status) == 0 && status.isRegular;
}

struct UntrustedRunnerReport {
    int message = 0;
    bool done = false;
};

UntrustedRunnerReport& untrustedRunnerReport() {
    static UntrustedRunnerReport report;
    return report;
}

// Once per process: the status commands run directly from now on.
void reportUntrustedRunner(const std::string& path, const std::string& reason, LogSink* log) {
    UntrustedRunnerReport& report = untrustedRunnerReport();
    if (report.done || log == nullptr) {
        return;
    }
    report.done = true;
    if (report.message != 0) {
        ParamStream params;
        params << path << reason;
        log->log(LogSink::SEVERITY_WARNING, report.message, params);
    } else if (log->wantsDebug(1)) {
        log->debug(1, "runThroughExec: the command runner \"" + path + "\" is not used: " + reason);
    }
}

// The runner at path, unless it is missing or it or its install directory could
// have been planted by another user: such a runner is passed over as if missing.
std::string trustedRunner(const std::string& installDir, const std::string& path, LogSink* log) {
    if (!isRunner(path)) {
        return std::string();
    }
    std::string reason = VeltraPlatform::Trust::whyUntrusted(installDir);
    if (reason.empty()) {
        reason = VeltraPlatform::Trust::whyUntrusted(path);
    }
    if (reason.empty()) {
        return path;
    }
    reportUntrustedRunner(path, reason, log);
    return std::string();
}

std::string findRunner(LogSink* log) {
    std::string installDir;
    if (SystemInfo::getSystemValue("InstallDir", installDir) == SystemInfo::FOUND &&
        !installDir.empty()) {
        const std::string path = FileSystem::nativePath(
            FileUtils::ensureTrailingSeparator(installDir) + "bin/" + kCommandRunnerName);
        const std::string runner = trustedRunner(installDir, path, log);
        if (!runner.empty()) {
            return runner;
        }
    }
    SystemInfo::init();
    installDir = SystemInfo::getInstallDirectory();
    if (installDir.empty()) {
        return std::string();
    }
    const std::string path =
        FileSystem::nativePath(FileUtils::ensureTrailingSeparator(installDir) + kCommandRunnerName);
    return trustedRunner(installDir, path, log);
}

// The runner's output file, mapped rather than copied; it may appear late, and
// only its absence is worth waiting out.
int readRunnerOutput(const std::string& outputFile, CommandOutput& output) {
    for (unsigned attempt = 0;; ++attempt) {
        const int error = output.map(outputFile);
        if (error == 0) {
            return RUN_OK;
        }
        if (error != ENOENT || attempt + 1 >= kOpenAttempts) {
            return RUN_NO_OUTPUT_FILE;
        }
        FileSystem::sleep(kOpenWaitMs);
    }
}

// runWithDeadline; *killed (when given) tells whether the program was ended by a signal
// that was not the stop at the deadline. The command runner stops its command's group
// itself.
int startAndWait(const std::string& program, const std::string& arguments, unsigned* exitCode,
                 const TimeSpan& limit, bool* killed, bool stopsOwnGroup) {
    ProcessInstance process(program.c_str(), arguments.c_str(), true, true);
    process.setDiesWithParent(true);
    process.setStopsOwnGroup(stopsOwnGroup);
    try {
        process.execute();
    } catch (const JobException&) {
        return RUN_CANNOT_START;
    }
    awaitDeadline(process, deadlineAfter(limit));
    int result = RUN_OK;
    if (process.getStatus() == JOB_RUNNING) {
        result = stopProcess(process);
    }
    process.getExitCode(exitCode);
    if (killed != nullptr) {
        *killed = result == RUN_OK && process.endedBySignal();
    }
    return result;
}

// runAndCapture; *killed as for startAndWait.
int startAndCapture(const std::string& program, const std::string& arguments, unsigned* exitCode,
                    std::string& output, const TimeSpan& limit, bool* killed) {
    ProcessInstance process(program.c_str(), arguments.c_str(), true, true);
    process.setDiesWithParent(true);
    if (!process.captureOutput()) {
        return RUN_NO_PIPE;
    }
    try {
        process.execute();
    } catch (const JobException&) {
        process.restoreOutput();
        return RUN_CANNOT_START;
    }
    process.restoreOutput();

    const Deadline deadline = deadlineAfter(limit);
    output.clear();
    output.reserve(257);
    int result = collectOutput(process, output, deadline);
    result = result == RUN_TIMEOUT ? stopProcess(process) : awaitEnd(process, result);
    process.getExitCode(exitCode);
    if (result == RUN_OK && remainingMs(deadline) == 0) {
        result = RUN_TIMEOUT;
    }
    if (killed != nullptr) {
        *killed = result == RUN_OK && process.endedBySignal();
    }
    if (result != RUN_OK) {
        output.clear();
    }
    return result;
}

// A status tool run directly: one ended by a signal may have been cut off anywhere
// in its text, so it gives none.
int captureWhole(const std::string& command, const std::string& arguments, unsigned* exitCode,
                 std::string& output, const TimeSpan& limit) {
    bool killed = false;
    const int result =
        startAndCapture(command, arguments, exitCode, output, shortenedForTests(limit), &killed);
    if (!killed) {
        return result;
    }
    output.clear();
    return RUN_NO_OUTPUT_FILE;
}

int runRunner(const std::string& runner, const std::string& outputFile, const std::string& command,
              const std::string& arguments, unsigned* exitCode, CommandOutput& output,
              LogSink* log) {
    const std::string runnerArguments = CommandLine::quote(command) + " -f " +
                                        CommandLine::quote(outputFile) + " " + arguments;
    unsigned code = 0;
    bool killed = false;
    const int result =
        startAndWait(runner, runnerArguments, &code, commandRunnerLimit(), &killed, true);
    if (exitCode != nullptr) {
        *exitCode = code;
    }
    if (log != nullptr && log->wantsDebug(1)) {
        log->debug(1, "runThroughExec: \"" + runner + "\" for \"" + command + "\" gave result " +
                          std::to_string(result) + ", exit code " + std::to_string(code));
    }
    if (result != RUN_OK) {
        return result;
    }
    // A runner ended by a signal could not finish or remove its file: not read.
    return killed ? RUN_NO_OUTPUT_FILE : readRunnerOutput(outputFile, output);
}

void keepOutput(CommandOutput& text, std::string& output) {
    output.assign(text.text());
}

// The mapped file stays readable after its removal.
void keepOutput(CommandOutput& text, CommandOutput& output) {
    output = std::move(text);
}

// Through the runner when there is one; runDirectly otherwise.
template <class Output, class Direct>
int runThrough(const std::string& outputFile, const std::string& command,
               const std::string& arguments, unsigned* exitCode, Output& output, LogSink* log,
               const Direct& runDirectly) {
    const std::string runner = findRunner(log);
    if (runner.empty()) {
        return runDirectly();
    }
    CommandOutput text;
    const int result = runRunner(runner, outputFile, command, arguments, exitCode, text, log);
    // Whatever happened, the runner's file is not left behind.
    if (!outputFile.empty()) {
        FileSystem::removeFile(outputFile);
    }
    if (result == RUN_OK) {
        keepOutput(text, output);
    }
    return result;
}

} // namespace

void setUntrustedRunnerMessage(int number) {
    untrustedRunnerReport() = UntrustedRunnerReport{number, false};
}

TimeSpan commandRunnerLimit() {
    return shortenedForTests(TimeSpan(kRunnerLimitSeconds));
}

ExitWait setExitWait(ExitWait wait) {
    ExitWait previous = std::move(exitWait());
    exitWait() = std::move(wait);
    return previous;
}

int runWithDeadline(const std::string& program, const std::string& arguments, unsigned* exitCode,
                    const TimeSpan& limit) {
    return startAndWait(program, arguments, exitCode, limit, nullptr, false);
}

int runAndCapture(const std::string& program, const std::string& arguments, unsigned* exitCode,
                  std::string& output, const TimeSpan& limit) {
    return startAndCapture(program, arguments, exitCode, output, limit, nullptr);
}

int runThroughExec(const std::string& outputFile, const std::string& command,
                   const std::string& arguments, unsigned* exitCode, std::string& output,
                   const TimeSpan& limit, LogSink* log) {
    return runThrough(outputFile, command, arguments, exitCode, output, log, [&] {
        return captureWhole(command, arguments, exitCode, output, limit);
    });
}

int runThroughExec(const std::string& outputFile, const std::string& command,
                   const std::string& arguments, unsigned* exitCode, CommandOutput& output,
                   const TimeSpan& limit, LogSink* log) {
    return runThrough(outputFile, command, arguments, exitCode, output, log, [&] {
        std::string captured;
        const int result = captureWhole(command, arguments, exitCode, captured, limit);
        output.assign(std::move(captured));
        return result;
    });
}

} // namespace Veltra
