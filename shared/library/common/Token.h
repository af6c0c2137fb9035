#pragma once

#include <string>

namespace Veltra {

// One token of a configuration text. Blanks and comments carry no meaning.
struct Token {
    std::string text;
    bool meaningful = false;
};

} // namespace Veltra
