// Feeds arbitrary bytes to the FlexNet license-file converter as the text of one
// license file, then combines the increments and walks the tree.
#include "shared/library/licensedata/FlexLicConverter.h"

#include "libraries/corelib/source/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Veltra::FlexLicConverter converter;
    try {
        // Any existing path will do: the text is given, only the name must exist.
        for (int file = 0; file < 2; ++file) {
            converter.setFileName(".");
            converter.setFileText(text);
            converter.parse();
        }
        converter.postProcessIncrements();
        for (const Veltra::Node& node : converter.getTree().find("*=>*=>*")) {
            node.path();
        }
    } catch (const VeltraCorelib::Exception&) {
        // Only a missing file or exhausted memory is raised; neither is a finding.
    }
    return 0;
}
