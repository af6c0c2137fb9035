#pragma once

#include "shared/library/common/TimeSpan.h"

#include <functional>
#include <string>

namespace Veltra {

class CommandOutput;
class LogSink;
class ProcessInstance;

// Results of the run helpers.
enum RunResult : int {
    RUN_OK = 0,
    RUN_NO_PIPE = 1,
    RUN_CANNOT_START = 2,
    RUN_READ_FAILED = 3,
    RUN_CANNOT_STOP = 4,
    RUN_TIMEOUT = 5,
    RUN_NO_OUTPUT_FILE = 6
};

// The suite's command runner, found as <install dir>/bin/<name>.
extern const char* const kCommandRunnerName;

// The program's WARNING, given once, that the command runner found is not used
// because it or its install directory is not trusted (the path and why are its
// parameters); 0 writes the reason at debug level 1 instead. Setting it allows the
// report once more.
void setUntrustedRunnerMessage(int number);

// How long the command runner may run: ten minutes, unless a test shortened it.
TimeSpan commandRunnerLimit();

// How the helpers wait for a started program: up to `milliseconds` for its end,
// true when it has ended. The default wait returns as the program ends; tests
// replace it to let the time pass at once. An empty function restores the default;
// the previous one is returned.
using ExitWait = std::function<bool(ProcessInstance& process, unsigned milliseconds)>;
ExitWait setExitWait(ExitWait wait);

// For every helper below: its program never outlives the calling process; one
// that is killed takes the program with it.

// Starts the program and waits up to limit; a program still running then is
// stopped. Returns RUN_OK, RUN_CANNOT_START, RUN_CANNOT_STOP or RUN_TIMEOUT.
int runWithDeadline(const std::string& program, const std::string& arguments, unsigned* exitCode,
                    const TimeSpan& limit);

// Starts the program with its standard output on a pipe and collects it until it
// ends or limit has passed (then the program is stopped and output is empty).
int runAndCapture(const std::string& program, const std::string& arguments, unsigned* exitCode,
                  std::string& output, const TimeSpan& limit);

// Runs command through the suite's command runner (up to 10 minutes), which
// leaves the command's standard output in outputFile (read, then removed on every
// path); without the runner, runs the command directly with runAndCapture and
// limit. exitCode gets the runner's (or the command's) exit code, which is also
// written to log (debug level 1) when one is given. A command (or runner) ended by
// a signal may have been cut off anywhere in its text: it gives RUN_NO_OUTPUT_FILE
// and no output, as does a runner that could not write the whole output.
int runThroughExec(const std::string& outputFile, const std::string& command,
                   const std::string& arguments, unsigned* exitCode, std::string& output,
                   const TimeSpan& limit, LogSink* log = nullptr);
// The same with the output as a CommandOutput: the runner's file is then mapped,
// not copied, and stays readable in output after its removal.
int runThroughExec(const std::string& outputFile, const std::string& command,
                   const std::string& arguments, unsigned* exitCode, CommandOutput& output,
                   const TimeSpan& limit, LogSink* log = nullptr);

} // namespace Veltra
