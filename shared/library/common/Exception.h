#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace Veltra {

// Base of the common library's exceptions: a code (its meaning given by the
// subclass's table), an optional detail text and a trace of source places.
class Exception : public std::exception {
public:
    using TraceEntry = std::pair<std::string, int>;

    explicit Exception(int code, const std::string& message = std::string(),
                       const std::string& sourceFile = std::string(), int line = 0);
    Exception(const Exception& other);
    Exception& operator=(const Exception& other);
    ~Exception() override;

    // Appends the source file's base name (no directory, no extension) and line;
    // an empty file name adds nothing.
    void addTrace(const std::string& sourceFile, int line);

    // One line: label + ": " + code text + " (Code: " + module + "." + code + ")".
    virtual std::string getMessage() const;
    virtual int getModule() const;

    // getMessage(), then the detail and the trace on lines of their own.
    std::string describe() const;

    int getCode() const { return code_; }
    // The free text given at the throw site (a file name, for instance).
    const std::string& getDetail() const { return message_; }
    const std::vector<TraceEntry>& getTrace() const { return trace_; }

    const char* what() const noexcept override;

protected:
    // Builds the one-line text; a null text stands for a code without a row.
    std::string formatMessage(const char* label, const char* text) const;

private:
    int code_;
    std::vector<TraceEntry> trace_;
    std::string message_;
    mutable std::string what_;
};

} // namespace Veltra
