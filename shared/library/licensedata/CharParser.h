#pragma once

#include "IParser.h"

#include <string>
#include <vector>

namespace Veltra {

// Tokens ended by any one character of a set; empty tokens between two
// delimiters are tokens too, and the last token runs to the end of the text.
class CharParser : public IParser {
public:
    CharParser(const std::string& text, const std::string& chars);
    CharParser(const std::string& text, const char& c);

    CharParser& setSearchCharseq(const std::string& chars);
    CharParser& setSearchChar(char c);

    IParser& assertNext() override;

private:
    // The character set, one search string per character.
    std::vector<std::string> searchStrings_;
};

} // namespace Veltra
