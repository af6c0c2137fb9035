#pragma once

#include "shared/library/common/SmartPointer.h"
#include "shared/library/logger/LoggerAgent.h"

#include <string>

namespace Veltra {

class LogCommons;

// Turns record texts into lines (through the process-wide catalogue) and
// writes them through its agent, a log file agent unless given another.
class LogMessenger {
public:
    // The file agent starts with "Veltra_Debug.log" in the current directory.
    static const char* const DEFAULT_FILE_NAME;

    LogMessenger();
    explicit LogMessenger(const SmartPointer<LoggerAgent>& agent);
    virtual ~LogMessenger();
    LogMessenger(const LogMessenger&) = delete;
    LogMessenger& operator=(const LogMessenger&) = delete;

    // Parses the record text, formats its line and writes it; false when the
    // record is refused or the line not written.
    virtual bool send(const std::string& record);
    // Switches the file agent to another file (nothing for other agents).
    void setFileName(const std::string& name);
    // The file agent's current file name; empty for other agents.
    std::string getFileName() const;
    // False without an agent.
    bool write(const std::string& line);

    const SmartPointer<LoggerAgent>& getAgent() const { return agent_; }

    // The catalogue used by every messenger of the process (null: none).
    static void setLogCommons(LogCommons* commons);

private:
    SmartPointer<LoggerAgent> agent_;
};

} // namespace Veltra
