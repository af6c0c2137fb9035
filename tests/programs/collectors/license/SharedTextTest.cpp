/*
 * Checks that copies of SharedText share one string and that it compares, converts and prints as
 * plain text. Sharing is tested through the addresses str() returns, content through values. The
 * tests have no state in common.
 */
#include "programs/collectors/license/SharedText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

using Veltra::SharedText;

namespace {

TEST(SharedText, CopiesShareOneTextThatOutlivesTheOriginal) {
    SharedText copy;
    {
        SharedText original("lic1.corp");
        copy = original;
        EXPECT_EQ(&copy.str(), &original.str());
    }
    EXPECT_EQ(copy, "lic1.corp");

    SharedText moved(std::move(copy));
    EXPECT_EQ(moved, "lic1.corp");
    copy = moved;
    // Self-assignment must not lose the text, though the object is source and target at once.
    copy = copy;
    EXPECT_EQ(copy, moved.str());
}

TEST(SharedText, AssignKeepsAnEqualTextAndReplacesAnother) {
    SharedText held("2023.1");
    const SharedText taken = held;
    // An equal text keeps the shared string, so held still has the address taken has.
    held.assign("2023.1");
    EXPECT_EQ(&held.str(), &taken.str());

    held.assign("2024");
    EXPECT_EQ(held, "2024");
    EXPECT_EQ(taken, "2023.1");

    held.assign("");
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(SharedText().empty());
    EXPECT_EQ(SharedText(), "");
}

TEST(SharedText, ComparesAndPrintsAsItsText) {
    const SharedText text("acmed");
    EXPECT_TRUE(text == std::string("acmed"));
    EXPECT_TRUE("acmed" == text);
    EXPECT_TRUE(text != "acme");
    EXPECT_FALSE("acmed" != text);
    const std::string& plain = text;
    EXPECT_EQ(plain, "acmed");
    std::ostringstream out;
    out << text;
    EXPECT_EQ(out.str(), "acmed");
}

} // namespace
