#include "programs/collectors/license/LogText.h"
#include "shared/library/common/CommandOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Veltra::CommandOutput;
using Veltra::LogText;

namespace {

// A kept output stands where it was entered, in the part entered, and outlives the
// holder that entered it.
TEST(LogText, KeptOutputsStandWhereTheyWereEntered) {
    LogText log;
    log.append("head: ");
    {
        auto output = std::make_shared<CommandOutput>();
        output->assign("status text  \n\n");
        log.append(output, output->text().substr(0, 11));
    }
    log.append(" | next: ");
    auto second = std::make_shared<CommandOutput>();
    second->assign("second");
    log.append(second, second->text());
    EXPECT_EQ(log.str(), "head: status text | next: second");
    log.append(" end");
    EXPECT_EQ(log.str(), "head: status text | next: second end");
}

TEST(LogText, WithoutKeptOutputsItIsThePlainText) {
    LogText log;
    EXPECT_EQ(log.str(), "");
    log.append("a");
    log.append("b");
    EXPECT_EQ(log.str(), "ab");
}

} // namespace
