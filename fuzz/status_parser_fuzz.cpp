// Feeds arbitrary bytes to the FlexNet status-text parser. The first byte chooses
// the options (token based, key by name, a wanted feature, a spec user); the rest
// is the status text. Every debug line is built, and the parsed table is read back
// through the interface's queries.
#include "fuzz/FuzzLogging.h"
#include "programs/collectors/license/FlexInterface.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Veltra::SmartPointer<Veltra::LoggerUnit> logger =
        FuzzLogging::verboseLogger(22, 26);
    if (size == 0) {
        return 0;
    }
    const std::uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> spec = {"27000@alpha"};
    spec.push_back((options & 4) != 0 ? "f*" : ((options & 8) != 0 ? "feature\\1.0" : ""));
    if ((options & 16) != 0) {
        spec.push_back("u*");
    }
    Veltra::FlexInterface flex;
    if ((options & 32) != 0) {
        flex.setLogger(logger);
    }
    if ((options & 1) != 0) {
        flex.setTokenBased();
    }
    bool invalid = false;
    flex.parseStatus(text, spec, &invalid, (options & 2) != 0);

    std::size_t rows = 0;
    for (const Veltra::UsageRecord& record : flex.getCompleteUsage()) {
        rows += record.user.size() + record.feature.size();
        flex.getTotalLicenses(record.feature);
        flex.getFreeLicenses(record.feature + "\\" + record.version);
    }
    for (const auto& entry : flex.getFeatures()) {
        flex.getUserLicenses(entry.first);
    }
    return rows == static_cast<std::size_t>(-1) ? 1 : 0;
}
