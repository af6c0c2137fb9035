#pragma once

#include "CharParser.h"

#include <string>

namespace Veltra {

// Tokens ended by a newline.
class LineParser : public CharParser {
public:
    explicit LineParser(const std::string& text);
};

} // namespace Veltra
