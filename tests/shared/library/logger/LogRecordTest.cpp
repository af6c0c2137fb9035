/*
 * Checks that a LogRecord survives the trip to its separated text form and back, and that fromText
 * refuses texts of another origin or kind.
 */
#include "shared/library/logger/LogRecord.h"
#include "shared/library/common/ParamStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Veltra::LogRecord;
using Veltra::ParamStream;

TEST(LogRecordTest, TextFormRoundTrips) {
    LogRecord record;
    record.kind = LogRecord::KIND_LOG;
    record.programId = 22;
    record.moduleId = 26;
    record.time.setSeconds(1234567890);
    record.level = 3;
    record.number = 6;
    record.text = (ParamStream() << "key").getText();
    record.threadId = 4242;
    const std::string fs(1, LogRecord::FIELD_SEPARATOR);
    const std::string text = record.toText();
    // The text and the thread come before the number, and a separator also ends the last field.
    EXPECT_EQ("Veltra" + fs + "LOG" + fs + "22" + fs + "26" + fs + "1234567890" + fs + "3" + fs +
                  record.text + fs + "4242" + fs + "6" + fs,
              text);
    LogRecord parsed;
    ASSERT_TRUE(LogRecord::fromText(text, parsed));
    EXPECT_EQ(parsed.toText(), text);
    EXPECT_FALSE(LogRecord::isDebugText(text));

    record.kind = LogRecord::KIND_DEBUG;
    // A separator inside the text would shift the fields after it, so it comes back as a blank.
    record.text = "a" + fs + "b";
    const std::string debugText = record.toText();
    EXPECT_TRUE(LogRecord::isDebugText(debugText));
    ASSERT_TRUE(LogRecord::fromText(debugText, parsed));
    EXPECT_EQ("a b", parsed.text);
    // The record still has number 6, and parsed held 6 from the first pass; a debug text carries
    // no number, and fromText overwrites the old value.
    EXPECT_EQ(LogRecord::NO_NUMBER, parsed.number);
    EXPECT_EQ(4242ul, parsed.threadId);
}

TEST(LogRecordTest, RefusesForeignTexts) {
    const std::string fs(1, LogRecord::FIELD_SEPARATOR);
    for (const std::string& text :
         {std::string(), "Other" + fs + "LOG" + fs, "Veltra" + fs + "INFO" + fs + "1" + fs,
          std::string("Veltra")}) {
        LogRecord parsed;
        // The marker value shows that a refused text leaves the target untouched.
        parsed.programId = 9;
        EXPECT_FALSE(LogRecord::fromText(text, parsed)) << text;
        EXPECT_EQ(9, parsed.programId);
    }
}

} // namespace
