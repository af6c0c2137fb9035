// Shared by the status-text fuzz targets of the LM-X and LUM interfaces: the fuzzed
// bytes stand in for what the status tool printed, through the interfaces' runner
// seam, so the whole getUsage path runs (trimming, the end mark, the parse), and the
// table is then read back through the interface's queries.
#pragma once

#include "fuzz/FuzzLogging.h"
#include "programs/collectors/license/LicenseInterface.h"
#include "programs/collectors/license/UsageRecord.h"
#include "shared/library/common/ProcessRunner.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace StatusToolFuzzing {

// The first byte chooses the options (key by name, a spec user, the logger, the tool's
// result); the rest is the status text.
template <typename Interface> int runOnce(const std::uint8_t* data, std::size_t size) {
    static const Veltra::SmartPointer<Veltra::LoggerUnit> logger =
        FuzzLogging::verboseLogger(22, 26);
    if (size == 0) {
        return 0;
    }
    const std::uint8_t options = data[0];
    const std::string output(reinterpret_cast<const char*>(data + 1), size - 1);
    Veltra::LicenseInterface::setStatusRunner(
        [&output, options](const std::string&, const std::string&, const std::string&, unsigned*,
                           std::string& text, const Veltra::TimeSpan&, Veltra::LogSink*) {
            text = output;
            return (options & 8) != 0 ? Veltra::RUN_READ_FAILED : Veltra::RUN_OK;
        });
    std::vector<std::string> spec = {"6200@fuzzhost", ""};
    if ((options & 2) != 0) {
        spec.push_back("a*");
    }
    Interface license;
    if ((options & 4) != 0) {
        license.setLogger(logger);
    }
    bool invalid = false;
    license.getUsage(spec, &invalid, (options & 1) != 0);
    std::size_t seen = license.getLastError().size();
    for (const Veltra::UsageRecord& record : license.getCompleteUsage()) {
        seen += record.user.size() + record.feature.size();
        license.getTotalLicenses(record.feature);
        license.getUserLicenses(record.feature);
        license.getFreeLicenses(record.feature + "\\" + record.version);
    }
    Veltra::LicenseInterface::setStatusRunner(Veltra::LicenseInterface::StatusRunner());
    return seen == static_cast<std::size_t>(-1) ? 1 : 0;
}

} // namespace StatusToolFuzzing
