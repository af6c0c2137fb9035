/*
 * Builds log lines from numbered message templates and packed parameters. loadMessages reads the
 * accepted catalogue files through loadFile into one map keyed by module and number, and notes
 * loaded and rejected modules for debugLoadResult. To write a record, a caller looks up its
 * template with findMessage, fills it with formatMessage and passes the record to formatLine,
 * whose found flag tells filled text from raw parameters. The formatting functions are static and
 * do not touch the catalogue, so a record without a template still gives a line.
 */
#include "shared/library/logger/LogCommons.h"

#include "shared/library/common/BasicFile.h"
#include "shared/library/common/DebugLine.h"
#include "shared/library/common/FileOps.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/ParamStream.h"
#include "shared/library/common/StringUtils.h"
#include "shared/library/logger/LogSettings.h"
#include "shared/library/logger/Logging.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace Veltra {

namespace {

// The index is the severity number, so the order here fixes what severityName and severityFromName
// return, and SEVERITY_COUNT has to equal the number of names.
const char* const SEVERITY_NAMES[] = {"NOTICE", "WARNING", "ERROR", "FATAL", "CRITICAL"};
const int SEVERITY_COUNT = 5;
const char* const MISSING = "<??"
                            "?>";
const std::size_t LEVEL_COLUMNS = 8;

// The type letter a placeholder expects; 0 for letters without one.
char expectedType(char placeholder) {
    switch (placeholder) {
    case 'd':
        return 'e';
    case 'f':
    case 'i':
        return 'n';
    case 'p':
        return 'p';
    case 's':
        return 's';
    default:
        return '\0';
    }
}

std::string twoDigits(long number) {
    std::string text = StringUtils::toString(number);
    StringUtils::padLeft(text, 2, '0');
    return text;
}

// The raw parameters of a message without catalogue text: each separator and
// the type letter after it become two blanks.
std::string rawParameters(const std::string& params) {
    std::string result;
    // Starts at 1 because the first parameter has a type letter but no separator before it. A
    // separator at the very end adds no blanks.
    for (std::size_t at = 1; at < params.size(); ++at) {
        const char ch = params[at];
        if (ch != ParamStream::SEPARATOR && ch != '\x1B') {
            result += ch;
            continue;
        }
        if (at + 1 < params.size()) {
            result += "  ";
            ++at;
        }
    }
    return result;
}

} // namespace

bool LogCommons::loadMessages(const std::string& configurationDirectory,
                              const std::string& modules) {
    // Only the tallies start afresh; messages_ keeps earlier templates, and loading a module again
    // overwrites those with the same number.
    loaded_.clear();
    rejected_.clear();
    errorText_.clear();
    try {
        const std::string folder =
            FileUtils::ensureTrailingSeparator(configurationDirectory) + "LogMessages/";
        std::vector<DirectoryEntry> entries;
        FileOps::listDirectory(folder, "*.mess", entries);
        const std::string wanted = StringUtils::lowerCopy(modules);
        for (const DirectoryEntry& entry : entries) {
            if (!entry.isFile) {
                continue;
            }
            const std::string name = FileUtils::removeExtension(entry.name);
            const std::string lowerName = StringUtils::lowerCopy(name);
            const int module = Logging::moduleId(name);
            if (module == Logging::UNKNOWN_MODULE ||
                (wanted != "all" && wanted.find(lowerName) == std::string::npos)) {
                rejected_.push_back(name);
                continue;
            }
            loaded_.push_back(ModuleCount{name, loadFile(folder + entry.name, module)});
        }
    } catch (const std::bad_alloc&) {
        errorText_ = "OUT OF MEMORY";
        return false;
    }
    return true;
}

// Lines "<number>: <text>"; empty lines and lines starting with "//" are skipped.
int LogCommons::loadFile(const std::string& path, int module) {
    BasicFile file;
    if (!file.open(path, BasicFile::MODE_READ)) {
        return 0;
    }
    int count = 0;
    std::string line;
    while (file.readLine(line)) {
        if (line.empty() || line.compare(0, 2, "//") == 0) {
            continue;
        }
        // Only the first colon divides number and text, so "12: Path: %s" gives number 12 and the
        // text "Path: %s". A later line with the same number replaces the earlier text but still
        // adds to the count.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string number = line.substr(0, colon);
        std::string text = line.substr(colon + 1);
        StringUtils::trim(number);
        StringUtils::trim(text);
        messages_[key(module, std::atol(number.c_str()))] = text;
        ++count;
    }
    file.close();
    return count;
}

bool LogCommons::findMessage(int module, long number, std::string& text) const {
    const auto found = messages_.find(key(module, number));
    if (found == messages_.end()) {
        return false;
    }
    text = found->second;
    return true;
}

// The dot keeps the pairs apart: module 1 with number 23 gives "1.23", module 12 with number 3
// gives "12.3".
std::string LogCommons::key(int module, long number) {
    return StringUtils::toString(module) + "." + StringUtils::toString(number);
}

// Walks the template once and takes one parameter per placeholder. "%s has %i" with the parameters
// "sDisk" and "n5" becomes "Disk has 5"; with "s5" as the second, the type does not match and the
// result is "Disk has \5\". "%%" uses up no parameter, a placeholder with no parameter left gives
// the MISSING marker, and surplus parameters are left out.
void LogCommons::formatMessage(std::string& text, const std::string& params) {
    std::vector<std::string> values;
    StringUtils::split(params, ParamStream::SEPARATOR, values);
    std::size_t next = 0;
    std::string result;
    result.reserve(text.size() + params.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            result += text[at];
            continue;
        }
        if (at + 1 == text.size()) {
            result += MISSING;
            break;
        }
        const char placeholder = text[++at];
        if (placeholder == '%') {
            result += '%';
            continue;
        }
        if (next == values.size()) {
            result += MISSING;
            continue;
        }
        const std::string& param = values[next++];
        const char type = expectedType(placeholder);
        // The first character is the type letter. An empty parameter has none, and substr(1) on it
        // would throw.
        const std::string value = param.empty() ? param : param.substr(1);
        const bool matches = type != '\0' && !param.empty() && param[0] == type;
        result += matches ? value : "\\" + value + "\\";
    }
    text.swap(result);
}

std::string LogCommons::formatLine(const LogRecord& record, bool found) {
    const bool isLog = record.kind == LogRecord::KIND_LOG;
    std::string line =
        isLog ? severityName(record.level) : "debug-" + StringUtils::toString(record.level);
    StringUtils::padRight(line, LEVEL_COLUMNS, ' ');
    line += ' ';
    line += record.time.toString(false, false);
    line += " (" + StringUtils::toString(record.programId) + "." + twoDigits(record.moduleId);
    // A LOG record of program 3, module 7, number 12 gets "(3.07.12)". For a DEBUG record three
    // blanks take the place of the point and the two digits, which keeps the thread id in the same
    // column.
    line += isLog ? "." + twoDigits(record.number) + ")" : ")   ";
    line += ' ';
    line += StringUtils::toString(record.threadId) + ": ";
    if (!isLog || found) {
        return line + record.text;
    }
    line += "(Message not found.)";
    if (!record.text.empty()) {
        line += " Parameters: " + rawParameters(record.text);
    }
    return line;
}

std::string LogCommons::severityName(int severity) {
    // LogRecord::fromText does not check the range of a level, so this test keeps such values from
    // indexing past the array.
    if (severity < 0 || severity >= SEVERITY_COUNT) {
        return std::string();
    }
    return SEVERITY_NAMES[severity];
}

int LogCommons::severityFromName(const std::string& name) {
    std::string upper = name;
    StringUtils::trim(upper);
    StringUtils::toUpper(upper);
    for (int severity = 0; severity < SEVERITY_COUNT; ++severity) {
        if (upper == SEVERITY_NAMES[severity]) {
            return severity;
        }
    }
    if (upper == "NONE" || upper == "NOTHING") {
        return LogSettings::THRESHOLD_NOTHING;
    }
    // LogSettings::setSeverityThreshold ignores this value, so an unknown name passed on to it
    // leaves the threshold as it was.
    return LogSettings::IGNORED_FROM;
}

void LogCommons::debugLoadResult(LogSink* sink) const {
    for (const ModuleCount& module : loaded_) {
        DebugLine::write(sink, 2, "Loaded ", module.count, " messages for module \"", module.module,
                         "\".");
    }
    if (loaded_.empty()) {
        DebugLine::write(sink, 1, "No log messages were loaded.");
    }
    for (const std::string& rejected : rejected_) {
        DebugLine::write(sink, 2, "Messages for module \"", rejected, "\" were rejected.");
    }
}

} // namespace Veltra
