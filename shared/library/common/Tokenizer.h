#pragma once

#include "shared/library/common/Token.h"

#include <cstddef>
#include <string>

namespace Veltra {

// Walks a configuration text token by token and counts its lines.
class Tokenizer {
public:
    explicit Tokenizer(const std::string& text);
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // The next token of any kind; false at the end of the text, and at a quoted
    // string or comment that is never closed (the rest of the text is not read).
    bool next(Token& token);
    // The next meaningful token, passing over blanks, comments and line feeds.
    bool nextMeaningful(Token& token);
    // The line (from 1) on which the last token ended.
    int getLine() const { return lineFeeds_ + 1; }
    // The line on which an unclosed quoted string or comment began; 0 when none.
    int getUnclosedLine() const { return unclosedLine_; }

private:
    const std::string& text_;
    std::size_t position_ = 0;
    int lineFeeds_ = 0;
    int unclosedLine_ = 0;
};

} // namespace Veltra
