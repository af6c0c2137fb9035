/*
 * Makes CharParser cut the text at each character of the whitespace set.
 */
#include "WordParser.h"

#include "libraries/corelib/source/StringTools.h"

namespace Veltra {

WordParser::WordParser(const std::string& text)
    : CharParser(text, VeltraCorelib::StringTools::whitespace()) {}

} // namespace Veltra
