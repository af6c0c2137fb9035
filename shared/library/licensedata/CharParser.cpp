/*
 * Splits text at single characters by handing the inherited scanNext one search string per
 * delimiter. Both constructors and setSearchChar go through setSearchCharseq, which rejects an
 * empty set before clearing the old one, so a failed call leaves the previous delimiters in place.
 */
#include "CharParser.h"

namespace Veltra {

CharParser::CharParser(const std::string& text, const std::string& chars) : IParser(text) {
    setSearchCharseq(chars);
}

CharParser::CharParser(const std::string& text, const char& c) : IParser(text) {
    setSearchChar(c);
}

CharParser& CharParser::setSearchCharseq(const std::string& chars) {
    if (chars.empty()) {
        throw ParserUtil_InvalidSearchString("@char-parser.set-search-charseq.charseq-empty{Search "
                                             "character sequence is empty!}");
    }
    searchStrings_.clear();
    for (char c : chars) {
        searchStrings_.emplace_back(1, c);
    }
    return *this;
}

CharParser& CharParser::setSearchChar(char c) {
    return setSearchCharseq(std::string(1, c));
}

IParser& CharParser::assertNext() {
    return scanNext(searchStrings_, "@char-parser.assert-next.at-end{Already at the last match.}");
}

} // namespace Veltra
