/*
 * Configures CharParser to cut a text into tokens at newlines.
 */
#include "LineParser.h"

namespace Veltra {

LineParser::LineParser(const std::string& text) : CharParser(text, std::string("\n")) {}

} // namespace Veltra
