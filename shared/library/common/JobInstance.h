#pragma once

namespace Veltra {

// Job states; callers compare with these values.
enum JobState : unsigned {
    JOB_FINISHED = 11,
    JOB_TERMINATED = 12,
    JOB_STOPPED = 13,
    JOB_NOT_STARTED = 14,
    JOB_RUNNING = 17,
    JOB_EXIT_CODE_DELIVERED = 25
};

// Abstract base of a job started by the common library.
class JobInstance {
public:
    virtual void execute() = 0;
    virtual unsigned suspend() = 0;
    virtual unsigned resume() = 0;
    virtual bool stop() = 0;
    virtual unsigned getStatus() = 0;
    virtual unsigned getExitCode(unsigned* code) = 0;
    virtual ~JobInstance();
};

} // namespace Veltra
