/*
 * Steps through a text token by token, keeping the whole position in one Probe. The asserting
 * steps report the end with ParserUtil_AtEnd, and next(), prev() and advance() are built on them
 * by catching just that exception. Derived parsers supply assertNext(), for which scanNext()
 * offers a ready forward step.
 */
#include "IParser.h"

namespace Veltra {

IParser::ParserUtil_InvalidSearchString::ParserUtil_InvalidSearchString(const std::string& message)
    : Exception(message) {
    setTypeName("ParserUtil_InvalidSearchString");
}

IParser::ParserUtil_AtEnd::ParserUtil_AtEnd(const std::string& message) : Exception(message) {
    setTypeName("ParserUtil_AtEnd");
}

IParser::IParser(const std::string& text) : probe_(Probe::create(text)) {}

IParser::~IParser() = default;

std::string IParser::match() const {
    return probe_.match();
}

std::string IParser::rest() const {
    return probe_.rest();
}

IParser& IParser::next() {
    advance();
    return *this;
}

bool IParser::advance() {
    try {
        assertNext();
    } catch (const ParserUtil_AtEnd&) {
        return false; // at the end the parser simply stays where it is
    }
    return true;
}

IParser& IParser::prev() {
    try {
        assertPrev();
    } catch (const ParserUtil_AtEnd&) {
        // At the start the parser simply stays where it is.
    }
    return *this;
}

IParser& IParser::assertPrev() {
    try {
        // Both Probe errors become ParserUtil_AtEnd, the one type that prev() swallows.
        probe_.prev();
    } catch (const Probe::Probe_ProbeIsVoid&) {
        throw ParserUtil_AtEnd("@iparser.assert-next.at-end{Already at the last match.}");
    } catch (const Probe::Probe_NoMoreProbe&) {
        throw ParserUtil_AtEnd("@iparser.assert-next.at-end{Already at the last match.}");
    }
    return *this;
}

IParser& IParser::scanNext(const std::vector<std::string>& strings, const char* atEndMessage) {
    if (probe_.isVoid()) {
        throw ParserUtil_AtEnd(atEndMessage);
    }
    if (!probe_.peekNext().isVoid()) {
        probe_.next(); // back onto a token found before
        return *this;
    }
    if (probe_.atEnd()) {
        throw ParserUtil_AtEnd(atEndMessage);
    }
    // A node that already holds a token is left for a new one; the first call fills the initial
    // node instead.
    if (probe_.getSize() > 0) {
        probe_.nextScan();
    }
    // With no delimiter left, the remainder becomes the last token: "a,b" split at "," gives "a",
    // then "b".
    if (probe_.scan(strings, true) == 0) {
        probe_.scan(std::string::npos);
    }
    return *this;
}

} // namespace Veltra
