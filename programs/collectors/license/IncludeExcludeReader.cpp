/*
 * Turns text into include/exclude rules, one for each line that is neither blank nor a '#'
 * comment. A line is normalised first, then cut at its colons and first blank into up to three
 * comma-separated pattern lists and a trailing keyword. Rules are appended in text order, after
 * those the caller already holds.
 */
#include "IncludeExcludeReader.h"

#include "shared/library/common/StringUtils.h"

#include <algorithm>

namespace Veltra {

namespace {

// The ','-separated patterns of a field, each trimmed; an empty field has none.
std::vector<std::string> patterns(const std::string& field) {
    std::vector<std::string> parts;
    StringUtils::split(field, ',', parts);
    for (std::string& part : parts) {
        StringUtils::trim(part);
    }
    return parts;
}

} // namespace

void IncludeExcludeReader::readText(const std::string& text,
                                    std::vector<IncludeExcludeRule>& rules) {
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t feed = text.find('\n', position);
        if (feed == std::string::npos) {
            // A last line without '\n' is still read; position then passes the end and stops the
            // loop.
            feed = text.size();
        }
        IncludeExcludeRule rule;
        if (readLine(text.substr(position, feed - position), rule)) {
            rules.push_back(std::move(rule));
        }
        position = feed + 1;
    }
}

bool IncludeExcludeReader::readLine(const std::string& text, IncludeExcludeRule& rule) {
    std::string line = text;
    StringUtils::trim(line);
    if (line.empty() || line.front() == '#') {
        return false;
    }
    StringUtils::replaceChar(line, '\t', ' ');
    // Without a '#', find gives npos, on which erase would throw, so the size caps it.
    line.erase(std::min(line.find('#'), line.size()));
    StringUtils::trimRight(line);
    StringUtils::toLower(line);

    const std::size_t firstColon = line.find(':');
    const std::string first = line.substr(0, firstColon);
    const std::string rest =
        firstColon == std::string::npos ? std::string() : line.substr(firstColon + 1);

    const std::size_t blank = rest.find_first_of(" \n");
    const std::size_t colon = rest.find(':');
    std::string second;
    std::string third;
    std::string keyword;
    // A colon after the first blank belongs to the keyword: "a:b c:d" gives second "b" and keyword
    // "c:d", while "a:b:c include" gives third "c".
    if (colon != std::string::npos && colon < blank) {
        second = rest.substr(0, colon);
        const std::size_t thirdEnd = rest.find_first_of(" \n", colon + 1);
        third = rest.substr(colon + 1, thirdEnd - colon - 1);
        keyword = thirdEnd == std::string::npos ? std::string() : rest.substr(thirdEnd);
    } else {
        second = rest.substr(0, blank);
        keyword = blank == std::string::npos ? std::string() : rest.substr(blank);
    }
    StringUtils::trimLeft(keyword);

    rule.first = patterns(first);
    rule.second = patterns(second);
    for (std::string& pattern : rule.second) {
        pattern.erase(std::min(pattern.find(';'), pattern.size()));
    }
    rule.third = patterns(third);
    // Only exactly "include" or "1" includes; a missing keyword or one with words after it
    // excludes.
    rule.exclude = !(keyword == "include" || keyword == "1");
    return true;
}

} // namespace Veltra
