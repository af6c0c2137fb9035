#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Veltra {

// One checkout line of a FlexNet status text, for example
//   user host display (v1.0) (server/27000 101), start Mon 3/16 8:13, 2 licenses
//   user host display (v1.0) (server/27000 101) queued for 1 license
// Suffixes real servers print ("(linger: N)", "(linger: N / M)", ", PID: N"),
// displays holding ')', '"' or '$', and user names with blanks before a host
// printed twice ("Jane Roe WS-01 WS-01 (v1.0) ...") are read as well. The views
// point into the line last parsed, which must outlive them, or into this object.
class CheckoutLine {
public:
    enum State { STATE_USED, STATE_QUEUED, STATE_UNKNOWN };
    enum Result { PARSED, NO_SERVER_DETAILS, BAD_START_TIME };

    // Placeholder for user, host and display of a line with fewer than two names.
    static const char* const INVALID_NAME;

    CheckoutLine() = default;
    // The user name may point into the object itself: a copy would point into
    // the original.
    CheckoutLine(const CheckoutLine&) = delete;
    CheckoutLine& operator=(const CheckoutLine&) = delete;

    // True when the line has the "(server/port handle), " or ") queued" part that
    // every checkout has.
    static bool hasServerDetails(std::string_view line);

    // Reads a trimmed line. tokenBased: a word "user:token" among the display words
    // names the feature the checkout belongs to.
    Result parse(std::string_view line, bool tokenBased);
    // The display of the checkout (UserUsage::joinDisplay).
    std::string display() const;

    std::string_view user;
    std::string_view host;
    // The display words after the host, each ':' made '_' unless token based.
    std::string displayWords;
    // A plain checkout's display starts with the host.
    bool displayFromHost = false;
    // The feature of a token-based checkout; empty otherwise.
    std::string_view token;
    // As printed after the 'v', trailing zeros not yet trimmed.
    std::string_view version;
    std::string_view serverHost;
    std::uint16_t serverPort = 0;
    std::int32_t handle = 0;
    bool hasStart = false;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    State state = STATE_USED;
    std::int32_t count = 1;

private:
    void reset();
    static std::size_t findServerEnd(std::string_view line);
    void readServerPart(std::string_view inner);
    void readNames(std::string_view names, bool tokenBased);
    static bool isSameHost(std::string_view first, std::string_view second);
    void readUserBeforeHost(std::string_view names, std::string_view printedHost,
                            std::string_view again);
    std::string_view findToken(std::string_view words) const;
    bool readStart(std::string_view text);
    void readCount(std::string_view text);

    // A user name of several words, joined by one blank; user points into it.
    std::string joinedUser_;
};

} // namespace Veltra
