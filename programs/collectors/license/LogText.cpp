/*
 * Collects a log as its own text plus kept command outputs, and joins them only when str() is
 * asked for, caching the result until the next append.
 */
#include "LogText.h"

namespace Veltra {

void LogText::append(std::string_view text) {
    own_ += text;
    joinedCurrent_ = false;
}

void LogText::append(const std::shared_ptr<const CommandOutput>& output, std::string_view text) {
    kept_.push_back(Kept{own_.size(), output, text});
    joinedCurrent_ = false;
}

const std::string& LogText::str() const {
    if (kept_.empty()) {
        return own_;
    }
    if (joinedCurrent_) {
        return joined_;
    }
    joined_.clear();
    std::size_t from = 0;
    for (const Kept& kept : kept_) {
        // Own text "abcd" with an output kept at 2 gives "ab", the output, then "cd".
        joined_.append(own_, from, kept.at - from);
        joined_ += kept.text;
        from = kept.at;
    }
    joined_.append(own_, from, std::string::npos);
    joinedCurrent_ = true;
    return joined_;
}

} // namespace Veltra
