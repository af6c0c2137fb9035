/*
 * Runs a license manager's status tool and supplies what its parsers share: walking the text line
 * by line, judging names against include/exclude rules, and keeping logs. create builds the object
 * for a type and gives it the status command; the subclass then calls runStatusCommand, which
 * makes a temporary name, runs the tool and turns any result but RUN_OK into lastError_. Rules,
 * log text and last error belong to one object, while the runner, the temporary namer, the time
 * limit and completeLog are shared by the whole process. A logger is optional and can be set at
 * any time after create.
 */
#include "LicenseInterface.h"

#include "FlexInterface.h"
#include "IncludeExcludeReader.h"
#include "LmxInterface.h"
#include "LumInterface.h"

#include "libraries/corelib/source/Exception.h"
#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/CommandOutput.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/Exception.h"
#include "shared/library/common/ParamStream.h"
#include "shared/library/common/ProcessRunner.h"
#include "shared/library/common/StringUtils.h"
#include "shared/library/logger/LoggerUnit.h"

#include <cstdint>
#include <new>
#include <utility>

namespace Veltra {

namespace {

// The function-local static is built on first use, so it does not depend on the initialization
// order of other static objects. An empty function stands for the default runner, which
// runStatusTool picks.
LicenseInterface::StatusRunner& statusRunner() {
    static LicenseInterface::StatusRunner runner;
    return runner;
}

LicenseInterface::TempNamer& tempNamer() {
    static LicenseInterface::TempNamer namer;
    return namer;
}

// Starts at STATUS_TIME_LIMIT and keeps whatever setStatusTimeLimit last put there.
int& statusTimeLimit() {
    static int seconds = LicenseInterface::STATUS_TIME_LIMIT;
    return seconds;
}

// The default runner fills the CommandOutput directly. A replacement runner only knows
// std::string, so its text is moved into output afterwards, also when the run failed; the result
// code goes back unchanged either way.
int runStatusTool(const std::string& outputFile, const std::string& command,
                  const std::string& arguments, unsigned* exitCode, CommandOutput& output,
                  const TimeSpan& limit, LogSink* log) {
    if (!statusRunner()) {
        return runThroughExec(outputFile, command, arguments, exitCode, output, limit, log);
    }
    std::string text;
    const int result =
        statusRunner()(outputFile, command, arguments, exitCode, text, limit, log);
    output.assign(std::move(text));
    return result;
}

std::string makeTempName() {
    if (tempNamer()) {
        return tempNamer()(LicenseInterface::TEMP_PREFIX);
    }
    return VeltraPlatform::FileSystem::tempName(LicenseInterface::TEMP_PREFIX);
}

// Each text ends with a blank because runStatusCommand appends the quoted command and its
// arguments: RUN_TIMEOUT for a command "tool" gives: Timeout failure for "tool" and then the
// arguments. RUN_OK must be handled before, or it would be reported as an unknown error.
const char* runFailureText(int result) {
    switch (result) {
    case RUN_NO_PIPE:
        return "Failed to pipe output from ";
    case RUN_CANNOT_START:
        return "Failed to execute ";
    case RUN_READ_FAILED:
        return "Failed to read pipe from ";
    case RUN_CANNOT_STOP:
        return "Timeout termination failure for ";
    case RUN_TIMEOUT:
        return "Timeout failure for ";
    default:
        return "Unknown error executing ";
    }
}

// The caller owns the result. The nothrow form makes a failed allocation of the object look like
// an unknown type, so that create needs a single null check for both.
LicenseInterface* newInterface(int type) {
    switch (type) {
    case LicenseInterface::TYPE_FLEX:
        return new (std::nothrow) FlexInterface();
    case LicenseInterface::TYPE_LUM:
        return new (std::nothrow) LumInterface();
    case LicenseInterface::TYPE_LMX:
        return new (std::nothrow) LmxInterface();
    default:
        return nullptr;
    }
}

// An empty pattern list matches nothing, not everything.
bool matchesAny(const std::vector<std::string>& patterns, const std::string& text) {
    for (const std::string& pattern : patterns) {
        if (StringUtils::matchWildcard(pattern, text)) {
            return true;
        }
    }
    return false;
}

// The three fields must match together, and a rule without server or feature patterns applies to
// nothing. The third field is judged only when the caller has a third text: with an empty one a
// rule may apply whatever its third list holds, but with a text a rule without third patterns does
// not apply.
bool ruleApplies(const IncludeExcludeRule& rule, const std::string& first,
                 const std::string& second, const std::string& third) {
    return !rule.first.empty() && matchesAny(rule.first, first) && !rule.second.empty() &&
           matchesAny(rule.second, second) && (third.empty() || matchesAny(rule.third, third));
}

} // namespace

const char* const LicenseInterface::TEMP_PREFIX = "VeltraInterface";

SmartPointer<FileBase> LicenseInterface::completeLog;

LicenseInterface::LicenseInterface(int type) : type_(type) {}

LicenseInterface::~LicenseInterface() = default;

// The announce flag has no use here, because getCompleteUsage is called on every visit and does
// its own logging. The list stays alive until the loop ends, so each row is made from a record
// that still exists.
void LicenseInterface::visitUsage(const UsageVisitor& visit, bool /*announce*/) {
    for (const UsageRecord& record : getCompleteUsage()) {
        visit(UsageRow::of(record));
    }
}

// This and the next four methods are neutral defaults; a subclass overrides those that mean
// something for its license manager.
bool LicenseInterface::isSimpleFlex() {
    return false;
}

bool LicenseInterface::checkName(std::string) {
    return false;
}

std::string LicenseInterface::getLicenseServer() {
    return std::string();
}

void LicenseInterface::normalizeList(std::string&, char) {}

void LicenseInterface::setVendorList(std::vector<std::string>) {}

// The comparison is case-sensitive, so "FLEX" gives TYPE_NONE, for which create returns a null
// pointer.
int LicenseInterface::typeFromName(const std::string& word) {
    if (word == "flex") {
        return TYPE_FLEX;
    }
    if (word == "lum") {
        return TYPE_LUM;
    }
    if (word == "lmx") {
        return TYPE_LMX;
    }
    return TYPE_NONE;
}

SmartPointer<LicenseInterface> LicenseInterface::create(int type,
                                                        const std::string& statusCommand) {
    LicenseInterface* created = newInterface(type);
    if (created == nullptr) {
        return SmartPointer<LicenseInterface>();
    }
    // The command is set after construction because the constructors take no command; getUsage
    // depends on it.
    created->statusCommand_ = statusCommand;
    return SmartPointer<LicenseInterface>(created);
}

// On failure output keeps its old content, since the text is copied over only after a successful
// run.
bool LicenseInterface::runStatusCommand(const std::string& arguments, std::string& output) {
    CommandOutput text;
    if (!runStatusCommand(arguments, text)) {
        return false;
    }
    output.assign(text.text());
    return true;
}

// Only the run result decides between true and false; the exit code is not looked at here, so an
// error that the tool prints as its text has to be recognized by the parser. lastError_ is written
// on failure but not cleared on success, so a caller that reads it later clears it first.
bool LicenseInterface::runStatusCommand(const std::string& arguments, CommandOutput& output) {
    debug(1, "LicenseInterface: Running \"", statusCommand_, "\" with argument(s) \"", arguments,
          "\"");
    const TimeSpan limit(statusTimeLimit());
    // This joined form is for messages only; the runner receives the command and the arguments
    // separately.
    const std::string commandText = "\"" + statusCommand_ + "\" " + arguments;
    const std::string outputFile = makeTempName();
    // Without a name for the output file the tool is not started at all.
    if (outputFile.empty()) {
        lastError_ = "Failed to make a temporary file name for " + commandText;
        debug(1, "LicenseInterface: Failed. (", lastError_, ")");
        return false;
    }
    unsigned exitCode = 0;
    const int result = runStatusTool(outputFile, statusCommand_, arguments, &exitCode, output,
                                     limit, logger_.get());
    if (result == RUN_OK) {
        debug(1, "LicenseInterface: Success");
        return true;
    }
    lastError_ = runFailureText(result) + commandText;
    debug(1, "LicenseInterface: Failed. (", lastError_, ")");
    return false;
}

// A line with one field or with four is refused, yet spec keeps the fields that were split, so a
// caller can tell an empty spec from one of the wrong size.
bool LicenseInterface::splitSpec(const char* who, const std::string& line,
                                 std::vector<std::string>& spec) {
    debug(3, who, ": Making spec from \"", line, "\"");
    StringUtils::split(line, '\t', spec);
    if (spec.empty()) {
        debug(1, who, ": Have no spec!");
        return false;
    }
    if (spec.size() == 2 || spec.size() == 3) {
        return true;
    }
    debug(1, who, ": Invalid spec size ", std::to_string(spec.size()), " - require 2-3");
    return false;
}

void LicenseInterface::statusToolError(const char* who, const std::string& line, bool* invalid) {
    lastError_ = "Status tool reported \"" + line + "\"";
    debug(1, who, ": ERROR: ", lastError_);
    // A caller may pass null when it does not want the flag; the error then shows only in
    // lastError_.
    if (invalid != nullptr) {
        *invalid = true;
    }
}

bool LicenseInterface::getNextLine(const std::string& text, std::size_t& position,
                                   std::string& line, bool skipEmpty) {
    // Clearing first means that a false return at the end of the text leaves no line of an earlier
    // call behind.
    line.clear();
    if (position >= text.size()) {
        return false;
    }
    do {
        const std::size_t feed = text.find('\n', position);
        const std::size_t end = feed == std::string::npos ? text.size() : feed;
        line.assign(text, position, end - position);
        // For a last line without a line feed this is one past the text size, which the check at
        // the top also takes as the end. In "a\n\nb" with skipEmpty, the first call gives "a" and
        // position 2, the second passes the empty line, gives "b" and position 5, and the third
        // returns false.
        position = end + 1;
        StringUtils::trim(line);
    } while (skipEmpty && line.empty() && position < text.size());
    // Trailing empty lines under skipEmpty end up here as false; without skipEmpty an empty line
    // is a valid result.
    return !(skipEmpty && line.empty());
}

// On success position lies behind the matching line. On failure the rest of the text has been
// consumed, so a caller that wants to search again from the same place must save position before
// the call.
bool LicenseInterface::skipToLine(const std::string& text, const std::string& pattern,
                                  std::size_t& position, std::string& line) {
    while (getNextLine(text, position, line, false)) {
        if (StringUtils::matchWildcard(pattern, line)) {
            return true;
        }
    }
    return false;
}

// The line feed comes before the entry, not after it, so the newest entry stays open and the
// overloads below can add their text to the same entry.
void LicenseInterface::appendLog(std::string_view text) {
    logText_.append("\n\t\t\t    ");
    logText_.append(DateTime().toString());
    logText_.append(": ");
    logText_.append(text);
}

void LicenseInterface::appendLog(std::string_view head, std::string_view text) {
    appendLog(head);
    logText_.append(text);
}

void LicenseInterface::appendLog(std::string_view head,
                                 const std::shared_ptr<const CommandOutput>& output,
                                 std::string_view text) {
    appendLog(head);
    logText_.append(output, text);
}

namespace {

// One dump: a titled block between two rules, or the bare text. False when a
// write did not take every byte.
bool writeDump(FileBase& file, const std::string& title, std::string_view text) {
    const std::string rule(80, '-');
    if (!title.empty()) {
        const DateTime now;
        // The first failing write ends the dump, so that the error text read afterwards belongs to
        // that write.
        if (!file.writeLine(now.toString() + " (" + std::to_string(now.getSeconds()) + ")") ||
            !file.writeLine(title) || !file.writeLine(rule)) {
            return false;
        }
    }
    // The text is written as it is, not copied to add its line feed.
    const auto size = static_cast<std::int64_t>(text.size());
    // A partial write counts as a failure too: 10 bytes taken out of 20 return false. The empty
    // writeLine supplies the line end that the text itself is not given.
    if (file.write(text.data(), size) != size || !file.writeLine(std::string())) {
        return false;
    }
    if (!title.empty() && !file.writeLine(rule)) {
        return false;
    }
    return file.writeLine("\r\n");
}

} // namespace

void LicenseInterface::dumpOutput(const std::string& title, std::string_view text) {
    FileBase* file = completeLog.get();
    // A log closed by completeLogCutShort is passed over here, which is why the error is reported
    // only once.
    if (file == nullptr || file->isClosed()) {
        return;
    }
    std::string reason;
    try {
        if (writeDump(*file, title, text)) {
            return;
        }
        reason = file->getErrorText();
    } catch (const Exception& error) {
        const std::string& detail = error.getDetail();
        // A message "M" with detail "D" becomes "M (D)"; without a detail the brackets are left
        // out.
        reason = error.getMessage() + (detail.empty() ? "" : " (" + detail + ")");
    } catch (const VeltraCorelib::Exception&) {
        reason = "Unknown";
    }
    completeLogCutShort(reason);
}

// Said once: the log is closed, so later dumps pass it by. What was written
// before stays readable.
void LicenseInterface::completeLogCutShort(const std::string& reason) {
    // Not null here: dumpOutput, the only caller, has already checked the pointer.
    FileBase* file = completeLog.get();
    if (!logger_.isNull()) {
        ParamStream parameters;
        // A short write may leave no error text, and the message still needs a reason.
        parameters << file->getName() << (reason.empty() ? "not all data were written" : reason);
        logger_->error(COMPLETE_LOG_CUT_SHORT, parameters);
    }
    try {
        file->close();
    } catch (...) {
        // Closing a log that cannot be written fails as well; it is given up.
    }
}

// The rules are searched from the last to the first, so a later line overrides an earlier one.
// With "exclude everything" followed by "include server s1", a row of s1 meets the include rule
// first and gives false, while a row of s2 falls through to the exclude rule and gives true.
bool LicenseInterface::isExcluded(const std::string& first, const std::string& second,
                                  const std::string& third) const {
    if (rules_.empty()) {
        return false;
    }
    // The reader stores its patterns in lower case, so the texts must be lowered as well for a
    // match that ignores case.
    const std::string lowFirst = StringUtils::lowerCopy(first);
    const std::string lowSecond = StringUtils::lowerCopy(second);
    const std::string lowThird = StringUtils::lowerCopy(third);
    for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
        if (ruleApplies(*rule, lowFirst, lowSecond, lowThird)) {
            return rule->exclude;
        }
    }
    return false;
}

void LicenseInterface::setTokenBased() {
    tokenBased_ = true;
}

bool LicenseInterface::readIncludeExclude(const std::string& path) {
    debug(1, "LicenseInterface: Reading include/exclude file \"", path, "\"");
    std::string content;
    if (VeltraPlatform::FileSystem::readFile(path, content) != 0) {
        debug(1, "LicenseInterface: Failed to open include/exclude file \"", path, "\"");
        return false;
    }
    // The rules are appended to those already held, so a second file adds to the first, and its
    // rules win because isExcluded searches from the end.
    IncludeExcludeReader::readText(content, rules_);
    debug(1, "LicenseInterface: Successfully read include/exclude file \"", path, "\"");
    return true;
}

void LicenseInterface::setLogger(const SmartPointer<LoggerUnit>& logger) {
    logger_ = logger;
}

// The runner is shared by all interfaces of the process, so a replacement affects objects that
// already exist. The returned function can be passed back in to restore the earlier state.
LicenseInterface::StatusRunner LicenseInterface::setStatusRunner(StatusRunner runner) {
    StatusRunner previous = statusRunner();
    statusRunner() = std::move(runner);
    return previous;
}

LicenseInterface::TempNamer LicenseInterface::setTempNamer(TempNamer namer) {
    TempNamer previous = tempNamer();
    tempNamer() = std::move(namer);
    return previous;
}

// The limit is read at the start of each run, so a change takes effect with the next status
// command.
int LicenseInterface::setStatusTimeLimit(int seconds) {
    const int previous = statusTimeLimit();
    statusTimeLimit() = seconds;
    return previous;
}

// Lets a caller skip building a costly debug text that would be dropped; false when no logger is
// set.
bool LicenseInterface::wantsDebug(int level) const {
    const LoggerUnit* logger = logger_.get();
    return logger != nullptr && logger->wantsDebug(level);
}

LogSink* LicenseInterface::debugSink() const {
    return logger_.get();
}

} // namespace Veltra
