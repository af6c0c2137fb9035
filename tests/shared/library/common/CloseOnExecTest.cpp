#include "shared/library/common/BasicFile.h"
#include "shared/library/common/FileBase.h"
#include "shared/library/common/FilePlain.h"
#include "shared/library/common/IPCClient.h"
#include "shared/library/common/JobException.h"
#include "shared/library/common/MailSlot.h"
#include "shared/library/common/Monopoly.h"
#include "shared/library/common/ProcessInstance.h"
#include "shared/library/common/ProcessRunner.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a started program finds open, as the test child lists it.
std::string descriptorsOfAChild() {
    unsigned code = 0;
    std::string list;
    const int result = Veltra::runAndCapture(VeltraTest::toolPath("testchild"), "--list-fds", &code,
                                             list, Veltra::TimeSpan(30));
    EXPECT_EQ(result, Veltra::RUN_OK);
    return list;
}

// Every descriptor the library holds open stays in this process: a child started
// meanwhile sees only what it saw before (its standard descriptors and whatever the
// test runner itself passed on).
TEST(CloseOnExecTest, AChildInheritsNoDescriptorOfTheLibrary) {
    VeltraTest::TempDir dir;
    VeltraTest::EnvGuard runDir("VELTRA_RUN_DIR", dir.file("run"));
    const std::string before = descriptorsOfAChild();
    ASSERT_EQ(before.rfind("0 1 2", 0), 0u) << before;

    Veltra::FilePlain writer(dir.write("data.txt", "old\n"));
    writer.open(Veltra::FileBase::ACCESS_WRITE);
    Veltra::BasicFile reader;
    ASSERT_TRUE(reader.open(dir.write("read.txt", "text\n"), Veltra::BasicFile::MODE_READ));
    Veltra::Monopoly named("Veltra_Inherit");
    ASSERT_TRUE(named.enforce());
    Veltra::MailSlot receiver(Veltra::IPC::RECEIVER, "Veltra_Inherit");
    Veltra::IPCClient sender("Veltra_Inherit");
    ASSERT_TRUE(sender.send("open"));
    // The read end of another child's output pipe.
    Veltra::ProcessInstance other(VeltraTest::toolPath("testchild").c_str(), "--hang", true, true);
    ASSERT_TRUE(other.captureOutput());
    other.execute();

    EXPECT_EQ(descriptorsOfAChild(), before);

    try {
        other.endProcess(true, 1, 0);
    } catch (const Veltra::JobException&) {
    }
    writer.abort();
}

} // namespace
