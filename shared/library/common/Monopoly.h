#pragma once

#include "libraries/platform/source/NamedLock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Veltra {

// A lock that is either re-entrant within the process (blocking) or named and
// held across processes (never waiting: enforce fails at once while another
// holder, in any process, has it).
class Monopoly {
public:
    Monopoly();
    explicit Monopoly(const std::string& name);
    // Gives the lock back completely, however often it was taken.
    virtual ~Monopoly();
    Monopoly(const Monopoly&) = delete;
    Monopoly& operator=(const Monopoly&) = delete;

    // Refused while the lock is held; '/' and '\' in the name become '_'.
    bool setName(const std::string& name);
    bool enforce();
    bool relax();

    bool isNamed() const { return named_; }
    const std::string& getName() const { return name_; }
    // After a refused enforce of a named lock: 0 when another holder has it, else
    // the errno of the lock file that could not be made or opened.
    int getError() const { return error_; }
    // With a non-zero getError(): a sentence naming the path at fault and why.
    const std::string& getReason() const { return reason_; }
    // The directory where named locks are kept.
    static std::string getLocation();
    // Empty when named locks (and the suite's other named objects) can be kept;
    // else a sentence naming the directory that is refused and why.
    static std::string whyLocationRefused();

private:
    bool enforceNamed();
    bool enforceInProcess();
    bool relaxNamed();
    bool relaxInProcess();

    std::recursive_mutex section_;
    std::unique_ptr<VeltraPlatform::NamedLock> lock_;
    bool named_ = false;
    int count_ = 0;
    int error_ = 0;
    std::string reason_;
    std::string name_;
    std::atomic<std::thread::id> owner_{std::thread::id()};
};

} // namespace Veltra
