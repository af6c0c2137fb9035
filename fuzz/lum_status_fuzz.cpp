// Feeds arbitrary bytes to the LUM interface as its status tool's output.
#include "programs/collectors/license/LumInterface.h"

#include "fuzz/StatusToolFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return StatusToolFuzzing::runOnce<Veltra::LumInterface>(data, size);
}
