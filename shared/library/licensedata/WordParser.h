#pragma once

#include "CharParser.h"

#include <string>

namespace Veltra {

// Tokens ended by any character of the whitespace set (blank, CR, LF, TAB, VT,
// BS, FF); two delimiters in a row give an empty token.
class WordParser : public CharParser {
public:
    explicit WordParser(const std::string& text);
};

} // namespace Veltra
