/*
 * Shared helpers that make logging and time predictable in the license tests. CapturedLog builds a
 * real logger chain that ends in a CapturingAgent, so a test passes unit to the object under test
 * and then looks at the collected lines. FixedTime pins the clock and the zone. Both change
 * process-wide settings and undo them in their destructors, so they belong in a local variable of
 * the test.
 */
#pragma once

#include "shared/library/common/DateTime.h"
#include "shared/library/common/SmartPointer.h"
#include "shared/library/logger/LogMessenger.h"
#include "shared/library/logger/LoggerAgent.h"
#include "shared/library/logger/LoggerCentre.h"
#include "shared/library/logger/LoggerUnit.h"
#include "tests/support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace LicenseTest {

// Keeps the log lines written through it.
class CapturingAgent : public Veltra::LoggerAgent {
public:
    std::string getLocation() const override { return "memory"; }
    bool write(const std::string& line) override {
        lines.push_back(line);
        return true;
    }
    // Looks for part anywhere within a single line; text spread over two lines is not found.
    bool saw(const std::string& part) const {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> lines;
};

// A LoggerUnit whose lines end in a CapturingAgent, at the given debug level for
// the object's lifetime.
class CapturedLog {
public:
    // The old level is read in the initialiser, before the body overwrites it.
    explicit CapturedLog(int debugLevel) : previousLevel_(Veltra::LoggerUnit::getDebugLevel()) {
        Veltra::LoggerUnit::setDebugLevel(debugLevel);
        // Kept as a plain pointer for reading the lines; ownership goes to the SmartPointer on the
        // next line and on into the chain behind unit.
        agent_ = new CapturingAgent();
        Veltra::SmartPointer<Veltra::LoggerAgent> agent(agent_);
        Veltra::SmartPointer<Veltra::LogMessenger> messenger(new Veltra::LogMessenger(agent));
        Veltra::SmartPointer<Veltra::LoggerCentre> centre(new Veltra::LoggerCentre(22, messenger));
        unit = Veltra::SmartPointer<Veltra::LoggerUnit>(new Veltra::LoggerUnit(centre, 26));
    }
    ~CapturedLog() { Veltra::LoggerUnit::setDebugLevel(previousLevel_); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    bool saw(const std::string& part) const { return agent_->saw(part); }
    const std::vector<std::string>& lines() const { return agent_->lines; }

    Veltra::SmartPointer<Veltra::LoggerUnit> unit;

private:
    int previousLevel_;
    CapturingAgent* agent_;
};

// A fixed clock and zone for the object's lifetime.
class FixedTime {
public:
    explicit FixedTime(long long seconds, const char* zone = "+00:00")
        : zone_(std::make_unique<VeltraTest::EnvGuard>("VELTRA_TZ", zone)) {
        Veltra::DateTime::resetProcessZone();
        Veltra::DateTime::setClock([seconds] { return seconds; });
    }
    ~FixedTime() {
        Veltra::DateTime::setClock(Veltra::DateTime::Clock());
        // Done by hand because members are destroyed only after this body, which would be too late
        // for the zone reset below.
        zone_.reset();
        Veltra::DateTime::resetProcessZone();
    }
    FixedTime(const FixedTime&) = delete;
    FixedTime& operator=(const FixedTime&) = delete;

private:
    std::unique_ptr<VeltraTest::EnvGuard> zone_;
};

// Returns the text of a file from the lmstat folder of the fixtures.
inline std::string lmstatFixture(const std::string& name) {
    return VeltraTest::readFile(VeltraTest::fixturePath("lmstat/" + name));
}

} // namespace LicenseTest
