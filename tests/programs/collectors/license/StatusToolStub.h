#pragma once

#include "programs/collectors/license/LicenseInterface.h"
#include "shared/library/common/ProcessRunner.h"

#include <string>
#include <vector>

namespace LicenseTest {

// Stands in for the status tool of the license interfaces for the object's
// lifetime: every run is answered with output and result, and its arguments are
// kept in calls.
class StatusToolStub {
public:
    StatusToolStub()
        : previous_(Veltra::LicenseInterface::setStatusRunner(
              [this](const std::string&, const std::string&, const std::string& arguments,
                     unsigned*, std::string& text, const Veltra::TimeSpan&, Veltra::LogSink*) {
                  calls.push_back(arguments);
                  text = output;
                  return result;
              })) {}
    ~StatusToolStub() { Veltra::LicenseInterface::setStatusRunner(previous_); }
    StatusToolStub(const StatusToolStub&) = delete;
    StatusToolStub& operator=(const StatusToolStub&) = delete;

    int result = Veltra::RUN_OK;
    std::string output;
    std::vector<std::string> calls;

private:
    Veltra::LicenseInterface::StatusRunner previous_;
};

} // namespace LicenseTest
