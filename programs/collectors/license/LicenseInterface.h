#pragma once

#include "programs/collectors/license/IncludeExcludeRule.h"
#include "programs/collectors/license/LogText.h"
#include "programs/collectors/license/UsageRecord.h"
#include "programs/collectors/license/UsageRow.h"
#include "shared/library/common/DebugLine.h"
#include "shared/library/common/FileBase.h"
#include "shared/library/common/SmartPointer.h"
#include "shared/library/common/TimeSpan.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Veltra {

class CommandOutput;
class LogSink;
class LoggerUnit;

// The front of one license manager: runs its status tool for a license (file or
// server), keeps what the parser found and hands it out as UsageRecord rows.
// Failures are reported by false (or -1 from the counts) with the reason in
// getLastError(); nothing is thrown to the caller.
class LicenseInterface {
public:
    static constexpr int TYPE_NONE = 0;
    static constexpr int TYPE_FLEX = 1;
    static constexpr int TYPE_LUM = 2;
    static constexpr int TYPE_LMX = 3;

    // Seconds a status tool may run when started directly.
    static constexpr int STATUS_TIME_LIMIT = 300;
    // Prefix of the temporary output file of the status tool.
    static const char* const TEMP_PREFIX;

    // The complete-input log shared by all interfaces; empty unless the program
    // opens it. dumpOutput writes to it.
    static SmartPointer<FileBase> completeLog;
    // The poller's message: the complete-input log was cut short (file, reason).
    static constexpr int COMPLETE_LOG_CUT_SHORT = 29;

    // The command runner (runThroughExec by default): output file, command,
    // arguments, exit code, output, time limit, debug log; returns a RunResult.
    using StatusRunner = std::function<int(
        const std::string& outputFile, const std::string& command, const std::string& arguments,
        unsigned* exitCode, std::string& output, const TimeSpan& limit, LogSink* log)>;
    // A unique name for the tool's output file that does not exist yet; empty
    // when none can be made.
    using TempNamer = std::function<std::string(const std::string& prefix)>;

    LicenseInterface(const LicenseInterface&) = delete;
    LicenseInterface& operator=(const LicenseInterface&) = delete;
    virtual ~LicenseInterface();

    // Runs the status tool for spec ([0] license, [1] feature, [2] user pattern)
    // and parses its text. False only when there is no spec or the tool could not
    // be run; a malformed text sets *invalid and still returns true.
    virtual bool getUsage(const std::vector<std::string>& spec, bool* invalid, bool keyByName) = 0;
    // Splits a TAB-separated spec line; true for 2 or 3 fields.
    virtual bool makeSpec(const std::string& line, std::vector<std::string>& spec) = 0;
    virtual std::list<UsageRecord> getCompleteUsage() = 0;
    // Hands the rows of getCompleteUsage to visit, in the same order, without
    // making the list; logs as getCompleteUsage does only when `announce` is set
    // (the first of several visits). The default visits getCompleteUsage's list.
    using UsageVisitor = std::function<void(const UsageRow&)>;
    virtual void visitUsage(const UsageVisitor& visit, bool announce);
    // -1 when the feature is not in the table.
    virtual int getTotalLicenses(const std::string& feature) = 0;
    virtual int getUserLicenses(const std::string& feature) = 0;
    virtual int getFreeLicenses(const std::string& feature) = 0;
    virtual bool isSimpleFlex();
    virtual bool checkName(std::string name);
    virtual std::string getLicenseServer();
    virtual void normalizeList(std::string& list, char separator);
    virtual void setVendorList(std::vector<std::string> vendors);

    // "flex" 1, "lum" 2, "lmx" 3 (exact spelling), anything else 0.
    static int typeFromName(const std::string& word);
    // A new interface of that type with its status command; null for a type
    // without an interface.
    static SmartPointer<LicenseInterface> create(int type, const std::string& statusCommand);

    // Runs the status command with the arguments; true with the tool's text in
    // output, else false with the last error set.
    bool runStatusCommand(const std::string& arguments, std::string& output);
    // The same with the text as a CommandOutput, which a large output needs no
    // copy for.
    bool runStatusCommand(const std::string& arguments, CommandOutput& output);

    // The line starting at position, trimmed; position moves past its line feed.
    // With skipEmpty, empty lines are passed over. False at the end of the text.
    static bool getNextLine(const std::string& text, std::size_t& position, std::string& line,
                            bool skipEmpty);
    // Reads lines until one matches the wildcard pattern (whole line,
    // case-sensitive); false at the end of the text.
    static bool skipToLine(const std::string& text, const std::string& pattern,
                           std::size_t& position, std::string& line);

    void appendLog(std::string_view text);
    // Writes raw tool output to the complete log when it is open; never throws. A
    // write that fails is an ERROR, and the log is closed.
    void dumpOutput(const std::string& title, std::string_view text);
    // The last rule that applies decides; no rule applies: false.
    bool isExcluded(const std::string& first, const std::string& second,
                    const std::string& third) const;
    void setTokenBased();
    // Reads the include/exclude file into the rules; false when it cannot be opened.
    bool readIncludeExclude(const std::string& path);

    // The logger of the program; without one nothing is logged.
    void setLogger(const SmartPointer<LoggerUnit>& logger);
    void setProductName(const std::string& name) { productName_ = name; }
    const std::string& getProductName() const { return productName_; }

    int getType() const { return type_; }
    const std::string& getStatusCommand() const { return statusCommand_; }
    const std::string& getLastError() const { return lastError_; }
    const std::string& getLogText() const { return logText_.str(); }
    const std::vector<IncludeExcludeRule>& getRules() const { return rules_; }
    bool isTokenBased() const { return tokenBased_; }

    // Test seams; an empty function restores the default. Each returns the previous.
    static StatusRunner setStatusRunner(StatusRunner runner);
    static TempNamer setTempNamer(TempNamer namer);
    static int setStatusTimeLimit(int seconds);

protected:
    explicit LicenseInterface(int type);

    bool wantsDebug(int level) const;
    // Writes the parts as one line when a logger is set and its debug level allows
    // it; otherwise nothing is joined.
    template <typename... Parts> void debug(int level, const Parts&... parts) const {
        DebugLine::write(debugSink(), level, parts...);
    }
    // The makeSpec of every interface: splits a TAB-separated spec line, true for 2
    // or 3 fields; who prefixes the debug lines.
    bool splitSpec(const char* who, const std::string& line, std::vector<std::string>& spec);
    // appendLog of head + text, without joining them first.
    void appendLog(std::string_view head, std::string_view text);
    // appendLog of head + text, where text is a part of output, which the log
    // keeps rather than copies (it may be a whole status output).
    void appendLog(std::string_view head, const std::shared_ptr<const CommandOutput>& output,
                   std::string_view text);
    // The status tool printed an error in place of a status (no server reached):
    // the poll is invalid and the last error quotes the tool's line, so that it is
    // not taken for a server without features.
    void statusToolError(const char* who, const std::string& line, bool* invalid);

    int type_;
    std::string statusCommand_;
    std::string lastError_;
    LogText logText_;
    std::vector<IncludeExcludeRule> rules_;
    bool tokenBased_ = false;
    std::string productName_;
    SmartPointer<LoggerUnit> logger_;

private:
    // The logger as the sink of debug lines (null when none is set).
    LogSink* debugSink() const;
    void completeLogCutShort(const std::string& reason);
};

} // namespace Veltra
