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

private:
    static std::size_t readProgram(const std::string& text, std::size_t pos, std::string& program);
    static std::size_t readArgument(const std::string& text, std::size_t pos,
                                    std::string& argument);
};

} // namespace VeltraPlatform
