#include "shared/library/logger/LoggerAgentFile.h"

#include "shared/library/common/FileException.h"
#include "shared/library/common/FileOps.h"
#include "shared/library/common/FilePlain.h"
#include "shared/library/common/FileUtils.h"
#include "shared/library/common/MonopolyHold.h"
#include "shared/library/common/StringUtils.h"
#include "shared/library/common/SystemInfo.h"
#include "shared/library/logger/LogSettings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Veltra {

// The build passes the suite's version; builds that do not, show this one.
#ifndef VELTRA_SUITE_VERSION
#define VELTRA_SUITE_VERSION "1.0.0.0"
#endif

const char* const LoggerAgentFile::SUITE_VERSION = VELTRA_SUITE_VERSION;

namespace {

// Write at the end, in place, without a lock file: several processes may
// append to one log file.
const unsigned short LOG_ACCESS = FileBase::ACCESS_WRITE | FileBase::ACCESS_CREATE |
                                  FileBase::ACCESS_APPEND | FileBase::ACCESS_UNSAFE |
                                  FileBase::ACCESS_NOLOCK;
const int LOCK_ATTEMPTS = 50;
const unsigned LOCK_WAIT_MILLISECONDS = 40;
const std::int64_t MEBIBYTE = 1048576;
const std::string CRLF = "\r\n";

// The named lock of a log file is named after the file, without its directory.
std::string lockName(const std::string& fileName) {
    return FileUtils::getFileName(fileName);
}

std::string counterKey() {
    return LogSettings::getCounterPrefix() + "LogCounter";
}

std::string openedKey() {
    return LogSettings::getCounterPrefix() + "LogOpened";
}

} // namespace

LoggerAgentFile::LoggerAgentFile(const std::string& fileName)
    : fileName_(fileName), rotationLock_(std::make_unique<Monopoly>(lockName(fileName))) {
    LogSettings::setRotationSize(LogSettings::DEFAULT_ROTATION_SIZE);
}

LoggerAgentFile::~LoggerAgentFile() {
    try {
        MonopolyHold hold(lock_);
        state_ = CLOSING;
        closeFile("Quitting Logger Agent");
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

std::string LoggerAgentFile::getLocation() const {
    return "file:///" + fileName_;
}

// A line logged from inside the agent's own work (an open, a rotation, a
// close) is refused: waiting for the agent to become idle would never end.
bool LoggerAgentFile::write(const std::string& line) {
    MonopolyHold hold(lock_);
    if (!hold.held() || state_ != IDLE) {
        return false;
    }
    bool written = false;
    try {
        written = writeLocked(line);
    } catch (...) {
        written = false;
    }
    state_ = IDLE;
    return written;
}

void LoggerAgentFile::setFileName(const std::string& fileName) {
    MonopolyHold hold(lock_);
    if (!hold.held() || state_ != IDLE || fileName == fileName_) {
        return;
    }
    state_ = CLOSING;
    try {
        closeFile("Log file moved to \"" + fileName + "\"");
        fileName_ = fileName;
        rotationLock_ = std::make_unique<Monopoly>(lockName(fileName));
    } catch (...) {
        // The agent keeps its old file when the switch cannot be made.
    }
    state_ = IDLE;
}

// The agent stays out of its idle state until write() returns.
bool LoggerAgentFile::writeLocked(const std::string& line) {
    state_ = CHECKING;
    const bool locked = takeRotationLock();
    MonopolyHold hold(*rotationLock_, locked);
    noticeForeignRotation();
    if (file_.isNull()) {
        prepareStart();
        scheduleTimeRotation();
    }
    scheduleIfSettingsChanged();
    const std::string reasons = rotationReasons();
    // Without the named lock the rotation waits for a later line.
    if (!reasons.empty() && locked) {
        note("Rotate condition(s):" + reasons);
        rotate();
    }
    if (file_.isNull() && !openFile()) {
        return false;
    }
    if (!writeRaw(line + CRLF)) {
        return false;
    }
    file_->flush();
    return true;
}

// The path no longer names the open file when another process rotated it:
// the stale handle is let go, and the next open finds the new file.
void LoggerAgentFile::noticeForeignRotation() {
    if (file_.isNull()) {
        return;
    }
    VeltraPlatform::FileSystem::Identity current;
    if (VeltraPlatform::FileSystem::identity(fileName_, current) == 0 && current == identity_) {
        return;
    }
    try {
        file_->close();
    } catch (const FileException&) {
        // The file is given up either way.
    }
    file_.release();
}

// The start of a file that is not open yet: now, or the stored opening time
// of a file that already exists. Nothing to rotate at start without a file.
void LoggerAgentFile::prepareStart() {
    startTime_.setNow();
    if (!FileOps::exists(fileName_)) {
        LogSettings::setInitRotationPending(false);
        return;
    }
    std::string stored;
    if (SystemInfo::getSystemValue(openedKey(), stored) == 0 && !stored.empty()) {
        startTime_ = DateTime(stored);
    }
}

std::string LoggerAgentFile::rotationReasons() const {
    const int scheme = LogSettings::getRotationScheme();
    if (scheme == LogSettings::ROTATE_NONE || !FileOps::exists(fileName_)) {
        return std::string();
    }
    std::vector<std::string> reasons;
    if ((scheme & LogSettings::ROTATE_INIT) != 0 && LogSettings::isInitRotationPending()) {
        reasons.push_back(" Init");
    }
    const DateTime now;
    if ((scheme & LogSettings::ROTATE_TIME) != 0 &&
        LogSettings::getRotationPeriod().getSeconds() > 0 && !(now < nextRotation_)) {
        reasons.push_back(" Time " + nextRotation_.toString() + " <= " + now.toString());
    }
    if ((scheme & LogSettings::ROTATE_SIZE) != 0) {
        const std::int64_t mebibytes = FileUtils::getFileSize(fileName_) / MEBIBYTE;
        const double limit = static_cast<double>(LogSettings::getRotationSize()) * sizeFactor_;
        if (static_cast<double>(mebibytes) >= limit) {
            reasons.push_back(" Size " + StringUtils::toString(static_cast<long>(mebibytes)) +
                              " >= " + StringUtils::toString(limit));
        }
    }
    std::string joined;
    for (const std::string& reason : reasons) {
        joined += joined.empty() ? reason : " AND" + reason;
    }
    return joined;
}

void LoggerAgentFile::rotate() {
    state_ = ROTATING;
    note("Rotation process started...");
    // One attempt uses up the start-up rotation, whether the rename works or not.
    LogSettings::setInitRotationPending(false);
    lastRotationAttempt_ = DateTime().getSeconds();
    const std::string newName = rotatedName();
    note("Renaming file from \"" + fileName_ + "\" to \"" + newName + "\".");
    closeFile("Rotating log file");
    if (FileUtils::moveFile(fileName_, newName, false)) {
        sizeFactor_ = 1.0f;
        pendingNote_ = "Log continued from \"" + FileUtils::getFileName(newName) + "\".";
    } else {
        // The old file stays in use; the size condition waits for more growth.
        sizeFactor_ += 0.25f;
        pendingNote_ =
            "Log file rotation error. (" + StringUtils::toString(FileOps::getLastError()) + ")";
    }
    state_ = CHECKING;
}

// <path without extension>_<start time, compact>_<counter>[.<extension>]; the
// counter advances past names that exist, so no rotated file is replaced.
std::string LoggerAgentFile::rotatedName() {
    const std::string directory = FileUtils::getDirectory(fileName_);
    const std::string name = FileUtils::getFileName(fileName_);
    const std::size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string prefix = directory + stem + "_" + startTime_.toString(true, false) + "_";
    long counter = readCounter();
    std::string candidate;
    do {
        candidate = prefix + StringUtils::toString(counter) + extension;
        ++counter;
    } while (FileOps::exists(candidate) && counter < LONG_MAX);
    nextCounter_ = counter;
    SystemInfo::setSystemValue(counterKey(), StringUtils::toString(counter));
    return candidate;
}

long LoggerAgentFile::readCounter() const {
    std::string stored;
    if (SystemInfo::getSystemValue(counterKey(), stored) != 0) {
        return nextCounter_;
    }
    char* end = nullptr;
    const long counter = std::strtol(stored.c_str(), &end, 10);
    if (end == stored.c_str() || *end != '\0' || counter < 0) {
        return nextCounter_;
    }
    return counter;
}

bool LoggerAgentFile::openFile() {
    state_ = BANNER;
    prepareStart();
    scheduleTimeRotation();
    const bool existed = FileOps::exists(fileName_);
    SmartPointer<FileBase> file = createFile(fileName_);
    try {
        file->open(LOG_ACCESS);
    } catch (const FileException&) {
        return false;
    }
    file_ = file;
    if (VeltraPlatform::FileSystem::identity(fileName_, identity_) != 0) {
        identity_ = VeltraPlatform::FileSystem::Identity();
    }
    const DateTime now;
    writeRaw(CRLF);
    writeRaw(std::string("Veltra ") + SUITE_VERSION + CRLF);
    writeRaw("Opened log file \"" + fileName_ + "\". Time: " + now.toString() + " " +
             now.describeZone() + CRLF);
    if (!existed) {
        SystemInfo::setSystemValue(openedKey(), startTime_.toUtcString(true, false));
    }
    if (!pendingNote_.empty()) {
        writeRaw(pendingNote_ + CRLF);
        pendingNote_.clear();
    }
    file_->flush();
    return true;
}

SmartPointer<FileBase> LoggerAgentFile::createFile(const std::string& fileName) {
    return SmartPointer<FileBase>(new FilePlain(fileName));
}

void LoggerAgentFile::closeFile(const std::string& reason) {
    if (file_.isNull()) {
        return;
    }
    writeRaw(CRLF + "Closing log file \"" + fileName_ + "\". Time: " + DateTime().toString() +
             ". Reason: " + reason + "." + CRLF);
    try {
        file_->close();
    } catch (const FileException&) {
        // Closing an in-place file commits nothing; the handle goes either way.
    }
    file_.release();
}

void LoggerAgentFile::note(const std::string& text) {
    writeRaw(CRLF + text);
}

bool LoggerAgentFile::writeRaw(const std::string& text) {
    if (file_.isNull()) {
        return false;
    }
    return file_->write(text);
}

void LoggerAgentFile::scheduleIfSettingsChanged() {
    if (LogSettings::getRotationPeriod().getSeconds() != scheduledPeriod_ ||
        LogSettings::getRotationSize() != scheduledSize_) {
        scheduleTimeRotation();
    }
}

// The next time rotation: one period after the file's start (or after the
// last attempt), but no earlier than now for a file older than one period.
void LoggerAgentFile::scheduleTimeRotation() {
    scheduledPeriod_ = LogSettings::getRotationPeriod().getSeconds();
    scheduledSize_ = LogSettings::getRotationSize();
    if (scheduledPeriod_ < 1) {
        return;
    }
    const long long now = DateTime().getSeconds();
    long long base = std::max<long long>(startTime_.getSeconds(), lastRotationAttempt_);
    base = std::max(base, now - scheduledPeriod_);
    nextRotation_.setSeconds(
        static_cast<int>(std::min<long long>(base + scheduledPeriod_, INT_MAX)));
}

bool LoggerAgentFile::takeRotationLock() {
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        if (attempt > 0) {
            VeltraPlatform::FileSystem::sleep(LOCK_WAIT_MILLISECONDS);
        }
        if (rotationLock_->enforce()) {
            return true;
        }
        // A lock that cannot be kept at all (a refused run directory, a lock file
        // that is not ours) would cost every line the whole wait.
        if (rotationLock_->getError() != 0) {
            return false;
        }
    }
    return false;
}

} // namespace Veltra
