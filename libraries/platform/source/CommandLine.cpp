#include "CommandLine.h"

namespace VeltraPlatform {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t skipBlanks(const std::string& text, std::size_t pos) {
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    return pos;
}

} // namespace

std::vector<std::string> CommandLine::split(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::size_t pos = skipBlanks(commandLine, 0);
    if (pos == commandLine.size()) {
        return arguments;
    }
    std::string current;
    pos = readProgram(commandLine, pos, current);
    arguments.push_back(current);
    pos = skipBlanks(commandLine, pos);
    while (pos < commandLine.size()) {
        current.clear();
        pos = skipBlanks(commandLine, readArgument(commandLine, pos, current));
        arguments.push_back(current);
    }
    return arguments;
}

std::string CommandLine::quote(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is doubled and one
        // more escapes the quote.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string CommandLine::quoteIfNeeded(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    return quote(argument);
}

// The program name knows no backslash escapes: quotes only group (a configured path
// may end in a backslash).
std::size_t CommandLine::readProgram(const std::string& text, std::size_t pos,
                                     std::string& program) {
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            quoted = !quoted;
        } else if (isBlank(c) && !quoted) {
            break;
        } else {
            program += c;
        }
    }
    return pos;
}

// 2n backslashes before a quote give n backslashes and the quote groups; 2n+1 give
// n backslashes and a literal quote; backslashes elsewhere are literal. Inside a
// group, "" is one literal quote.
std::size_t CommandLine::readArgument(const std::string& text, std::size_t pos,
                                      std::string& argument) {
    bool quoted = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (isBlank(c) && !quoted) {
            break;
        }
        if (c == '\\') {
            std::size_t count = 0;
            while (pos < text.size() && text[pos] == '\\') {
                ++count;
                ++pos;
            }
            const bool beforeQuote = pos < text.size() && text[pos] == '"';
            argument.append(beforeQuote ? count / 2 : count, '\\');
            if (beforeQuote && count % 2 == 1) {
                argument += '"';
                ++pos;
            }
            continue;
        }
        if (c != '"') {
            argument += c;
            ++pos;
            continue;
        }
        if (quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
            argument += '"';
            pos += 2;
            continue;
        }
        quoted = !quoted;
        ++pos;
    }
    return pos;
}

} // namespace VeltraPlatform
