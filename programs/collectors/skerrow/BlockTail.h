#pragma once

#include "libraries/platform/source/AppendFile.h"

#include <cstdint>
#include <string>

namespace Veltra {

// Where the whole blocks of a usage data file end. A block ends with the line
// "@END" and, when it is sealed, the seal line after it. A writer killed in the
// middle of its write leaves an unfinished block behind; the next writer finds the
// end of the last whole one and cuts the rest off, so its own block can be checked.
class BlockTail {
public:
    // The end of the last whole block among the first `size` bytes of the file in
    // `end` (0 when there is none, `size` when the file ends with a whole block).
    // With `sealed` a block needs its seal line; without, a seal line after "@END"
    // belongs to the block when it is complete, and a last line begun after "@END"
    // that does not start a block is a seal line cut short, so its block is
    // unfinished. Returns 0 or an errno value.
    static int findWholeEnd(const VeltraPlatform::AppendFile& file, std::int64_t size, bool sealed,
                            std::int64_t& end);
    // Whether text, read where a block may start, is the start of one, or all of it
    // that a writer killed early wrote: the header's first line at the start of the
    // file, "Start=" (after an empty line or not) after a whole block.
    static bool startsABlock(const std::string& text, bool atFileStart);
};

} // namespace Veltra
