#pragma once

#include "IParser.h"

#include <string>
#include <vector>

namespace Veltra {

// Tokens ended by any of a set of keywords. The keywords are kept sorted, so at
// one position the shortest of a prefix family ("SIGN" before "SIGN2") is found
// first.
class KeywordParser : public IParser {
public:
    KeywordParser(const std::string& text, const std::string& keyword);
    KeywordParser(const std::string& text, const std::vector<std::string>& keywords);

    KeywordParser& addKeyword(const std::string& keyword);
    // Empty keywords are skipped; none left raises ParserUtil_InvalidSearchString.
    KeywordParser& addKeywords(const std::vector<std::string>& keywords);
    KeywordParser& setKeywords(const std::vector<std::string>& keywords);
    const std::vector<std::string>& getKeywords() const { return keywords_; }

    IParser& assertNext() override;

protected:
    std::vector<std::string> keywords_;
};

} // namespace Veltra
