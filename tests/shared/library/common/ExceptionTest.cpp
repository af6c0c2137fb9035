/*
 * Checks the texts that the exception classes build from a module number, a code, an optional
 * detail and a trace of source positions. getMessage gives the class's label, the text of the code
 * and both numbers, and describe appends the detail and the trace when there are some. The code
 * texts come from tables that the static codeName and codeText functions look up, and the tests
 * compare them row by row. Another test follows an exception through a rethrow and a copy to see
 * that nothing it carries is lost.
 */
#include "shared/library/common/Exception.h"
#include "shared/library/common/ConfigException.h"
#include "shared/library/common/FileException.h"
#include "shared/library/common/IPCException.h"
#include "shared/library/common/JobException.h"
#include "shared/library/common/TimeException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Veltra;

TEST(ExceptionTest, MessageOfEachClass) {
    struct Case {
        // Held through a pointer to the base class, because storing the exceptions by value would
        // slice off their derived types.
        std::shared_ptr<Exception> exception;
        std::string expected;
    };
    // The number in parentheses is module and code, so 60.2 is code 2 of module 60. IPC and Time
    // share module 4, which leaves the label in front to tell 4.5 of one from 4.1 of the other. A
    // code without a row still appears with its number: 27 falls in a gap of the file table, and
    // -1 is printed as 4.-1.
    const Case cases[] = {
        {std::make_shared<Exception>(3), "Exception: Unknown error (Code: 63.3)"},
        {std::make_shared<ConfigException>(ConfigException::CF_CONF),
         "Configuration: Error in conf file. (Code: 1.1)"},
        {std::make_shared<FileException>(FileException::FL_EXISTS_NOT),
         "File: File does not exist. (Code: 60.2)"},
        {std::make_shared<FileException>(FileException::FL_ACCESS_COMB),
         "File: Illegal combination of access flaggs. (Code: 60.8)"},
        {std::make_shared<FileException>(27), "File: Unknown error (Code: 60.27)"},
        {std::make_shared<FileException>(FileException::FL_ERROR),
         "File: An error occured. (No changes made.) (Code: 60.28)"},
        {std::make_shared<JobException>(JobException::JB_NEVER_STARTED),
         "Job: The job was never started. execute() missing or failed (Code: 61.1)"},
        {std::make_shared<JobException>(9), "Job: Unknown error (Code: 61.9)"},
        {std::make_shared<IPCException>(IPCException::IC_CANNOT_SEND),
         "IPC: Unable to send message. (Code: 4.5)"},
        {std::make_shared<TimeException>(TimeException::TM_DAYS),
         "Time: Days out of range: (0 - 24,855). (Code: 4.1)"},
        {std::make_shared<TimeException>(TimeException::TM_ANCIENT),
         "Time: Illegal date/time. Cannot have date before 01.01.1970 0:00:00! (Code: 4.9)"},
        {std::make_shared<TimeException>(-1), "Time: Unknown error (Code: 4.-1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, c.exception->getMessage());
        // With neither detail nor trace there is nothing to append, so the three texts must agree.
        EXPECT_EQ(c.expected, c.exception->describe());
        EXPECT_STREQ(c.expected.c_str(), c.exception->what());
    }
}

TEST(ExceptionTest, DescribeAddsDetailAndTrace) {
    // The trace entry keeps the bare file name without directory and extension, so
    // src\\common\\FileOps.cpp at 57 becomes FileOps(57). Backslashes have to count as separators
    // on every platform, just like the slashes in the next path. Detail and trace each start a
    // line of their own after a carriage return and line feed.
    FileException exception(FileException::FL_EXISTS_NOT, "a.txt", "src\\common\\FileOps.cpp", 57);
    EXPECT_EQ("File: File does not exist. (Code: 60.2)\r\n  >  (a.txt)\r\n  >  FileOps(57)",
              exception.describe());

    exception.addTrace("/x/y/FilePlain.cpp", 120);
    // An entry without a file name is left out: no 5 shows up in the expected trace.
    exception.addTrace("", 5);
    // A name without a dot is kept whole.
    exception.addTrace("NoExtension", 7);
    EXPECT_EQ("File: File does not exist. (Code: 60.2)\r\n  >  (a.txt)\r\n"
              "  >  FileOps(57) - FilePlain(120) - NoExtension(7)",
              exception.describe());

    // An empty detail must not leave a line with empty parentheses; the trace then follows the
    // message directly.
    TimeException traceOnly(TimeException::TM_INPUT, "", "TimeSpan.cpp", 9);
    EXPECT_EQ("Time: Illegal input format. (Code: 4.10)\r\n  >  TimeSpan(9)", traceOnly.describe());
}

TEST(ExceptionTest, CopiesKeepCodeDetailAndTraceAndCatchAsBase) {
    try {
        try {
            throw JobException(JobException::JB_UNABLE_TO_START, "Error code 2", "Process.cpp", 10);
        } catch (JobException& inner) {
            // The catch by reference and the bare throw go together: the added position lands in
            // the exception in flight, and the same object travels on with its full type. With a
            // copy caught here, the outer handler would see just the first position.
            inner.addTrace("Runner.cpp", 20);
            throw;
        }
    } catch (const Exception& caught) {
        // The cast to a reference throws std::bad_cast if the object is no longer a JobException,
        // so it also proves that the type survived the catch as the base class.
        const JobException copy(dynamic_cast<const JobException&>(caught));
        EXPECT_EQ(JobException::JB_UNABLE_TO_START, copy.getCode());
        EXPECT_EQ(61, copy.getModule());
        EXPECT_EQ("Error code 2", copy.getDetail());
        // This has to stop the test on failure, because the next check reads the second entry.
        ASSERT_EQ(2u, copy.getTrace().size());
        EXPECT_EQ("Runner", copy.getTrace()[1].first);
        EXPECT_EQ(caught.describe(), copy.describe());
    }
}

// Every row of every code table, texts exactly as the system writes them (typos
// included), and the first code past each table without a row.
TEST(ExceptionTest, EveryRowOfEveryCodeTable) {
    struct Row {
        int code;
        const char* name;
        const char* text;
    };
    // The lookup functions are static, so plain function pointers are enough to let one loop serve
    // five unrelated tables.
    struct Table {
        const char* (*name)(int);
        const char* (*text)(int);
        std::vector<Row> rows;
        // A code for which both lookups must return null.
        int missing;
    };
    // The missing code is one past the last row, except for files, where it is 27, the gap between
    // FL_ACCESS at 26 and FL_ERROR at 28. Giving a table a new code at that place means changing
    // its missing value as well, for instance from 9 to 10 for jobs.
    const Table tables[] = {
        {ConfigException::codeName,
         ConfigException::codeText,
         {{0, "CF_MEM", "Out of memory."},
          {1, "CF_CONF", "Error in conf file."},
          {2, "CF_CANNOT_UNCOMPRESS", "Unable to decompress buffer."}},
         3},
        {FileException::codeName,
         FileException::codeText,
         {{0, "FL_NONE", "No exception!"},
          {1, "FL_MEM", "Insufficient memory available."},
          {2, "FL_EXISTS_NOT", "File does not exist."},
          {3, "FL_EXISTS", "File already exists."},
          {4, "FL_IS_OPEN", "File is open."},
          {5, "FL_CANNOT_OPEN", "File cannot be opened."},
          {6, "FL_IS_CLOSED", "File is closed."},
          {7, "FL_CANNOT_CLOSE", "Unable to close file."},
          {8, "FL_ACCESS_COMB", "Illegal combination of access flaggs."},
          {9, "FL_CANNOT_READ", "File is not opened for reading."},
          {10, "FL_READ", "Unable to read."},
          {11, "FL_CANNOT_WRITE", "File is not opened for writing."},
          {12, "FL_WRITE", "Unable to write."},
          {13, "FL_FLUSH", "Unable to flush buffer."},
          {14, "FL_EOF", "End of file."},
          {15, "FL_POSITION", "Illegal position."},
          {16, "FL_CANNOT_UNLOCK", "Unable to unlock file."},
          {17, "FL_CANNOT_LOCK", "Unable to lock file."},
          {18, "FL_IS_LOCKED", "Someone else has locked the file."},
          {19, "FL_CANNOT_COPY", "Unable to copy file."},
          {20, "FL_RENAME", "Failed to rename."},
          {21, "FL_REMOVE", "Failed to remove."},
          {22, "FL_CREATE_DIR", "Failed to create directory."},
          {23, "FL_GET_DIR", "Failed to get current directory."},
          {24, "FL_NO_DIR", "Not a directory."},
          {25, "FL_SPACE", "Unable to obtain free disk space."},
          {26, "FL_ACCESS", "Unable to access file."},
          {28, "FL_ERROR", "An error occured. (No changes made.)"}},
         27},
        {JobException::codeName,
         JobException::codeText,
         {{0, "JB_NONE", "No exception!"},
          {1, "JB_NEVER_STARTED", "The job was never started. execute() missing or failed"},
          {2, "JB_UNABLE_TO_START",
           "Unable to start the job. Consult OS error code for more details."},
          {3, "JB_UNABLE_TO_TERMINATE",
           "Unable to terminate the job. Consult OS error code for more details."},
          {4, "JB_STILL_RUNNING",
           "The job is still running. This is not compatible with this method."},
          {5, "JB_UNKNOWN_ERROR",
           "An unknown error occured. Consult OS error code and contact developer."},
          {6, "JB_MEM", "Out of memory."},
          {7, "JB_PROCESS", "Unable to access external process."},
          {8, "JB_THREAD", "Unable to access thread in external process."}},
         9},
        {IPCException::codeName,
         IPCException::codeText,
         {{0, "IC_NONE", "No exception!"},
          {1, "IC_NO_MESSAGE_FILE", "Cannot find message file for IPC."},
          {2, "IC_CANNOT_CREATE_COMM", "Unable to create communication channel."},
          {3, "IC_NOT_SENDER", "Receiver cannot send."},
          {4, "IC_NOT_RECEIVER", "Sender cannot receive."},
          {5, "IC_CANNOT_SEND", "Unable to send message."},
          {6, "IC_CANNOT_RECEIVE", "Unable to receive messages."},
          {7, "IC_MEM", "Out of memory."}},
         8},
        {TimeException::codeName,
         TimeException::codeText,
         {{0, "TM_NONE", "No exception!"},
          {1, "TM_DAYS", "Days out of range: (0 - 24,855)."},
          {2, "TM_HOURS", "Hours out of range: (0-23)."},
          {3, "TM_MINUTES", "Minutes out of range: (0-59)."},
          {4, "TM_SECONDS", "Seconds out of range: (0-59)."},
          {5, "TM_YEAR", "Year out of range: (1970 - 2037)."},
          {6, "TM_MONTH", "Month out of range: (1 - 12)."},
          {7, "TM_DAY", "Day out of range: (1 - days of the month in question)."},
          {8, "TM_DATETIME", "Illegal date and/or time."},
          {9, "TM_ANCIENT", "Illegal date/time. Cannot have date before 01.01.1970 0:00:00!"},
          {10, "TM_INPUT", "Illegal input format."}},
         11},
    };
    for (const Table& table : tables) {
        for (const Row& row : table.rows) {
            // Compares characters, not addresses, since equal literals in two source files need
            // not share storage. The row's name is printed on failure because the loop gives no
            // other hint of the code concerned.
            EXPECT_STREQ(row.name, table.name(row.code)) << row.name;
            EXPECT_STREQ(row.text, table.text(row.code)) << row.name;
        }
        // Null marks an unknown code. FileException with code 27, which ends up as "Unknown error"
        // in the message test, is one of those looked up here.
        EXPECT_EQ(nullptr, table.name(table.missing)) << table.missing;
        EXPECT_EQ(nullptr, table.text(table.missing)) << table.missing;
        // A negative code must be refused as well, not used to reach in front of the table.
        EXPECT_EQ(nullptr, table.text(-1));
    }
}

// Uses bare numbers instead of the constants, so renumbering a code shows up here. For
// configuration, job, IPC and time the code asked for by name is the last row, where an upper
// limit that is one too low would fail.
TEST(ExceptionTest, CodeNames) {
    EXPECT_STREQ("FL_EXISTS_NOT", FileException::codeName(2));
    EXPECT_EQ(nullptr, FileException::codeName(27));
    EXPECT_STREQ("CF_CANNOT_UNCOMPRESS", ConfigException::codeName(2));
    EXPECT_STREQ("JB_THREAD", JobException::codeName(8));
    EXPECT_STREQ("IC_MEM", IPCException::codeName(7));
    EXPECT_STREQ("TM_INPUT", TimeException::codeName(10));
    EXPECT_STREQ("Unable to decompress buffer.", ConfigException::codeText(2));
}

} // namespace
