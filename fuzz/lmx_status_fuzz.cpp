// Feeds arbitrary bytes to the LM-X interface as its status tool's output.
#include "programs/collectors/license/LmxInterface.h"

#include "fuzz/StatusToolFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return StatusToolFuzzing::runOnce<Veltra::LmxInterface>(data, size);
}
