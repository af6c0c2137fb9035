#pragma once

#include "shared/library/common/SmartPointer.h"
#include "shared/library/logger/LogMessenger.h"
#include "shared/library/logger/LogRecord.h"

namespace Veltra {

class LogSink;
struct ApplicationContext;

// The program's log centre: stamps records with the program id and hands
// their text form to the messenger.
class LoggerCentre {
public:
    LoggerCentre(int programId, const SmartPointer<LogMessenger>& messenger);
    virtual ~LoggerCentre();
    LoggerCentre(const LoggerCentre&) = delete;
    LoggerCentre& operator=(const LoggerCentre&) = delete;

    // False when there is no messenger or the record was not written.
    bool dispatch(LogRecord& record);

    // Re-reads the logging settings from the context's configuration reader
    // ("Veltra.directories.log" and the "log.*" keys); false without a reader.
    static bool configure(ApplicationContext& context);
    // A new LoggerUnit of the module on the centre (used by ConfReader).
    static LogSink* createUnit(const SmartPointer<LoggerCentre>& centre, int module);

    int getProgramId() const { return programId_; }
    const SmartPointer<LogMessenger>& getMessenger() const { return messenger_; }

private:
    int programId_;
    SmartPointer<LogMessenger> messenger_;
};

} // namespace Veltra
