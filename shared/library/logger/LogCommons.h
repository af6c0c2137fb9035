#pragma once

#include "shared/library/common/LogSink.h"

#include "shared/library/logger/LogRecord.h"

#include <list>
#include <string>
#include <unordered_map>

namespace Veltra {

// The message catalogue (templates by module and number, read from
// "<configuration dir>/LogMessages/<module>.mess") and the line format.
class LogCommons {
public:
    struct ModuleCount {
        std::string module;
        int count = 0;
    };

    // Reads the catalogue files of the modules named in the comma list
    // `modules` ("all" for every known module). False only when memory ran out
    // (error text "OUT OF MEMORY"); a missing catalogue loads nothing.
    bool loadMessages(const std::string& configurationDirectory, const std::string& modules);
    bool findMessage(int module, long number, std::string& text) const;

    const std::list<ModuleCount>& getLoadedModules() const { return loaded_; }
    const std::list<std::string>& getRejectedModules() const { return rejected_; }
    const std::string& getErrorText() const { return errorText_; }
    // Debug lines telling which modules' messages were loaded and which rejected.
    void debugLoadResult(LogSink* sink) const;

    // Fills the '%' placeholders of text with the packed parameters, in order.
    static void formatMessage(std::string& text, const std::string& params);
    // One log line (without line end) for a record; found tells that a LOG
    // record's text is its filled catalogue template.
    static std::string formatLine(const LogRecord& record, bool found);
    // Empty for values outside 0 to 4.
    static std::string severityName(int severity);
    // 0 to 4 for the names, 5 for "NONE" and "NOTHING", 6 for anything else.
    static int severityFromName(const std::string& name);

private:
    int loadFile(const std::string& path, int module);
    static std::string key(int module, long number);

    std::unordered_map<std::string, std::string> messages_;
    std::list<ModuleCount> loaded_;
    std::list<std::string> rejected_;
    std::string errorText_;
};

} // namespace Veltra
