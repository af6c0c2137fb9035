/*
 * Turns a command line into (name, value) pairs and takes pairs out again by name. parse joins the
 * arguments into one line, quoting where needed, and parseLine then walks that line with a single
 * position that the token readers move past whatever they used. An option's value may be attached
 * or be the next token; a value that starts with a dash must be attached or quoted.
 */
#include "shared/library/common/CommandLine.h"

#include <cstddef>

namespace Veltra {

namespace {

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool isQuote(char ch) {
    return ch == '"' || ch == '\'';
}

std::size_t skipBlanks(const std::string& line, std::size_t pos) {
    while (pos < line.size() && isBlank(line[pos])) {
        ++pos;
    }
    return pos;
}

// A quoted token runs to the matching quote and loses the quotes; a bare one
// runs to the next blank. pos moves past the token.
std::string readToken(const std::string& line, std::size_t& pos) {
    if (isQuote(line[pos])) {
        // Without a matching quote the token runs to the end of the line. Text straight after a
        // closing quote starts a new token.
        const std::size_t close = line.find(line[pos], pos + 1);
        const std::size_t end = close == std::string::npos ? line.size() : close;
        std::string token = line.substr(pos + 1, end - pos - 1);
        pos = close == std::string::npos ? line.size() : close + 1;
        return token;
    }
    const std::size_t start = pos;
    while (pos < line.size() && !isBlank(line[pos])) {
        ++pos;
    }
    return line.substr(start, pos - start);
}

// The value after an option: the next token unless it is another option.
std::string readOptionValue(const std::string& line, std::size_t& pos) {
    pos = skipBlanks(line, pos);
    if (pos >= line.size() || line[pos] == '-') {
        return std::string();
    }
    return readToken(line, pos);
}

// pos must lie inside the line. A lone "-" is no option and is read as a bare token.
bool isOption(const std::string& line, std::size_t pos) {
    return line[pos] == '-' && pos + 1 < line.size() && !isBlank(line[pos + 1]);
}

} // namespace

void CommandLine::parse(int argc, const char* const* argv, OptionList& options) {
    std::string line;
    for (int index = 0; index < argc; ++index) {
        if (argv[index] == nullptr) {
            continue;
        }
        const std::string argument = argv[index];
        if (!line.empty()) {
            line += ' ';
        }
        // Quotes keep the blanks inside an argument and let an empty argument survive as an empty
        // token. One that starts with a dash stays bare, or parseLine would not see an option.
        const bool keep = !argument.empty() && (argument[0] == '-' || argument[0] == '"');
        line += keep ? argument : "\"" + argument + "\"";
    }
    parseLine(line, options);
}

void CommandLine::parseLine(const std::string& line, OptionList& options) {
    std::size_t pos = skipBlanks(line, 0);
    while (pos < line.size()) {
        if (!isOption(line, pos)) {
            options.emplace_back(std::string(), readToken(line, pos));
        } else if (line[pos + 1] == '-') {
            pos += 2;
            const std::size_t start = pos;
            while (pos < line.size() && !isBlank(line[pos])) {
                ++pos;
            }
            std::string name = line.substr(start, pos - start);
            options.emplace_back(name, readOptionValue(line, pos));
        } else {
            const std::string name(1, line[pos + 1]);
            pos += 2;
            // "-p8080" gives "p" with "8080"; "-p -q" gives "p" with an empty value, and "-q" is
            // read next.
            const bool attached = pos < line.size() && !isBlank(line[pos]);
            options.emplace_back(name,
                                 attached ? readToken(line, pos) : readOptionValue(line, pos));
        }
        pos = skipBlanks(line, pos);
    }
}

// Later pairs of the same name stay, and value is untouched when none matches. The loop must end
// after erase, which invalidates the iterator.
bool CommandLine::takeOption(OptionList& options, const std::string& name, std::string& value) {
    for (auto option = options.begin(); option != options.end(); ++option) {
        if (option->first == name) {
            value = option->second;
            options.erase(option);
            return true;
        }
    }
    return false;
}

bool CommandLine::removeOption(OptionList& options, const std::string& name) {
    std::string ignored;
    return takeOption(options, name, ignored);
}

} // namespace Veltra
