/*
 * Splits a text at a changeable set of keywords. The constructors and setters all fill keywords_
 * through addKeyword(), which keeps it sorted, and assertNext() hands that list to the shared
 * scanNext().
 */
#include "KeywordParser.h"

#include <algorithm>

namespace Veltra {

KeywordParser::KeywordParser(const std::string& text, const std::string& keyword) : IParser(text) {
    addKeyword(keyword);
}

KeywordParser::KeywordParser(const std::string& text, const std::vector<std::string>& keywords)
    : IParser(text) {
    setKeywords(keywords);
}

KeywordParser& KeywordParser::addKeyword(const std::string& keyword) {
    if (keyword.empty()) {
        throw ParserUtil_InvalidSearchString(
            "@keyword-parser.add-keyword.keyword-empty{Search keyword is empty!}");
    }
    // Inserting at the upper bound keeps the order without a new sort; a repeated keyword is
    // stored again behind its equal.
    keywords_.insert(std::upper_bound(keywords_.begin(), keywords_.end(), keyword), keyword);
    return *this;
}

KeywordParser& KeywordParser::addKeywords(const std::vector<std::string>& keywords) {
    for (const std::string& keyword : keywords) {
        if (!keyword.empty()) {
            addKeyword(keyword);
        }
    }
    // The test looks at the whole stored set, so a list of empty strings is accepted while earlier
    // keywords remain. setKeywords() clears first, so there the same list throws.
    if (keywords_.empty()) {
        throw ParserUtil_InvalidSearchString(
            "@keyword-parser.add-keywords.keyword-empty{All keywords set is invalid!}");
    }
    return *this;
}

KeywordParser& KeywordParser::setKeywords(const std::vector<std::string>& keywords) {
    keywords_.clear();
    return addKeywords(keywords);
}

IParser& KeywordParser::assertNext() {
    return scanNext(keywords_, "@keyword-parser.assert-next.at-end{Already at the last match.}");
}

} // namespace Veltra
