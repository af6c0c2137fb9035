#pragma once

#include "Probe.h"

#include "libraries/corelib/source/Exception.h"

#include <string>
#include <vector>

namespace Veltra {

// A tokenizer over its own copy of a text, stepping through it with a Probe.
// assertNext/assertPrev raise ParserUtil_AtEnd when there is no further token;
// next/prev swallow it and simply stay where they are, and advance tells which.
class IParser {
public:
    class ParserUtil_InvalidSearchString : public VeltraCorelib::Exception {
    public:
        explicit ParserUtil_InvalidSearchString(const std::string& message);
    };
    class ParserUtil_AtEnd : public VeltraCorelib::Exception {
    public:
        explicit ParserUtil_AtEnd(const std::string& message);
    };

    explicit IParser(const std::string& text);
    IParser(const IParser&) = delete;
    IParser& operator=(const IParser&) = delete;
    virtual ~IParser();

    // The current token.
    virtual std::string match() const;
    // The delimiter that ended the current token.
    virtual std::string rest() const;
    virtual IParser& next();
    // Steps onto the next token; false at the end, where the parser stays.
    bool advance();
    virtual IParser& assertNext() = 0;
    virtual IParser& prev();
    virtual IParser& assertPrev();

    const Probe& getProbe() const { return probe_; }

protected:
    // The shared forward step of the delimiter parsers: onto the node ahead when the
    // parser had stepped back, else a new token ended by the earliest of the strings
    // (the last token runs to the end of the text).
    IParser& scanNext(const std::vector<std::string>& strings, const char* atEndMessage);

    Probe probe_;
};

} // namespace Veltra
