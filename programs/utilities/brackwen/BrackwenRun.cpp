// The one pass of the patcher: collectors, sources, patch, expiry, wrenfold.
#include "programs/utilities/brackwen/Brackwen.h"

#include "libraries/platform/source/CommandLine.h"
#include "libraries/platform/source/FileSystem.h"
#include "programs/collectors/license/FlexInterface.h"
#include "programs/collectors/license/LicenseInterface.h"
#include "programs/utilities/brackwen/BrackwenLog.h"
#include "programs/utilities/brackwen/BrackwenMessage.h"
#include "shared/library/common/BasicFile.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/JobException.h"
#include "shared/library/common/ProcessInstance.h"
#include "shared/library/common/StringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Veltra {

namespace {

using VeltraPlatform::FileSystem;

const char* const SOURCE_PATTERN = "*.conf";
const char* const WRENFOLD_CONFIGURATION = "Wrenfold-la-auto.conf";

// A started collector: its program as configured (messages quote it themselves)
// and its process.
struct StartedCollector {
    std::string program;
    SmartPointer<ProcessInstance> process;
    bool ended;
};

using Started = std::vector<StartedCollector>;

bool isRunning(ProcessInstance& process) {
    return process.getStatus() == JOB_RUNNING;
}

// The job layer ends its detail with the number of the OS error; its text says why.
std::string jobFailure(const JobException& failure) {
    const std::string& detail = failure.getDetail();
    const std::size_t last = detail.find_last_not_of("0123456789");
    const std::size_t digits = last == std::string::npos ? 0 : last + 1;
    if (digits >= detail.size()) {
        return failure.getMessage();
    }
    return failure.getMessage() + ": " + std::strerror(std::atoi(detail.c_str() + digits));
}

// Marks the collectors that have ended since the last look (each is logged once);
// the number that have ended.
std::size_t markEnded(Started& started) {
    std::size_t ended = 0;
    for (StartedCollector& collector : started) {
        if (!collector.ended && !isRunning(*collector.process)) {
            collector.ended = true;
            BrackwenLog::debug(3, "Brackwen::runCollectors: \"", collector.program, "\" has ended");
        }
        ended += collector.ended ? 1 : 0;
    }
    return ended;
}

// Polls until every collector has ended, the time-out has passed or a stop was
// requested. The deadline is kept on the steady clock, so a clock set back cannot
// stretch the wait.
void waitForEnd(Started& started, int timeoutSeconds) {
    const std::int64_t deadline =
        FileSystem::steadyMilliseconds() + static_cast<std::int64_t>(timeoutSeconds) * 1000;
    std::size_t ended = 0;
    while (FileSystem::steadyMilliseconds() < deadline) {
        ended = markEnded(started);
        if (ended == started.size()) {
            return;
        }
        if (Brackwen::stopRequested()) {
            BrackwenLog::debug(1, "Brackwen::runCollectors: Stop requested");
            return;
        }
        FileSystem::sleep(Brackwen::COLLECTOR_POLL_MILLISECONDS);
    }
    if (ended < started.size()) {
        BrackwenLog::debug(1, "Brackwen::runCollectors: Timeout for hanging collectors");
    }
}

void stopCollector(const StartedCollector& collector) {
    if (Brackwen::stopRequested()) {
        BrackwenLog::log(LogSink::SEVERITY_NOTICE, BrackwenMessage::COLLECTOR_STOPPED_ON_REQUEST,
                         collector.program);
    } else {
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::COLLECTOR_STOPPED,
                         collector.program);
    }
    try {
        collector.process->stop();
    } catch (const JobException& e) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::COLLECTOR_NOT_STOPPED,
                         collector.program, jobFailure(e));
    } catch (...) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::COLLECTOR_NOT_STOPPED,
                         collector.program, "unknown reason");
    }
}

SmartPointer<ProcessInstance> startCollector(const Brackwen::Collector& collector) {
    BrackwenLog::debug(3, "Brackwen::runCollectors: Running \"", collector.executable, " \"");
    try {
        SmartPointer<ProcessInstance> process(
            new ProcessInstance(collector.executable.c_str(), "", true, false));
        process->setDiesWithParent(true);
        process->execute();
        return process;
    } catch (const JobException& e) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::COLLECTOR_NOT_STARTED,
                         collector.executable, jobFailure(e));
    } catch (...) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::COLLECTOR_NOT_STARTED,
                         collector.executable, "unknown reason");
    }
    return SmartPointer<ProcessInstance>();
}

// Only regular files are source files: opening a named pipe, a device or a socket
// could block for ever while the single-instance lock is held.
std::vector<std::string> listSourceFiles(const std::string& directory) {
    std::vector<FileSystem::Entry> entries;
    FileSystem::listDirectory(directory, entries);
    std::vector<std::string> files;
    for (const FileSystem::Entry& entry : entries) {
        if (entry.isRegular && StringUtils::matchWildcardNoCase(SOURCE_PATTERN, entry.name)) {
            files.push_back(directory + entry.name);
        }
    }
    return files;
}

} // namespace

// A run whose component files could not all be written fails, and deletes no
// source: the entries of those sources are not in the files yet.
bool Brackwen::run() {
    BrackwenLog::log(LogSink::SEVERITY_NOTICE, BrackwenMessage::RUN_STARTED);
    bool saved = true;
    if (runCollectors()) {
        BrackwenLog::debug(3, "Brackwen::run: Ready to load sources");
        if (loadSources()) {
            saved = patch();
            if (saved) {
                deleteExpiredSources();
            }
        }
    }
    if (!runWrenfold() || !saved) {
        return false;
    }
    BrackwenLog::debug(2, "Brackwen::run: Done");
    return true;
}

// After a stop request no collector is started, and those still running are
// stopped at once instead of at the time-out.
bool Brackwen::runCollectors() {
    if (!runCollectors_) {
        return true;
    }
    BrackwenLog::debug(1, "Brackwen::runCollectors: Starting collectors");
    Started started;
    for (const Collector& collector : collectors_) {
        if (stopRequested()) {
            break;
        }
        BrackwenLog::debug(3, "Brackwen::runCollectors: Starting \"", collector.name, "\"");
        if (collector.executable.empty()) {
            BrackwenLog::debug(3, "Brackwen::runCollectors: No executable - skipping");
            continue;
        }
        SmartPointer<ProcessInstance> process = startCollector(collector);
        if (!process.isNull()) {
            started.push_back({collector.executable, process, false});
        }
    }
    BrackwenLog::debug(3, "Brackwen::runCollectors: Waiting for collectors to end");
    waitForEnd(started, collectorTimeout_);
    std::size_t ended = 0;
    for (const StartedCollector& collector : started) {
        if (isRunning(*collector.process)) {
            stopCollector(collector);
            continue;
        }
        ++ended;
    }
    if (ended == 0 && !stopRequested()) {
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::NO_COLLECTOR_ENDED);
    }
    return ended > 0;
}

bool Brackwen::loadSources() {
    BrackwenLog::debug(1, "Loading sources...");
    int loaded = 0;
    for (const Collector& collector : collectors_) {
        if (loadCollectorSources(collector)) {
            ++loaded;
        }
    }
    if (loaded == 0) {
        BrackwenLog::debug(1, "THERE WERE NO SOURCES!");
        return false;
    }
    return true;
}

bool Brackwen::loadCollectorSources(const Collector& collector) {
    BrackwenLog::debug(2, "Loading ", collector.name, " sources from \"", collector.sourceDirectory,
                       "\"");
    const std::vector<std::string> files = listSourceFiles(collector.sourceDirectory);
    if (files.empty()) {
        BrackwenLog::debug(2, "   There were no sources");
        return false;
    }
    for (const std::string& path : files) {
        BrackwenLog::debug(3, "Loading \"", path, "\"");
        loadSource(path, collector.type);
    }
    if (sources_.empty()) {
        BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::STILL_NO_SOURCES);
    }
    return true;
}

void Brackwen::loadSource(const std::string& path, const std::string& type) {
    FileSystem::Status status;
    if (FileSystem::status(path, status) != 0) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::SOURCE_MISSING, path);
        return;
    }
    if (!status.isRegular) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::SOURCE_UNREADABLE, path,
                         "it is not a regular file");
        return;
    }
    BasicFile file;
    if (!file.open(path, BasicFile::MODE_READ)) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::SOURCE_UNREADABLE, path,
                         std::strerror(file.getErrorNumber()));
        return;
    }
    Source source(type, path);
    std::string line;
    while (!file.isEof() && file.readLine(line)) {
        source.addLine(line);
    }
    const bool readWhole = !file.hasReadError();
    file.close();
    // Half a source could name the wrong servers: it is not used at all.
    if (!readWhole) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::SOURCE_UNREADABLE, path,
                         "it could not be read to its end");
        return;
    }
    addSource(source);
}

bool Brackwen::addSource(const Source& source) {
    if (!isIncludedSource(source)) {
        BrackwenLog::debug(1, "Source excluded by configuration ", source.getFilterVendor());
        return false;
    }
    return sources_.insert(source).second;
}

bool Brackwen::isIncludedSource(const Source& source) const {
    const std::string vendor = source.getFilterVendor();
    if (useLicenseUseFilter_) {
        return licenseUseFilter_.isIncluded("vendor", vendor);
    }
    return !isExcludedDaemon(vendor);
}

bool Brackwen::isExcludedDaemon(const std::string& vendor) const {
    for (const std::string& daemon : excludedDaemons_) {
        if (daemon == vendor) {
            return true;
        }
    }
    return false;
}

void Brackwen::deleteExpiredSources() {
    BrackwenLog::debug(1, "Deleting expired sources...");
    const long long now = DateTime().getSeconds();
    for (const Collector& collector : collectors_) {
        if (collector.expiry == Collector::NEVER_EXPIRES) {
            continue;
        }
        // A negative span would make every file expire at once: such sources are kept.
        if (collector.expiry < 0) {
            BrackwenLog::debug(1, "Brackwen::deleteExpiredSources: Negative expiry for \"",
                               collector.name, "\" - its sources are kept");
            continue;
        }
        try {
            deleteExpiredSourcesOf(collector, now);
        } catch (...) {
            BrackwenLog::debug(1, "Brackwen::deleteExpiredSources: Failed for \"", collector.name,
                               "\"");
        }
    }
}

void Brackwen::deleteExpiredSourcesOf(const Collector& collector, long long now) {
    for (const std::string& path : listSourceFiles(collector.sourceDirectory)) {
        const long long modified = FileUtils::getFileTime(path).getSeconds();
        if (modified == 0) {
            BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::SOURCE_TIME_UNKNOWN, path);
            continue;
        }
        // 64-bit sum: a long expiry never wraps into the past.
        if (modified + collector.expiry >= now) {
            continue;
        }
        if (FileUtils::removeFile(path, true)) {
            BrackwenLog::debug(3, "Deleted expired source file \"", path, "\"");
        } else {
            BrackwenLog::log(LogSink::SEVERITY_WARNING, BrackwenMessage::SOURCE_NOT_DELETED, path);
        }
    }
}

bool Brackwen::runWrenfold() {
    const std::string argument =
        VeltraPlatform::CommandLine::quote(configurationDirectory_ + WRENFOLD_CONFIGURATION);
    BrackwenLog::debug(3, "Brackwen::runWrenfold: Running \"", wrenfoldProgram_, " ", argument,
                       "\"");
    try {
        ProcessInstance process(wrenfoldProgram_.c_str(), argument.c_str(), true, false);
        process.execute();
        return true;
    } catch (const JobException& e) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::WRENFOLD_NOT_STARTED,
                         jobFailure(e));
    } catch (...) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::WRENFOLD_NOT_STARTED,
                         "unknown reason");
    }
    return false;
}

bool Brackwen::isSimpleFlex(const std::string& licenseFile, const std::string& statusCommand) {
    BrackwenLog::debug(4, "isSimpleFlex basic test");
    if (StringUtils::matchWildcardNoCase("*service.txt", licenseFile)) {
        return true;
    }
    if (!fullSimpleFlexCheck_) {
        return false;
    }
    BrackwenLog::debug(4, "isSimpleFlex Running full feature comparison test");
    SmartPointer<LicenseInterface> license =
        LicenseInterface::create(LicenseInterface::typeFromName("flex"), statusCommand);
    if (license.isNull()) {
        BrackwenLog::debug(4, "Failed to create license interface for: ", licenseFile);
        return false;
    }
    BrackwenLog::debug(4, "Created license interface.");
    // The license files name the features: the status tool lists them all only
    // when the files cannot be read.
    FlexInterface* flex = dynamic_cast<FlexInterface*>(license.get());
    if (flex != nullptr) {
        flex->setFeatureOption(FlexInterface::FEATURE_OPTION_ON_LOAD_FAILURE);
    }
    license->setLogger(BrackwenLog::get());
    const std::string line = licenseFile + "\t*\t*";
    std::vector<std::string> spec;
    if (!license->makeSpec(line, spec)) {
        BrackwenLog::debug(4, "Invalid license check line: ", line);
    }
    BrackwenLog::debug(4, "Created spec.");
    bool invalid = false;
    if (!license->getUsage(spec, &invalid, false) || invalid) {
        return false;
    }
    return license->isSimpleFlex();
}

} // namespace Veltra
