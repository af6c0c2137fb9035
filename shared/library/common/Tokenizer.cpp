/*
 * Cuts a configuration text into successive pieces with ConfSearcher::scan and copies each into
 * the caller's token. Position and line-feed count move on together, so the line number stays in
 * step with what was read. The text is held by reference and must outlive the tokenizer.
 */
#include "shared/library/common/Tokenizer.h"

#include "shared/library/common/ConfSearcher.h"

#include <algorithm>

namespace Veltra {

Tokenizer::Tokenizer(const std::string& text) : text_(text) {}

bool Tokenizer::next(Token& token) {
    std::size_t end = 0;
    const ConfSearcher::Kind kind = ConfSearcher::scan(text_, position_, end);
    if (kind == ConfSearcher::END) {
        return false;
    }
    if (kind == ConfSearcher::UNCLOSED) {
        // Only the tokens before this one are counted yet, so getLine() gives the line where the
        // unclosed part begins.
        unclosedLine_ = getLine();
        position_ = text_.size();
        return false;
    }
    token.text.assign(text_, position_, end - position_);
    token.meaningful =
        kind != ConfSearcher::BLANK && kind != ConfSearcher::COMMENT && token.text != "\n";
    lineFeeds_ += static_cast<int>(std::count(token.text.begin(), token.text.end(), '\n'));
    position_ = end;
    return true;
}

bool Tokenizer::nextMeaningful(Token& token) {
    while (next(token)) {
        if (token.meaningful) {
            return true;
        }
    }
    return false;
}

} // namespace Veltra
