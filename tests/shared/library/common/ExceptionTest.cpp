#include "shared/library/common/Exception.h"
#include "shared/library/common/ConfigException.h"
#include "shared/library/common/FileException.h"
#include "shared/library/common/IPCException.h"
#include "shared/library/common/JobException.h"
#include "shared/library/common/TimeException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace Veltra;

TEST(ExceptionTest, MessageOfEachClass) {
    struct Case {
        std::shared_ptr<Exception> exception;
        std::string expected;
    };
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
        EXPECT_EQ(c.expected, c.exception->describe());
        EXPECT_STREQ(c.expected.c_str(), c.exception->what());
    }
}

TEST(ExceptionTest, DescribeAddsDetailAndTrace) {
    FileException exception(FileException::FL_EXISTS_NOT, "a.txt", "src\\common\\FileOps.cpp", 57);
    EXPECT_EQ("File: File does not exist. (Code: 60.2)\r\n  >  (a.txt)\r\n  >  FileOps(57)",
              exception.describe());

    exception.addTrace("/x/y/FilePlain.cpp", 120);
    exception.addTrace("", 5);
    exception.addTrace("NoExtension", 7);
    EXPECT_EQ("File: File does not exist. (Code: 60.2)\r\n  >  (a.txt)\r\n"
              "  >  FileOps(57) - FilePlain(120) - NoExtension(7)",
              exception.describe());

    TimeException traceOnly(TimeException::TM_INPUT, "", "TimeSpan.cpp", 9);
    EXPECT_EQ("Time: Illegal input format. (Code: 4.10)\r\n  >  TimeSpan(9)", traceOnly.describe());
}

TEST(ExceptionTest, CopiesKeepCodeDetailAndTraceAndCatchAsBase) {
    try {
        try {
            throw JobException(JobException::JB_UNABLE_TO_START, "Error code 2", "Process.cpp", 10);
        } catch (JobException& inner) {
            inner.addTrace("Runner.cpp", 20);
            throw;
        }
    } catch (const Exception& caught) {
        const JobException copy(dynamic_cast<const JobException&>(caught));
        EXPECT_EQ(JobException::JB_UNABLE_TO_START, copy.getCode());
        EXPECT_EQ(61, copy.getModule());
        EXPECT_EQ("Error code 2", copy.getDetail());
        ASSERT_EQ(2u, copy.getTrace().size());
        EXPECT_EQ("Runner", copy.getTrace()[1].first);
        EXPECT_EQ(caught.describe(), copy.describe());
    }
}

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
