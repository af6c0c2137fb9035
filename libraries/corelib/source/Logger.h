#pragma once

#include "libraries/corelib/source/Exception.h"
#include "libraries/corelib/source/ImsAgent.h"
#include "libraries/corelib/source/ImsMessageParameter.h"
#include "libraries/corelib/source/ParamStream.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace VeltraCorelib {

// The core library's logger: an agent named "logger" that publishes each record
// passing its level test as a ("debug", "functional"/"debug", "<level>") message.
// A ("debug", "level", "<n>") message on the bus sets the own level of every Logger.
class Logger : public ImsAgent {
public:
    // The payload of a published record.
    class LogMessageParameter : public ImsMessageParameter {
    public:
        LogMessageParameter(int32_t level, const std::string& loggerName, int64_t time,
                            uint32_t threadId, int32_t processId, const std::string& text,
                            const ParamStream& parameters);

        int32_t level;
        std::string loggerName;
        int64_t time; // core DateTime value, UTC
        uint32_t threadId;
        int32_t processId;
        std::string text;
        ParamStream parameters;
    };

    static constexpr int32_t Critical = 2;
    static constexpr int32_t Error = 3;
    static constexpr int32_t Notice = 5;
    static constexpr int32_t Info = 6;
    static constexpr int32_t Debug = 7;
    static constexpr int32_t Trace = 8;

    // A level that every Logger's own level must also reach; 7 unless changed.
    static int32_t globalLevel;

    Logger();
    // A null target broadcasts on the bus; otherwise records go to the target only.
    explicit Logger(const std::string& loggerName, ImsAgent* target = nullptr);
    ~Logger() override;

    void critical(const std::string& text);
    void critical(const std::string& text, const ParamStream& parameters);
    void error(const std::string& text);
    void error(const std::string& text, const ParamStream& parameters);
    void notice(const std::string& text, const ParamStream& parameters);
    void info(const std::string& text);
    void info(const std::string& text, const ParamStream& parameters);
    void debug(const std::string& text);
    void debug(const std::string& text, const ParamStream& parameters);
    void trace(const std::string& text);
    void trace(const std::string& text, const ParamStream& parameters);
    void log(int32_t level, const std::string& text, const ParamStream& parameters);

    // True when both the own level and the global level reach the level.
    bool isEnabled(int32_t level) const;
    // Renders an exception tree, innermost first, one record per exception.
    void logException(const Exception& exception, int32_t level);

    int32_t handleMessage(ImsMessage& message) override;
    int32_t handleHookMessage(uint64_t hookId, ImsMessage& message) override;

    int32_t getLevel() const { return level_.load(); }
    void setLevel(int32_t level) { level_.store(level); }
    const std::string& getLoggerName() const { return loggerName_; }
    uint64_t getLevelHookId() const { return levelHookId_; }

    // Routes the traces of every ThreadLock to a process-wide anonymous Logger.
    static void installLockTrace();

private:
    bool anyReceiver(int32_t level);
    static bool lockTraceWanted(int32_t level);
    static void lockTraceWrite(int32_t level, const std::string& text,
                               const ParamStream& parameters);

    std::string loggerName_;
    std::atomic<int32_t> level_{7};
    uint64_t levelHookId_ = 0;
    ImsAgent* target_ = nullptr;
    // Per level: (bus generation << 1) | receiver present, for the no-receiver check.
    std::atomic<uint64_t> receiverCache_[Trace + 1] = {};
};

} // namespace VeltraCorelib
