#pragma once

#include <string>
#include <vector>

namespace VeltraPlatform {

// Splits a one-string command line into an argument vector by the rules that
// programs of the suite expect (double quotes group and are removed, backslashes
// count only before a quote). Nothing is ever handed to a shell.
class CommandLine {
public:
    static std::vector<std::string> split(const std::string& commandLine);
    // The argument in double quotes, written so that split gives it back exactly:
    // a quote becomes \", and the backslashes before a quote or before the closing
    // quote are doubled. A value can then neither end its argument early nor run
    // into the next one.
    static std::string quote(const std::string& argument);
    // The argument as it is when split gives it back unchanged (not empty, no blank,
    // TAB or quote), else quote(argument).
    static std::string quoteIfNeeded(const std::string& argument);

private:
    static std::size_t readProgram(const std::string& text, std::size_t pos, std::string& program);
    static std::size_t readArgument(const std::string& text, std::size_t pos,
                                    std::string& argument);
};

} // namespace VeltraPlatform
