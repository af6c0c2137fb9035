// The one pass of the patcher: collectors, sources, patch, expiry, wrenfold.
#include "programs/utilities/brackwen/Brackwen.h"

#include "libraries/platform/source/CommandLine.h"
#include "libraries/platform/source/FileSystem.h"
#include "programs/collectors/license/FlexInterface.h"
#include "programs/collectors/license/LicenseInterface.h"
#include "programs/utilities/brackwen/BrackwenLog.h"
#include "programs/utilities/brackwen/BrackwenMessage.h"
#include "programs/utilities/brackwen/RegularFile.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/JobException.h"
#include "shared/library/common/ProcessInstance.h"
#include "shared/library/common/StringUtils.h"

#include <cerrno>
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

void logEnd(const StartedCollector& collector) {
    BrackwenLog::debug(3, "Brackwen::runCollectors: \"", collector.program, "\" has ended");
    unsigned code = 0;
    if (collector.process->getExitCode(&code) != JOB_EXIT_CODE_DELIVERED) {
        return;
    }
    const int signal = collector.process->getEndSignal();
    if (signal != 0) {
        BrackwenLog::log(LogSink::SEVERITY_NOTICE, BrackwenMessage::COLLECTOR_SIGNALLED,
                         collector.program, signal);
        return;
    }
    BrackwenLog::log(LogSink::SEVERITY_NOTICE, BrackwenMessage::COLLECTOR_EXITED, collector.program,
                     static_cast<int>(code));
}

// Marks the collectors that have ended since the last look (each is logged once);
// the number that have ended.
std::size_t markEnded(Started& started) {
    std::size_t ended = 0;
    for (StartedCollector& collector : started) {
        if (!collector.ended && !isRunning(*collector.process)) {
            collector.ended = true;
            logEnd(collector);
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

// Only regular files are source files (what is opened is checked again). 0, else
// the errno value of a directory that cannot be listed.
int listSourceFiles(const std::string& directory, std::vector<std::string>& files) {
    std::vector<FileSystem::Entry> entries;
    const int error = FileSystem::listDirectory(directory, entries);
    for (const FileSystem::Entry& entry : entries) {
        if (entry.isRegular && StringUtils::matchWildcardNoCase(SOURCE_PATTERN, entry.name)) {
            files.push_back(directory + entry.name);
        }
    }
    return error;
}

} // namespace

// A run whose component files could not all be written fails, and deletes no
// source: the entries of those sources are not in the files yet.
bool Brackwen::run() {
    BrackwenLog::log(LogSink::SEVERITY_NOTICE, BrackwenMessage::RUN_STARTED);
    bool saved = true;
    if (runCollectors()) {
        BrackwenLog::debug(3, "Brackwen::run: Ready to load sources");
        // A directory that could not be listed is not an empty one: patching would
        // drop its sources' entries.
        const bool loaded = loadSources();
        saved = !unlistedDirectory_;
        if (loaded && saved) {
            saved = patch();
            if (saved) {
                deleteExpiredSources();
            }
        }
    }
    // Freed before the builder is started: a large tree shared with the child would
    // be copied page by page as it is freed later.
    documents_.clear();
    sources_.clear();
    generatedNames_.clear();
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
    unlistedDirectory_ = false;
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
    std::vector<std::string> files;
    const int error = listSourceFiles(collector.sourceDirectory, files);
    if (error != 0) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::SOURCE_DIRECTORY_UNLISTABLE,
                         collector.sourceDirectory, std::strerror(error));
        unlistedDirectory_ = true;
        return false;
    }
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
    std::string bytes;
    int error = 0;
    const std::string failure = RegularFile::read(path, bytes, error);
    if (error == ENOENT) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::SOURCE_MISSING, path);
        return;
    }
    // Half a source could name the wrong servers: it is not used at all.
    if (!failure.empty()) {
        BrackwenLog::log(LogSink::SEVERITY_ERROR, BrackwenMessage::SOURCE_UNREADABLE, path,
                         failure);
        return;
    }
    Source source(type, path);
    source.addText(bytes);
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
    std::vector<std::string> files;
    if (listSourceFiles(collector.sourceDirectory, files) != 0) {
        return;
    }
    for (const std::string& path : files) {
        const long long modified = FileUtils::getFileTime(path).getSeconds();
        // Gone since the listing (another run or an administrator removed it).
        if (modified == 0 && !FileSystem::exists(path)) {
            continue;
        }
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
