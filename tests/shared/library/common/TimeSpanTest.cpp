/*
 * Checks TimeSpan, which holds a signed number of seconds within the 32-bit range. Texts go
 * through parse, which is lenient about order and stray characters, while set checks each part
 * against its range. Both report failure by throwing TimeException, and the tests compare its
 * code.
 */
#include "shared/library/common/TimeSpan.h"
#include "shared/library/common/TimeException.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using Veltra::TimeException;
using Veltra::TimeSpan;

TEST(TimeSpanTest, ParseTable) {
    struct Case {
        const char* text;
        int seconds;
    };
    // The first row adds up as 86400 + 2 * 3600 + 3 * 60 + 4 = 93784. A minus sign belongs after
    // the P, and a missing part counts as 0.
    const Case cases[] = {
        {"P1D2H3M4S", 93784},
        {"P-1D", -86400},
        {"P30M", 1800},
        {"P", 0},
        {"", 0},
        {"P2D3H", 2 * 86400 + 3 * 3600},
        {"P4S3M", 184},             // any order
        {"P1M2M", 60},              // only the first occurrence counts
        {"PT5M", 300},              // stray characters are skipped
        {"PXD", 0},                 // a letter without digits is 0
        {"P99H", 99 * 3600},        // the text path checks no ranges
        {"P24855D", 24855 * 86400}, // the largest whole number of days
        {"P-24855D", -24855 * 86400},
        {"P0D0H0M2147483647S", INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.seconds, TimeSpan(TimeSpan::parse(c.text)).getSeconds()) << c.text;
    }
}

TEST(TimeSpanTest, MalformedAndOversizedTextsThrow) {
    struct Case {
        const char* text;
        int code;
    };
    // The P must be the first character and upper case. Any span too large gives TM_DAYS,
    // whichever letter caused it: 596524 hours are 2147486400 seconds, just above the limit of
    // 2147483647.
    const Case cases[] = {
        {"1D", TimeException::TM_INPUT},
        {"p1D", TimeException::TM_INPUT},
        {" P1D", TimeException::TM_INPUT},
        // Spans beyond the 32-bit range never wrap.
        {"P30000D", TimeException::TM_DAYS},
        {"P24856D", TimeException::TM_DAYS},
        {"P-30000D", TimeException::TM_DAYS},
        {"P99999999999999999999S", TimeException::TM_DAYS},
        {"P596524H", TimeException::TM_DAYS},
    };
    for (const Case& c : cases) {
        try {
            TimeSpan::parse(c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const TimeException& e) {
            EXPECT_EQ(c.code, e.getCode()) << c.text;
        }
    }
    // The table has already shown that this text throws; here only the detail message is compared.
    try {
        TimeSpan::parse("1D");
    } catch (const TimeException& e) {
        EXPECT_EQ("Expected 'P' in beginning of time span.", e.getDetail());
    }
}

TEST(TimeSpanTest, SetChecksEachPart) {
    struct Case {
        int days, hours, minutes, seconds;
        int code; // 0: accepted
    };
    // The limits apply part by part and then to the sum: 24855 days are 2147472000 seconds and
    // fit, but 23:59:59 more makes 2147558399, which does not.
    const Case cases[] = {
        {24856, 0, 0, 0, TimeException::TM_DAYS},
        {-24856, 0, 0, 0, TimeException::TM_DAYS},
        {-24855, 0, 0, 0, 0},
        {0, 24, 0, 0, TimeException::TM_HOURS},
        {0, -1, 0, 0, TimeException::TM_HOURS},
        {0, 0, 60, 0, TimeException::TM_MINUTES},
        {0, 0, 0, 60, TimeException::TM_SECONDS},
        {0, 23, 59, 59, 0},
        // Within the day limit but past 32 bits once hours are added.
        {24855, 23, 59, 59, TimeException::TM_DAYS},
    };
    for (const Case& c : cases) {
        // Starts from 7 so that a rejected set can be seen to leave the old value in place.
        TimeSpan span(7);
        try {
            span.set(c.days, c.hours, c.minutes, c.seconds);
            EXPECT_EQ(0, c.code) << c.days << "d " << c.hours << "h";
            // 24LL makes the expected value a 64-bit sum, so the check itself cannot overflow.
            EXPECT_EQ(((c.days * 24LL + c.hours) * 60 + c.minutes) * 60 + c.seconds,
                      span.getSeconds());
        } catch (const TimeException& e) {
            EXPECT_EQ(c.code, e.getCode()) << c.days << "d " << c.hours << "h";
            EXPECT_EQ(7, span.getSeconds());
            EXPECT_EQ("", e.getDetail());
        }
    }
}

TEST(TimeSpanTest, ConstructorsAndComparisons) {
    EXPECT_EQ(0, TimeSpan().getSeconds());
    EXPECT_EQ(-5, TimeSpan(-5).getSeconds());
    EXPECT_EQ(90061, TimeSpan(1, 1, 1, 1).getSeconds());
    // The constructor accepts minutes that set would refuse, but an oversized total still throws.
    EXPECT_EQ(-3600, TimeSpan(0, 0, -60, 0).getSeconds());
    EXPECT_THROW(TimeSpan(30000, 0, 0, 0), TimeException);

    TimeSpan::Parts parts;
    parts.hours = 2;
    // The sign applies to the whole span, and parts not set count as 0.
    parts.negative = true;
    EXPECT_EQ(-7200, TimeSpan(parts).getSeconds());

    TimeSpan a(10);
    TimeSpan b(20);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(a <= TimeSpan(10));
    EXPECT_FALSE(b <= a);
    EXPECT_TRUE(a != b);
    a = b;
    EXPECT_FALSE(a != b);
}

} // namespace
