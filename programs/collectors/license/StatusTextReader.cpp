#include "StatusTextReader.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace Veltra {

namespace {

const std::string_view kEndMarker = "@END";

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\b' || ch == '\r';
}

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

std::string_view StatusTextReader::trim(std::string_view text) {
    return trimRight(trimLeft(text));
}

std::string_view StatusTextReader::trimLeft(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) {
        ++start;
    }
    return text.substr(start);
}

std::string_view StatusTextReader::trimRight(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

std::int32_t StatusTextReader::leadingNumber(std::string_view text) {
    const std::string_view digits = trimLeft(text);
    std::int64_t value = 0;
    for (const char ch : digits) {
        if (ch < '0' || ch > '9') {
            break;
        }
        value = value * 10 + (ch - '0');
        if (value > INT32_MAX) {
            return INT32_MAX;
        }
    }
    return static_cast<std::int32_t>(value);
}

} // namespace Veltra
