#pragma once

#include "KeywordParser.h"

#include "libraries/corelib/source/Logger.h"

#include <string>
#include <vector>

namespace Veltra {

// Pairs of a known key, an assignment character and a value, the value optionally
// quoted (a quote character of 0 means no quoting). A key is a whole name: one that
// is only part of a longer word ("DUP_GROUP" in "SUITE_DUP_GROUP", "SIGN" in
// "SIGN2") is passed over and the search goes on further.
//
// Each pair takes two ring nodes: a key node whose delimiter is the key (its match
// is the text skipped before the key) and a value node whose match is the value.
// Between pairs the probe rests on the key node: rest() is the key, match() the
// value.
class KeyValueParser : public KeywordParser {
public:
    KeyValueParser(const std::string& text, const std::string& key, const char& assign,
                   const char& separator, char openQuote, char closeQuote);
    KeyValueParser(const std::string& text, const std::vector<std::string>& keys,
                   const char& assign, const char& separator, char openQuote, char closeQuote);

    // The value of the current pair; "" before the first pair.
    std::string match() const override;
    IParser& assertNext() override;
    IParser& assertPrev() override;

private:
    enum class State {
        Done,
        NoKey,
        FindKey,
        PlainValue,
        AfterKey,
        AfterAssign,
        OpenQuote,
        QuotedValue
    };

    bool doScan();
    bool scanPair();
    State findKey();
    bool startsName() const;
    State seekAssign();
    State seekValue();
    // One-character steps over separators; false when the text ended first (the pair
    // is then complete with an empty value), else c is the character reached.
    bool nextNonSeparator(char& c);
    State saveValue(char stop);
    bool endOfString();
    void traceCurrentPair(const char* text);

    VeltraCorelib::Logger logger_;
    char assign_;
    char separator_;
    char openQuote_;
    char closeQuote_;
};

} // namespace Veltra
