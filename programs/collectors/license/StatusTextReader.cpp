/*
 * Cuts a status text into trimmed lines without copying: each line is a view into the text. next()
 * moves position_, the one cursor, and nextNonEmpty() loops over it, so both end alike.
 */
#include "StatusTextReader.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace Veltra {

namespace {

const std::string_view kEndMarker = "@END";

} // namespace

bool StatusTextReader::next(std::string_view& line) {
    if (position_ >= text_.size()) {
        line = std::string_view();
        return false;
    }
    const char* start = text_.data() + position_;
    const std::size_t left = text_.size() - position_;
    const void* feed = std::memchr(start, '\n', left);
    const std::size_t length =
        feed == nullptr ? left : static_cast<std::size_t>(static_cast<const char*>(feed) - start);
    const std::string_view candidate = trim(std::string_view(start, length));
    if (candidate == kEndMarker) {
        line = std::string_view();
        return false;
    }
    position_ += feed == nullptr ? length : length + 1;
    line = candidate;
    if (position_ >= nextPassed_) {
        passed_(position_ - step_);
        nextPassed_ = position_ + step_;
    }
    return true;
}

void StatusTextReader::setPassed(std::size_t step, Passed passed) {
    passed_ = std::move(passed);
    step_ = step;
    // The first report waits for two steps, as each names a position one step back. Set at 0 with
    // step 100, a read reaching 205 reports 105 and the next is due at 305.
    nextPassed_ = passed_ && step > 0 ? position_ + 2 * step : SIZE_MAX;
}

bool StatusTextReader::nextNonEmpty(std::string_view& line) {
    while (next(line)) {
        if (!line.empty()) {
            return true;
        }
    }
    return false;
}

} // namespace Veltra
