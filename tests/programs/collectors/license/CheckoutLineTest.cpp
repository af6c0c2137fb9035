/*
 * Feeds lines of license status text to a CheckoutLine and compares the fields it leaves behind.
 * One object parses line after line, so a value kept from an earlier line would show in a later
 * case. The second argument of parse decides whether a user:token word among the names is split
 * off as a token, which also changes how the display is put together. Refused lines are told apart
 * by the value that parse returns.
 */
#include "programs/collectors/license/CheckoutLine.h"

#include <gtest/gtest.h>

#include <string>

using Veltra::CheckoutLine;

namespace {

// The order of the fields is the order of the braces in the table. A value left out at the end of
// a row silently becomes zero or false.
struct Expected {
    const char* user;
    const char* host;
    const char* display;
    const char* version;
    const char* server;
    // 0 when the text gives no usable port: a word in its place, no '/' at all, or a number as
    // large as 99999.
    int port;
    // The number after the server, 101 in "(srv/27000 101)".
    int handle;
    CheckoutLine::State state;
    int count;
    // False for the queued lines, which carry no start time.
    bool hasStart;
};

// The display of a plain checkout is the words from the host on, each ':' made '_'.
TEST(CheckoutLine, RealCheckoutFormsAreRead) {
    struct Case {
        const char* name;
        // A display such as a)b<c)=d$e-\f holds closing parentheses ahead of the one that ends the
        // version, so the first ')' of a line proves nothing.
        const char* line;
        // Linger and PID notes change no field: "16 licenses  (linger: 885098 / 1340160)" still
        // counts 16. Other text in the place of the count, such as "borrowed", leaves the count at
        // 1 and makes the state unknown.
        Expected expected;
    };
    // The names before the version are normally read from the left: user, host, then the display.
    // If the last two are equal but for case, they are the host printed twice, and all words
    // before them form the user, joined by single blanks. So "Jane Roe WS-01 WS-01" gives the user
    // "Jane Roe" and the host "WS-01", while "u h d e" keeps the user "u" and the host "h".
    const Case cases[] = {
        {"plain",
         "u h h:0 (v1.000) (srv/27000 101), start Mon 3/16 8:13",
         {"u", "h", "h h_0", "1.000", "srv", 27000, 101, CheckoutLine::STATE_USED, 1, true}},
        {"count",
         "u h h:0 (v1.0) (srv/27000 101), start Mon 3/16 8:13, 2 licenses",
         {"u", "h", "h h_0", "1.0", "srv", 27000, 101, CheckoutLine::STATE_USED, 2, true}},
        {"linger",
         "u h d (v1.00) (srv/28000 1401), start Wed 5/23 5:59  (linger: 885098 / 1340160)",
         {"u", "h", "h d", "1.00", "srv", 28000, 1401, CheckoutLine::STATE_USED, 1, true}},
        {"count and linger",
         "u h d (v1.00) (srv/28000 1401), start Wed 5/23 5:59, 16 licenses  (linger: 885098 / "
         "1340160)",
         {"u", "h", "h d", "1.00", "srv", 28000, 1401, CheckoutLine::STATE_USED, 16, true}},
        {"single linger",
         "u h d (v2) (srv/1 2), start Wed 5/23 5:59 (linger: 300)",
         {"u", "h", "h d", "2", "srv", 1, 2, CheckoutLine::STATE_USED, 1, true}},
        {"pid",
         "u h display (v50) (lic2.example/27004 402), start Mon 2/10 0:12, PID: 31337",
         {"u", "h", "h display", "50", "lic2.example", 27004, 402, CheckoutLine::STATE_USED, 1,
          true}},
        {"count and pid",
         "u h d (v50) (s/27004 401), start Mon 2/10 0:10, 3 licenses, PID: 77 ",
         {"u", "h", "h d", "50", "s", 27004, 401, CheckoutLine::STATE_USED, 3, true}},
        {"extra blanks",
         "u   h\t d   (v1.0)   (srv/27000 101),   start  Mon  3/16  8:13,  2 licenses",
         {"u", "h", "h d", "1.0", "srv", 27000, 101, CheckoutLine::STATE_USED, 2, true}},
        {"extra word before the version",
         "u h disp 2017.06 (v2017.06) (srv/27002 15480) queued for 4 licenses",
         {"u", "h", "h disp 2017.06", "2017.06", "srv", 27002, 15480, CheckoutLine::STATE_QUEUED, 4,
          false}},
        {"queued with linger and pid",
         "u h d (v1) (srv/27002 5) queued for 2 licenses (linger: 300), PID: 77",
         {"u", "h", "h d", "1", "srv", 27002, 5, CheckoutLine::STATE_QUEUED, 2, false}},
        {"queued without a count",
         "u h d (v1) (srv/27002 5) queued",
         {"u", "h", "h d", "1", "srv", 27002, 5, CheckoutLine::STATE_QUEUED, 1, false}},
        {"display holding ')' and '$'",
         "admin ws9 a)b<c)=d$e-\\f (v61.4) (srv/27002 3201), start Mon 6/11 11:01",
         {"admin", "ws9", "ws9 a)b<c)=d$e-\\f", "61.4", "srv", 27002, 3201,
          CheckoutLine::STATE_USED, 1, true}},
        {"display holding quotes",
         "jo ws8 \"q,r$`s`0'\"t (v61.4) (srv/27002 4611), start Wed 7/7 15:17",
         {"jo", "ws8", "ws8 \"q,r$`s`0'\"t", "61.4", "srv", 27002, 4611, CheckoutLine::STATE_USED,
          1, true}},
        {"no display",
         "kim ws19 (v61.3) (srv/27002 6707), start Tue 2/26 22:21, 13 licenses",
         {"kim", "ws19", "", "61.3", "srv", 27002, 6707, CheckoutLine::STATE_USED, 13, true}},
        {"port as a word",
         "m h /dev/pts/0 (v5.6) (vm.example/port 1090), start Tue 4/22 11:07",
         {"m", "h", "h /dev/pts/0", "5.6", "vm.example", 0, 1090, CheckoutLine::STATE_USED, 1,
          true}},
        {"server without '/'",
         "u h d (v1) (srv 77), start Tue 4/22 11:07",
         {"u", "h", "h d", "1", "srv", 0, 77, CheckoutLine::STATE_USED, 1, true}},
        {"host holding ':'",
         "u h:1 d:2 (v1) (srv/1 2), start Tue 4/22 11:07",
         {"u", "h:1", "h_1 d_2", "1", "srv", 1, 2, CheckoutLine::STATE_USED, 1, true}},
        {"host printed twice after a user name with a blank",
         "Jane Roe WS-01 WS-01 (v1.0) (srv/27000 101), start Mon 3/16 8:13",
         {"Jane Roe", "WS-01", "WS-01 WS-01", "1.0", "srv", 27000, 101, CheckoutLine::STATE_USED, 1,
          true}},
        {"host printed twice in two cases, user of three words",
         "Mary  Ann\tLee ws-02 WS-02 (v1) (srv/1 2), start Tue 4/22 11:07",
         {"Mary Ann Lee", "ws-02", "ws-02 WS-02", "1", "srv", 1, 2, CheckoutLine::STATE_USED, 1,
          true}},
        {"three names with the host twice",
         "u WS WS (v1) (srv/1 2), start Tue 4/22 11:07",
         {"u", "WS", "WS WS", "1", "srv", 1, 2, CheckoutLine::STATE_USED, 1, true}},
        {"four names, the last two different",
         "u h d e (v1) (srv/1 2), start Tue 4/22 11:07",
         {"u", "h", "h d e", "1", "srv", 1, 2, CheckoutLine::STATE_USED, 1, true}},
        {"one name",
         "solo (v1) (srv/1 2), start Tue 4/22 11:07",
         {"_invalid_", "_invalid_", "_invalid_", "1", "srv", 1, 2, CheckoutLine::STATE_USED, 1,
          true}},
        {"unknown count text",
         "u h d (v1) (srv/1 2), start Tue 4/22 11:07, borrowed",
         {"u", "h", "h d", "1", "srv", 1, 2, CheckoutLine::STATE_UNKNOWN, 1, true}},
        {"huge numbers",
         "u h d (v1) (srv/99999 99999999999), start Tue 4/22 11:07, 99999999999 licenses",
         {"u", "h", "h d", "1", "srv", 0, 0x7FFFFFFF, CheckoutLine::STATE_USED, 0x7FFFFFFF, true}},
    };
    CheckoutLine line;
    for (const Case& c : cases) {
        ASSERT_EQ(line.parse(c.line, false), CheckoutLine::PARSED) << c.name;
        const Expected& e = c.expected;
        // A line with a single name still counts as parsed: user, host and display become
        // _invalid_, and the fields after them are read as usual.
        EXPECT_EQ(line.user, e.user) << c.name;
        EXPECT_EQ(line.host, e.host) << c.name;
        // Without a word after the host the display is empty, not the host alone: "kim ws19" gives
        // an empty text, "u h d" gives "h d".
        EXPECT_EQ(line.display(), e.display) << c.name;
        EXPECT_EQ(line.version, e.version) << c.name;
        EXPECT_EQ(line.serverHost, e.server) << c.name;
        EXPECT_EQ(line.serverPort, e.port) << c.name;
        // A number too large for an int is held at the largest one: 99999999999 becomes
        // 0x7FFFFFFF, here and in count. A port too large becomes 0 instead.
        EXPECT_EQ(line.handle, e.handle) << c.name;
        EXPECT_EQ(line.state, e.state) << c.name;
        // A line that states no count stands for 1, whether used or queued; "queued for 4
        // licenses" gives 4.
        EXPECT_EQ(line.count, e.count) << c.name;
        EXPECT_EQ(line.hasStart, e.hasStart) << c.name;
        EXPECT_TRUE(line.token.empty()) << c.name;
    }
}

TEST(CheckoutLine, StartTimeFields) {
    CheckoutLine line;
    ASSERT_EQ(line.parse("u h d (v1) (s/1 2), start Fri 10/20 8:05, 1 license", false),
              CheckoutLine::PARSED);
    // The month comes first, so 10/20 is the 20th of October. The text carries no year.
    EXPECT_EQ(line.month, 10);
    EXPECT_EQ(line.day, 20);
    EXPECT_EQ(line.hour, 8);
    EXPECT_EQ(line.minute, 5);
}

TEST(CheckoutLine, LinesThatAreNoCheckouts) {
    CheckoutLine line;
    // What counts is a closed pair of parentheses with a server and a handle. The reservation has
    // a server but no handle, the third line lacks the closing parenthesis and the last one the
    // opening one.
    for (const char* text :
         {"floating license", "1 RESERVATION for GROUP CAD (alpha/27000)",
          "u h d (v1) (srv/27000 10", "u h d v1 srv/27000 1), start Mon 3/16 8:13"}) {
        EXPECT_EQ(line.parse(text, false), CheckoutLine::NO_SERVER_DETAILS) << text;
    }
    // The server details are complete here, so the fault lies behind them: another word than
    // start, no time, no start at all, a date without '/', no minute, no day.
    for (const char* text :
         {"u h d (v1) (s/1 2), begin Mon 3/16 8:13", "u h d (v1) (s/1 2), start Mon 3/16",
          "u h d (v1) (s/1 2), 2 licenses", "u h d (v1) (s/1 2), start Mon 316 8:13",
          "u h d (v1) (s/1 2), start Mon 3/16 8:", "u h d (v1) (s/1 2), start Mon 3/ 8:13"}) {
        EXPECT_EQ(line.parse(text, false), CheckoutLine::BAD_START_TIME) << text;
    }
    EXPECT_TRUE(CheckoutLine::hasServerDetails("x (s/1 2) queued for 1 license"));
    // A feature heading has parentheses too, but no server and handle inside them.
    EXPECT_FALSE(CheckoutLine::hasServerDetails("Users of f:  (Total of 1 license issued)"));
}

TEST(CheckoutLine, TokenBasedNamesGiveTheToken) {
    CheckoutLine line;
    // The word bob:CADPRO repeats the user before its colon, which marks the rest as the token.
    // The word then leaves the names, and the display is "ws1:0", without the host in front and
    // with its ':' kept.
    ASSERT_EQ(
        line.parse("bob ws1 ws1:0 bob:CADPRO (v3.0) (s/27000 9), start Mon 3/16 8:13, 5 licenses",
                   true),
        CheckoutLine::PARSED);
    EXPECT_EQ(line.token, "CADPRO");
    EXPECT_EQ(line.display(), "ws1:0");
    EXPECT_EQ(line.count, 5);

    // The same object again: the token of the line before must not survive. The display keeps the
    // form of token-based names even though no token is found.
    ASSERT_EQ(line.parse("bob ws1 ws1:0 (v3.0) (s/27000 9), start Mon 3/16 8:13", true),
              CheckoutLine::PARSED);
    EXPECT_TRUE(line.token.empty());
    EXPECT_EQ(line.display(), "ws1:0");

    // With false the word is an ordinary part of the display, so the host goes in front and ':'
    // becomes '_'.
    ASSERT_EQ(line.parse("bob ws1 bob:CADPRO (v3.0) (s/27000 9), start Mon 3/16 8:13", false),
              CheckoutLine::PARSED);
    EXPECT_TRUE(line.token.empty());
    EXPECT_EQ(line.display(), "ws1 bob_CADPRO");
}

} // namespace
