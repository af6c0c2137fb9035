/*
 * Stores an error code with its detail and source trace, and builds the texts shown for it.
 * getMessage and getModule are virtual, so describe() and what() pick up a subclass's wording
 * while the layout stays here.
 */
#include "Exception.h"

namespace Veltra {

namespace {

// The base name of a source file: no directory, no extension.
std::string sourceName(const std::string& sourceFile) {
    const std::size_t slash = sourceFile.find_last_of("\\/");
    std::string name = slash == std::string::npos ? sourceFile : sourceFile.substr(slash + 1);
    // Looked for after the directory is gone, so a dot in a directory name does not count. Only
    // the last extension goes: "lib/a.b.cpp" gives "a.b".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return name;
}

} // namespace

Exception::Exception(int code, const std::string& message, const std::string& sourceFile, int line)
    : code_(code), message_(message) {
    addTrace(sourceFile, line);
}

Exception::Exception(const Exception& other)
    : std::exception(other), code_(other.code_), trace_(other.trace_), message_(other.message_) {}

Exception& Exception::operator=(const Exception& other) {
    if (this != &other) {
        code_ = other.code_;
        trace_ = other.trace_;
        message_ = other.message_;
        // what_ is just a cache that what() refills, so the old text is dropped, not copied.
        what_.clear();
    }
    return *this;
}

Exception::~Exception() = default;

void Exception::addTrace(const std::string& sourceFile, int line) {
    if (sourceFile.empty()) {
        return;
    }
    trace_.emplace_back(sourceName(sourceFile), line);
}

std::string Exception::getMessage() const {
    return formatMessage("Exception", nullptr);
}

int Exception::getModule() const {
    return 63;
}

std::string Exception::formatMessage(const char* label, const char* text) const {
    std::string result = label;
    result += ": ";
    // For code 5 without a text, the base class yields "Exception: Unknown error (Code: 63.5)".
    result += text != nullptr ? text : "Unknown error";
    result += " (Code: " + std::to_string(getModule()) + "." + std::to_string(code_) + ")";
    return result;
}

std::string Exception::describe() const {
    std::string result = getMessage();
    if (!message_.empty()) {
        result += "\r\n  >  (" + message_ + ")";
    }
    if (trace_.empty()) {
        return result;
    }
    result += "\r\n  >  ";
    for (std::size_t i = 0; i < trace_.size(); ++i) {
        if (i > 0) {
            result += " - ";
        }
        result += trace_[i].first + "(" + std::to_string(trace_[i].second) + ")";
    }
    return result;
}

const char* Exception::what() const noexcept {
    try {
        // Kept in a member so the returned pointer outlives the call; the next what() or an
        // assignment may invalidate it. Building the text can throw, hence the literal fallback.
        what_ = getMessage();
        return what_.c_str();
    } catch (...) {
        return "Veltra::Exception";
    }
}

} // namespace Veltra
