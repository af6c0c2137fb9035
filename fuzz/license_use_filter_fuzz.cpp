// Feeds arbitrary bytes to the license-use filter as a rule file, then asks the
// rules about values taken from the input under every method name.
#include "libraries/platform/source/FileSystem.h"
#include "shared/library/licensedata/LicenseUseFilter.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Words of the input, to be matched against the patterns made from it.
std::string wordAt(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = text.find_first_of(" =,\n", start);
        if (start == std::string::npos) {
            return std::string();
        }
        ++start;
    }
    return text.substr(start, text.find_first_of(" =,\n", start) - start);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = VeltraPlatform::FileSystem::tempName("VeltraFilterFuzz");
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (VeltraPlatform::FileSystem::writeFileAtomic(path, text) != 0) {
        return 0;
    }
    Veltra::LicenseUseFilter filter;
    const bool loaded = filter.loadFilterFile(path, true);
    VeltraPlatform::FileSystem::removeFile(path);
    if (!loaded) {
        return 0;
    }
    int included = 0;
    const auto& methods = filter.getMethodNames();
    for (std::size_t i = 0; i < methods.size(); ++i) {
        included += filter.isIncluded(methods[i], wordAt(text, i % 8)) ? 1 : 0;
    }
    return included < 0 ? 1 : 0;
}
