#pragma once

#include "libraries/platform/source/FileSystem.h"
#include "shared/library/common/DateTime.h"
#include "shared/library/common/FileBase.h"
#include "shared/library/common/Monopoly.h"
#include "shared/library/common/SmartPointer.h"
#include "shared/library/logger/LoggerAgent.h"

#include <memory>
#include <string>

namespace Veltra {

// The log file: opened with a banner on the first line, rotated by the
// process-wide scheme (at start, by time, by size), closed with a reason.
// Writers of this process are serialised by an in-process lock, and processes
// sharing the file by a named lock around opening, rotating and each line.
class LoggerAgentFile : public LoggerAgent {
public:
    // The suite's version shown in the banner.
    static const char* const SUITE_VERSION;

    explicit LoggerAgentFile(const std::string& fileName);
    // Closes the file with the reason "Quitting Logger Agent".
    ~LoggerAgentFile() override;

    // "file:///" and the file name.
    std::string getLocation() const override;
    // Writes one line (CR LF is added); false when it could not be written, or
    // when called from inside the agent's own work.
    bool write(const std::string& line) override;

    // Switches to another file; an open file is closed with the reason
    // "Log file moved to" and the new name.
    void setFileName(const std::string& fileName);
    const std::string& getFileName() const { return fileName_; }

protected:
    // The file object of a log file; a seam for tests.
    virtual SmartPointer<FileBase> createFile(const std::string& fileName);

private:
    // CLOSING: the file is closed outside a write (switch or end of the agent).
    enum State { IDLE = 0, CHECKING = 1, ROTATING = 2, BANNER = 3, CLOSING = 4 };

    bool writeLocked(const std::string& line);
    void noticeForeignRotation();
    void prepareStart();
    std::string rotationReasons() const;
    void rotate();
    std::string rotatedName();
    long readCounter() const;
    bool openFile();
    void closeFile(const std::string& reason);
    void note(const std::string& text);
    bool writeRaw(const std::string& text);
    void scheduleIfSettingsChanged();
    void scheduleTimeRotation();
    bool takeRotationLock();

    std::string fileName_;
    SmartPointer<FileBase> file_;
    Monopoly lock_;
    std::unique_ptr<Monopoly> rotationLock_;
    DateTime startTime_;
    DateTime nextRotation_;
    int state_ = IDLE;
    float sizeFactor_ = 1.0f;
    // The time of the last rotation attempt: a failed one is tried again one
    // period later, not on every line.
    int lastRotationAttempt_ = 0;
    // The counter that follows the last one used, for hosts without the persistent value.
    long nextCounter_ = 0;
    // What the path named when the file was opened: another process that
    // rotated the file shows as a different identity.
    VeltraPlatform::FileSystem::Identity identity_;
    // The settings the next rotation time was computed from.
    int scheduledPeriod_ = 0;
    unsigned scheduledSize_ = 0;
    // Written after the banner of the next file opened.
    std::string pendingNote_;
};

} // namespace Veltra
