/*
 * Describes the failures of starting, watching and ending a job: each code with its name and a
 * general sentence, under the label "Job" and module 61. The sentences hold no operating system
 * error; the thrower passes that as detail text, as ProcessInstance does.
 */
#include "JobException.h"

namespace Veltra {

namespace {

const CodeRow rows[] = {
    {JobException::JB_NONE, "JB_NONE", "No exception!"},
    {JobException::JB_NEVER_STARTED, "JB_NEVER_STARTED",
     "The job was never started. execute() missing or failed"},
    {JobException::JB_UNABLE_TO_START, "JB_UNABLE_TO_START",
     "Unable to start the job. Consult OS error code for more details."},
    {JobException::JB_UNABLE_TO_TERMINATE, "JB_UNABLE_TO_TERMINATE",
     "Unable to terminate the job. Consult OS error code for more details."},
    {JobException::JB_STILL_RUNNING, "JB_STILL_RUNNING",
     "The job is still running. This is not compatible with this method."},
    {JobException::JB_UNKNOWN_ERROR, "JB_UNKNOWN_ERROR",
     "An unknown error occured. Consult OS error code and contact developer."},
    {JobException::JB_MEM, "JB_MEM", "Out of memory."},
    {JobException::JB_PROCESS, "JB_PROCESS", "Unable to access external process."},
    {JobException::JB_THREAD, "JB_THREAD", "Unable to access thread in external process."},
};

// A compile-time constant, so family() can hand it out without any initialisation at run time.
constexpr CodeFamily codes{"Job", 61, CodeTable(rows)};

} // namespace

const CodeFamily& JobException::family() {
    return codes;
}

} // namespace Veltra
