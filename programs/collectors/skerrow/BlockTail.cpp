#include "BlockTail.h"

#include "programs/collectors/skerrow/Digest.h"

#include <algorithm>

namespace Veltra {

namespace {

const std::string END_LINE = "@END\n";
// The tail is looked at first: it holds the end of a whole block nearly always.
const std::int64_t FIRST_WINDOW = 512;
const std::int64_t LATER_WINDOW = 1 << 20;
// Read past a window for the seal line of an "@END" near its end.
const std::int64_t SEAL_ROOM = 256;

// Whether text starts with start, or is all a writer killed early wrote of it.
bool beginsOrIsBegunBy(const std::string& text, const std::string& start) {
    const std::size_t common = std::min(text.size(), start.size());
    return text.compare(0, common, start, 0, common) == 0;
}

// Where the block whose "@END" line starts at `at` ends, or npos when no whole
// block ends there. `reachesEnd`: the window ends where the file does.
std::size_t blockEnd(const std::string& window, std::size_t at, bool sealed, bool reachesEnd) {
    const std::size_t afterEnd = at + END_LINE.size();
    const std::size_t lineFeed = window.find('\n', afterEnd);
    const bool hasSeal = lineFeed != std::string::npos &&
                         Digest::isSealLine(std::string(window, afterEnd, lineFeed - afterEnd));
    if (hasSeal) {
        return lineFeed + 1;
    }
    const bool tornLastLine = reachesEnd && lineFeed == std::string::npos &&
                              afterEnd < window.size() &&
                              !BlockTail::startsABlock(window.substr(afterEnd), false);
    return sealed || tornLastLine ? std::string::npos : afterEnd;
}

} // namespace

int BlockTail::findWholeEnd(const VeltraPlatform::AppendFile& file, std::int64_t size, bool sealed,
                            std::int64_t& end) {
    std::int64_t high = size;
    std::int64_t span = FIRST_WINDOW;
    std::string window;
    while (high > 0) {
        const std::int64_t low = std::max<std::int64_t>(0, high - span);
        // One byte before the window tells whether its first "@END" starts a line.
        const std::int64_t start = low > 0 ? low - 1 : 0;
        const std::int64_t stop = std::min(size, high + SEAL_ROOM);
        const int error = file.readAt(start, static_cast<std::size_t>(stop - start), window);
        if (error != 0) {
            return error;
        }
        // Only "@END" lines starting inside [low, high): the byte before low
        // shows whether the first of them starts a line.
        const std::size_t first = static_cast<std::size_t>(low - start);
        std::size_t at = window.rfind(END_LINE, static_cast<std::size_t>(high - start - 1));
        for (; at != std::string::npos && at >= first;
             at = at > 0 ? window.rfind(END_LINE, at - 1) : std::string::npos) {
            if (at > 0 && window[at - 1] != '\n') {
                continue;
            }
            const std::size_t whole = blockEnd(window, at, sealed, stop == size);
            if (whole != std::string::npos) {
                end = start + static_cast<std::int64_t>(whole);
                return 0;
            }
        }
        high = low;
        span = LATER_WINDOW;
    }
    end = 0;
    return 0;
}

bool BlockTail::startsABlock(const std::string& text, bool atFileStart) {
    if (atFileStart) {
        return beginsOrIsBegunBy(text, "LogVersion=") || beginsOrIsBegunBy(text, "Type=");
    }
    return beginsOrIsBegunBy(text, "\nStart=") || beginsOrIsBegunBy(text, "Start=");
}

} // namespace Veltra
