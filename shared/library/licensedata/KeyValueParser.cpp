/*
 * Reads key-value pairs with a small state machine that runs over the Probe nodes. assertNext()
 * first reuses a pair that was read before and otherwise lets doScan() drive scanPair() through
 * key, assignment and value. Each helper returns the state to enter next. A completed pair leaves
 * the probe on its key node with the value node directly after it, and match(), assertNext() and
 * assertPrev() all depend on that layout.
 */
#include "KeyValueParser.h"

namespace Veltra {

namespace {

const char* const kAtEnd = "@keyvalue-parser.assert-next.at-end{Already at the last match.}";

} // namespace

KeyValueParser::KeyValueParser(const std::string& text, const std::string& key, const char& assign,
                               const char& separator, char openQuote, char closeQuote)
    : KeywordParser(text, key), logger_("KVParser"), assign_(assign), separator_(separator),
      openQuote_(openQuote), closeQuote_(closeQuote) {
    logger_.setLevel(VeltraCorelib::Logger::Trace);
}

KeyValueParser::KeyValueParser(const std::string& text, const std::vector<std::string>& keys,
                               const char& assign, const char& separator, char openQuote,
                               char closeQuote)
    : KeywordParser(text, keys), logger_("KVParser"), assign_(assign), separator_(separator),
      openQuote_(openQuote), closeQuote_(closeQuote) {
    logger_.setLevel(VeltraCorelib::Logger::Trace);
}

std::string KeyValueParser::match() const {
    // The probe rests on the key node, so the value is read from the node ahead without moving.
    return probe_.peekNext().match();
}

IParser& KeyValueParser::assertNext() {
    if (probe_.isVoid()) {
        logger_.logException(Probe::Probe_ProbeIsVoid("@probe.next.probe-is-void{Cannot do "
                                                      "operation on this void Probe!}"),
                             VeltraCorelib::Logger::Critical);
        throw ParserUtil_AtEnd(kAtEnd);
    }
    // Over the value node onto the next key node when the pair was read before.
    const Probe value = probe_.peekNext();
    if (!value.isVoid()) {
        const Probe key = value.peekNext();
        if (!key.isVoid()) {
            probe_ = key;
            traceCurrentPair("KeyValueParser::assertNext: Next key-value pair \"%=%\"");
            return *this;
        }
        // No pair follows yet, so scanning has to continue behind the value; from the key node it
        // would run over the value again.
        probe_ = value;
    }
    if (doScan()) {
        return *this;
    }
    throw ParserUtil_AtEnd(kAtEnd);
}

IParser& KeyValueParser::assertPrev() {
    // A pair spans two nodes, so going back takes two steps. The saved probe is restored if either
    // of them fails, which keeps the parser from stopping halfway on a value node.
    const Probe before = probe_;
    try {
        probe_.prev();
        probe_.prev();
    } catch (const VeltraCorelib::Exception&) {
        probe_ = before;
        throw ParserUtil_AtEnd(kAtEnd);
    }
    traceCurrentPair("KeyValueParser::assertPrev: Prev key-value pair \"%=%\"");
    return *this;
}

bool KeyValueParser::doScan() {
    logger_.trace("KeyValueParser::doScan: Scanning for next key-value pair...");
    if (probe_.atEnd()) {
        return false;
    }
    // Errors raised while scanning count as "no further pair", which assertNext() then reports as
    // ParserUtil_AtEnd.
    try {
        if (probe_.getSize() > 0) {
            probe_.nextScan();
        }
        return scanPair();
    } catch (const VeltraCorelib::Exception&) {
        return false;
    }
}

// For "vendor=abc,host=x" with '=' and ',' the states run FindKey, AfterKey, AfterAssign,
// PlainValue, Done. The key node then ends in "vendor" and the value node holds "abc".
bool KeyValueParser::scanPair() {
    State state = State::FindKey;
    while (true) {
        switch (state) {
        case State::FindKey:
            state = findKey();
            break;
        case State::AfterKey:
            state = seekAssign();
            break;
        case State::AfterAssign:
            state = seekValue();
            break;
        case State::OpenQuote:
            // The new node starts behind the opening quote, so the quote does not become part of
            // the value.
            probe_.nextScan();
            state = State::QuotedValue;
            break;
        case State::PlainValue:
            state = saveValue(separator_);
            break;
        case State::QuotedValue:
            state = saveValue(closeQuote_);
            break;
        case State::Done:
            return true;
        case State::NoKey:
            return false;
        }
        if (probe_.atEnd()) {
            return false;
        }
    }
}

KeyValueParser::State KeyValueParser::findKey() {
    // When no key is left, the failed node is dropped, so rest() and match() still give the last
    // pair after the end was reported.
    if (probe_.scan(keywords_, false) == 0) {
        // Back onto the last complete pair, when there is one.
        probe_.rerase();
        if (probe_.hasPrev()) {
            probe_.prev();
        }
        return State::NoKey;
    }
    if (!startsName()) {
        return State::FindKey; // inside a longer name: retried further on
    }
    if (logger_.isEnabled(VeltraCorelib::Logger::Trace)) {
        VeltraCorelib::ParamStream parameters;
        parameters << probe_.rest();
        logger_.trace("KeyValueParser::findKey: Found key \"%\"", parameters);
    }
    probe_.nextScan();
    return State::AfterKey;
}

// A key is a whole name: the text before it ends in a separator, or there is none.
bool KeyValueParser::startsName() const {
    // The character just before the key decides. With the key "host", the text "ghost=1" is
    // refused because of the 'g', while a key at the very start yields 0 and is accepted. Blank
    // and TAB count as well as the separator, so "a=1, host=x" finds "host".
    const char before = probe_.lastOfMatch();
    return before == '\0' || before == separator_ || before == ' ' || before == '\t';
}

KeyValueParser::State KeyValueParser::seekAssign() {
    char c = '\0';
    if (!nextNonSeparator(c)) {
        return State::Done;
    }
    if (c == assign_) {
        return State::AfterAssign;
    }
    // The key was only the start of a longer word: back to the key node.
    probe_.rerase();
    return State::FindKey;
}

KeyValueParser::State KeyValueParser::seekValue() {
    char c = '\0';
    if (!nextNonSeparator(c)) {
        return State::Done;
    }
    if (openQuote_ != '\0' && c == openQuote_) {
        return State::OpenQuote;
    }
    // The character just read already belongs to the value, so it is given back before the value
    // node starts; otherwise "abc" would be stored as "bc".
    probe_.rscan();
    probe_.nextScan();
    return State::PlainValue;
}

bool KeyValueParser::nextNonSeparator(char& c) {
    while (true) {
        probe_.scan();
        if (endOfString()) {
            return false;
        }
        c = probe_.rest()[0];
        if (c != separator_) {
            return true;
        }
    }
}

KeyValueParser::State KeyValueParser::saveValue(char stop) {
    // The stop character is the separator for a plain value and the closing quote for a quoted
    // one, which lets a quoted value contain separators.
    probe_.scan(stop, true);
    // Drop the node between key and value, back onto the key node.
    probe_.prev();
    probe_.rerase();
    if (logger_.isEnabled(VeltraCorelib::Logger::Trace)) {
        VeltraCorelib::ParamStream parameters;
        parameters << match();
        logger_.trace("KeyValueParser::saveValue: Found value \"%\"", parameters);
    }
    return State::Done;
}

bool KeyValueParser::endOfString() {
    if (!probe_.rest().empty()) {
        return false;
    }
    logger_.trace("KeyValueParser::endOfString: Encountered end of string. Got no value.");
    // An empty value node at the end of the text; the node between key and value goes.
    probe_.rscan();
    probe_.nextScan();
    probe_.scan();
    probe_.prev();
    probe_.rerase();
    return true;
}

void KeyValueParser::traceCurrentPair(const char* text) {
    if (!logger_.isEnabled(VeltraCorelib::Logger::Trace)) {
        return;
    }
    VeltraCorelib::ParamStream parameters;
    parameters << rest() << match();
    logger_.trace(text, parameters);
}

} // namespace Veltra
