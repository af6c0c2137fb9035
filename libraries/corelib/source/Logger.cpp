#include "Logger.h"

#include "libraries/corelib/source/DateTime.h"
#include "libraries/corelib/source/Ims.h"
#include "libraries/corelib/source/ImsMessage.h"
#include "libraries/corelib/source/StringTools.h"
#include "libraries/corelib/source/ThreadLock.h"
#include "libraries/platform/source/FileSystem.h"

namespace VeltraCorelib {

namespace {

// Set while this thread is inside the lock traces: the bus they publish on takes a
// ThreadLock itself, whose traces must not come back here.
thread_local bool inLockTrace = false;

class LockTraceScope {
public:
    LockTraceScope() : outer_(inLockTrace) { inLockTrace = true; }
    ~LockTraceScope() { inLockTrace = outer_; }
    LockTraceScope(const LockTraceScope&) = delete;
    LockTraceScope& operator=(const LockTraceScope&) = delete;

private:
    bool outer_;
};

// Registering its level hook takes the bus lock, whose traces must not ask for this
// Logger while it is being made.
Logger* makeLockLogger() {
    LockTraceScope scope;
    return new Logger();
}

// The logger of every ThreadLock; never destroyed, so locks used during static
// destruction can still ask it.
Logger& lockLogger() {
    static Logger* logger = makeLockLogger();
    return *logger;
}

// Made before main like the bus's own Logger, so that level messages reach it too.
const bool lockLoggerMade = (lockLogger(), true);

const char* groupOf(int32_t level) {
    return level < 4 ? "functional" : "debug";
}

} // namespace

int32_t Logger::globalLevel = 7;

Logger::LogMessageParameter::LogMessageParameter(int32_t level, const std::string& loggerName,
                                                 int64_t time, uint32_t threadId, int32_t processId,
                                                 const std::string& text,
                                                 const ParamStream& parameters)
    : level(level), loggerName(loggerName), time(time), threadId(threadId), processId(processId),
      text(text), parameters(parameters) {}

Logger::Logger() : Logger("anonymous") {}

Logger::Logger(const std::string& loggerName, ImsAgent* target)
    : ImsAgent("logger"), loggerName_(loggerName), target_(target) {
    levelHookId_ = setMessageHook(false, "debug", "level", "", 1);
}

Logger::~Logger() {
    try {
        removeMessageHook(levelHookId_);
    } catch (...) {
        // The agent's own destructor removes whatever hook is left.
    }
}

bool Logger::isEnabled(int32_t level) const {
    return level_.load() >= level && globalLevel >= level;
}

void Logger::critical(const std::string& text) {
    log(Critical, text, ParamStream());
}

void Logger::critical(const std::string& text, const ParamStream& parameters) {
    log(Critical, text, parameters);
}

void Logger::error(const std::string& text) {
    log(Error, text, ParamStream());
}

void Logger::error(const std::string& text, const ParamStream& parameters) {
    log(Error, text, parameters);
}

void Logger::notice(const std::string& text, const ParamStream& parameters) {
    log(Notice, text, parameters);
}

void Logger::info(const std::string& text) {
    log(Info, text, ParamStream());
}

void Logger::info(const std::string& text, const ParamStream& parameters) {
    log(Info, text, parameters);
}

void Logger::debug(const std::string& text) {
    log(Debug, text, ParamStream());
}

void Logger::debug(const std::string& text, const ParamStream& parameters) {
    log(Debug, text, parameters);
}

void Logger::trace(const std::string& text) {
    log(Trace, text, ParamStream());
}

void Logger::trace(const std::string& text, const ParamStream& parameters) {
    log(Trace, text, parameters);
}

// A broadcast record that no hook can match is dropped before anything is copied.
void Logger::log(int32_t level, const std::string& text, const ParamStream& parameters) {
    if (!isEnabled(level) || (target_ == nullptr && !anyReceiver(level))) {
        return;
    }
    LogMessageParameter parameter(level, loggerName_, DateTime::now(),
                                  ThreadLock::currentThreadId(),
                                  VeltraPlatform::FileSystem::processId(), text, parameters);
    ImsMessage message("debug", groupOf(level), StringTools::toString(level), &parameter);
    if (target_ != nullptr) {
        sendMessage(target_, message);
    } else {
        sendMessage(message);
    }
}

// The answer per level is kept until the bus's hooks change.
bool Logger::anyReceiver(int32_t level) {
    if (level < 0 || level > Trace) {
        return ims_->hasReceiver("debug", groupOf(level), StringTools::toString(level));
    }
    uint64_t generation = ims_->getGeneration();
    uint64_t cached = receiverCache_[level].load();
    if (cached >> 1 == generation) {
        return (cached & 1) != 0;
    }
    bool any = ims_->hasReceiver("debug", groupOf(level), StringTools::toString(level));
    receiverCache_[level].store(generation << 1 | (any ? 1 : 0));
    return any;
}

void Logger::logException(const Exception& exception, int32_t level) {
    if (!isEnabled(level)) {
        return;
    }
    for (const Exception& inner : exception.getNested()) {
        logException(inner, level);
    }
    if (!exception.getMessage().empty()) {
        log(level, exception.getTypeName() + ": " + exception.getFullMessage(),
            exception.getParameters());
        return;
    }
    const char* text =
        exception.getNested().empty() ? ": <NO MESSAGE>" : ": Container for above exceptions";
    log(level, exception.getTypeName() + text, ParamStream());
}

int32_t Logger::handleMessage(ImsMessage& message) {
    if (message.getGeneralType() != "debug" || message.getGroupType() != "level") {
        return NotHandled;
    }
    int32_t level = StringTools::toInt32(message.getMessageType());
    if (level >= 0 && level <= globalLevel) {
        level_.store(level);
    }
    return Handled;
}

int32_t Logger::handleHookMessage(uint64_t hookId, ImsMessage& message) {
    return hookId == levelHookId_ ? handleMessage(message) : NotHandled;
}

void Logger::installLockTrace() {
    ThreadLock::TraceHook hook;
    hook.wants = &Logger::lockTraceWanted;
    hook.write = &Logger::lockTraceWrite;
    ThreadLock::setTraceHook(hook);
}

bool Logger::lockTraceWanted(int32_t level) {
    if (inLockTrace) {
        return false;
    }
    LockTraceScope scope;
    try {
        return lockLogger().isEnabled(level);
    } catch (...) {
        return false;
    }
}

void Logger::lockTraceWrite(int32_t level, const std::string& text, const ParamStream& parameters) {
    if (inLockTrace) {
        return;
    }
    LockTraceScope scope;
    try {
        lockLogger().log(level, text, parameters);
    } catch (...) {
        // A trace never changes the outcome of a lock operation.
    }
}

} // namespace VeltraCorelib
