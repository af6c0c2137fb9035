#include "programs/collectors/license/StatusTextReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltra::StatusTextReader;

namespace {

// The reader tells, step by step, of a position at least a step behind it; the
// text before it may go (a rewind goes back a few lines only).
TEST(StatusTextReader, TellsOfTheTextItLeftAStepBehind) {
    std::string text;
    for (int line = 0; line < 100; ++line) {
        text += "line " + std::to_string(line % 10) + "\n";
    }
    StatusTextReader reader(text);
    std::vector<std::size_t> told;
    reader.setPassed(100, [&told, &reader](std::size_t position) {
        EXPECT_LE(position + 100, reader.position());
        told.push_back(position);
    });
    std::string_view line;
    int lines = 0;
    while (reader.next(line)) {
        ++lines;
    }
    EXPECT_EQ(lines, 100);
    // Lines of 7 bytes: told first when two steps in (at 203), then a step on each time.
    EXPECT_EQ(told, (std::vector<std::size_t>{103, 208, 313, 418, 523}));
}

TEST(StatusTextReader, WithoutAHandlerOrAStepNothingIsTold) {
    const std::string text(1000, '\n');
    for (std::size_t step : {std::size_t{0}, std::size_t{10}}) {
        StatusTextReader reader(text);
        int told = 0;
        if (step > 0) {
            reader.setPassed(step, StatusTextReader::Passed());
        } else {
            reader.setPassed(step, [&told](std::size_t) { ++told; });
        }
        std::string_view line;
        while (reader.next(line)) {
        }
        EXPECT_EQ(told, 0);
    }
}

} // namespace
