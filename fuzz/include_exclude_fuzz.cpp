// Feeds arbitrary bytes to the include/exclude file reader as a file, then asks
// the rules about server lists, features and third texts taken from the input.
#include "libraries/platform/source/FileSystem.h"
#include "programs/collectors/license/FlexInterface.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Words of the input, to be matched against the patterns made from it.
std::string wordAt(const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = text.find_first_of(" :,\n", start);
        if (start == std::string::npos) {
            return std::string();
        }
        ++start;
    }
    return text.substr(start, text.find_first_of(" :,\n", start) - start);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = VeltraPlatform::FileSystem::tempName("VeltraRulesFuzz");
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (VeltraPlatform::FileSystem::writeFileAtomic(path, text) != 0) {
        return 0;
    }
    Veltra::FlexInterface flex;
    const bool read = flex.readIncludeExclude(path);
    VeltraPlatform::FileSystem::removeFile(path);
    if (!read) {
        return 0;
    }
    int excluded = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string first = wordAt(text, i);
        const std::string second = wordAt(text, i + 1);
        excluded += flex.isExcluded(first, second, std::string()) ? 1 : 0;
        excluded += flex.isExcluded(first, second, wordAt(text, i + 2)) ? 1 : 0;
    }
    return excluded < 0 ? 1 : 0;
}
