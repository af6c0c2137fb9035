/*
 * Takes a record from its text form to a finished line and hands that to the agent. send parses
 * the record, puts the filled catalogue template in place of the packed parameters where there is
 * one, lets LogCommons lay out the line and passes it to write. The catalogue is fetched from
 * LogSettings on each send, so a newly set one applies from the next record on.
 */
#include "shared/library/logger/LogMessenger.h"

#include "shared/library/logger/LogCommons.h"
#include "shared/library/logger/LogRecord.h"
#include "shared/library/logger/LogSettings.h"
#include "shared/library/logger/LoggerAgentFile.h"

namespace Veltra {

const char* const LogMessenger::DEFAULT_FILE_NAME = "Veltra_Debug.log";

LogMessenger::LogMessenger() : agent_(new LoggerAgentFile(DEFAULT_FILE_NAME)) {}

LogMessenger::LogMessenger(const SmartPointer<LoggerAgent>& agent) : agent_(agent) {}

LogMessenger::~LogMessenger() = default;

bool LogMessenger::send(const std::string& record) {
    LogRecord parsed;
    if (!LogRecord::fromText(record, parsed)) {
        return false;
    }
    bool found = false;
    const LogCommons* commons = LogSettings::getLogCommons();
    std::string text;
    // DEBUG records already carry their finished text and skip the lookup. Without a catalogue or
    // a matching template, found stays false and formatLine prints the raw parameters instead.
    if (parsed.kind == LogRecord::KIND_LOG && commons != nullptr &&
        commons->findMessage(parsed.moduleId, parsed.number, text)) {
        LogCommons::formatMessage(text, parsed.text);
        parsed.text = text;
        found = true;
    }
    return write(LogCommons::formatLine(parsed, found));
}

void LogMessenger::setFileName(const std::string& name) {
    auto* file = dynamic_cast<LoggerAgentFile*>(agent_.get());
    if (file != nullptr) {
        file->setFileName(name);
    }
}

std::string LogMessenger::getFileName() const {
    const auto* file = dynamic_cast<const LoggerAgentFile*>(agent_.get());
    return file == nullptr ? std::string() : file->getFileName();
}

bool LogMessenger::write(const std::string& line) {
    if (agent_.isNull()) {
        return false;
    }
    return agent_->write(line);
}

void LogMessenger::setLogCommons(LogCommons* commons) {
    LogSettings::setLogCommons(commons);
}

} // namespace Veltra
