#include "shared/library/logger/LoggerCentre.h"

#include "shared/library/common/ConfReader.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/logger/ApplicationContext.h"
#include "shared/library/logger/LogCommons.h"
#include "shared/library/logger/LogSettings.h"
#include "shared/library/logger/LoggerUnit.h"

namespace Veltra {

namespace {

// "Veltra.directories.log", when configured and usable, becomes the log
// directory; logging goes on in a file of the same name there.
void moveLogDirectory(ApplicationContext& context, const ConfReader& reader) {
    std::string directory;
    if (reader.getDirName("Veltra.directories.log", directory) != ConfReader::OK) {
        return;
    }
    if (context.logMessenger.isNull()) {
        return;
    }
    // Also when it is the start-up directory: that one may have been removed.
    if (!FileUtils::makeDirectories(directory) || directory == context.logDirectory) {
        return;
    }
    const std::string name = FileUtils::getFileName(context.logMessenger->getFileName());
    context.logDirectory = directory;
    context.logMessenger->setFileName(directory + (name.empty() ? context.logFileName : name));
}

void readRotation(const ConfReader& reader) {
    const bool hadInit = (LogSettings::getRotationScheme() & LogSettings::ROTATE_INIT) != 0;
    std::string scheme;
    if (reader.getString("log.rotation.scheme", scheme) == ConfReader::OK) {
        LogSettings::setRotationScheme(LogSettings::ROTATE_NONE);
        LogSettings::applyRotationScheme(scheme);
    }
    // A missing or malformed period means no time rotation.
    TimeSpan period;
    if (reader.getTimeSpan("log.rotation.time", period) != ConfReader::OK) {
        period = TimeSpan();
    }
    LogSettings::setRotationPeriod(period);
    // Without a size (or with one below 1 MiB) a size rotation would come with every
    // line: the agent's own default holds instead.
    long size = 0;
    if (reader.getInteger("log.rotation.size", size) != ConfReader::OK || size < 1) {
        size = LogSettings::DEFAULT_ROTATION_SIZE;
    }
    LogSettings::setRotationSize(static_cast<unsigned>(size));
    const bool hasInit = (LogSettings::getRotationScheme() & LogSettings::ROTATE_INIT) != 0;
    if (!hadInit && hasInit) {
        LogSettings::setInitRotationPending(true);
    }
}

void readLevels(const ConfReader& reader) {
    std::string severity;
    if (reader.getString("log.global.severity", severity) == ConfReader::OK) {
        LogSettings::setSeverityThreshold(LogCommons::severityFromName(severity));
    } else {
        LogSettings::setSeverityThreshold(LogSink::SEVERITY_NOTICE);
    }
    long level = 0;
    if (reader.getInteger("log.global.debug-level", level) != ConfReader::OK) {
        level = 0;
    }
    LogSettings::setDebugLevel(static_cast<int>(level));
}

} // namespace

LoggerCentre::LoggerCentre(int programId, const SmartPointer<LogMessenger>& messenger)
    : programId_(programId), messenger_(messenger) {}

LoggerCentre::~LoggerCentre() = default;

bool LoggerCentre::dispatch(LogRecord& record) {
    if (messenger_.isNull()) {
        return false;
    }
    record.programId = programId_;
    return messenger_->send(record.toText());
}

bool LoggerCentre::configure(ApplicationContext& context) {
    if (context.confReader.isNull()) {
        return false;
    }
    const ConfReader& reader = *context.confReader;
    moveLogDirectory(context, reader);
    readRotation(reader);
    readLevels(reader);
    return true;
}

LogSink* LoggerCentre::createUnit(const SmartPointer<LoggerCentre>& centre, int module) {
    return new LoggerUnit(centre, module);
}

} // namespace Veltra
