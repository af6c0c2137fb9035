#pragma once

#include <list>
#include <string>
#include <utility>

namespace Veltra {

// The command-line option list: (name, value) pairs in command-line order.
// "-x value", "-xvalue" and "--word value" give named pairs; anything else
// gives a pair with an empty name (the first is the program path).
class CommandLine {
public:
    using Option = std::pair<std::string, std::string>;
    using OptionList = std::list<Option>;

    // Joins the arguments (program path first) and cuts the line into pairs;
    // the caller removes the first pair. options is not cleared first.
    static void parse(int argc, const char* const* argv, OptionList& options);
    // Cuts one joined command line into pairs.
    static void parseLine(const std::string& line, OptionList& options);
    // The first pair of that name: value := its value, the pair removed, true.
    static bool takeOption(OptionList& options, const std::string& name, std::string& value);
    // The first pair of that name removed, true.
    static bool removeOption(OptionList& options, const std::string& name);
};

} // namespace Veltra
