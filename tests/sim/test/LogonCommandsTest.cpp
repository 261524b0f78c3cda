#include <gtest/gtest.h>

#include "tests/sim/LoggerSim.h"
#include "tests/sim/test/SimTestSupport.h"

namespace {

using simtest::DirectLink;

// The unload utility's log-on as the logger sees it: wake-up, the attention prompts,
// the password when one is set, the status queries and the test commands.
TEST(LogonCommands, UnloadUtilitysLogonDialogue) {
    auto scenario = sim::Scenario::forModel("VX422");
    scenario.password = QStringLiteral("gate7");
    sim::LoggerSim logger(scenario);
    DirectLink link(logger);

    link.write("Q\r\n");
    EXPECT_EQ(link.ask("\x7f\x7f", "<<", "<<"), QByteArray()) << "two prompts even while locked";
    // Locked: the status query gets no status record.
    link.received.clear();
    link.write("/H/m/z STATUS1\r\n");
    ASSERT_TRUE(link.waitFor("\r\n"));
    EXPECT_FALSE(link.received.contains("S,"));

    link.write("SIGNOFF\r\n");
    EXPECT_EQ(link.ask("gate7", "Accepted", "\r\n"), QByteArray());
    const auto status = link.ask("/H/m/z STATUS1", "S,", "\r\n");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->startsWith("veloMiner VX422,")) << status->toStdString();
    EXPECT_TRUE(link.ask("Q STATUS1", "S,", "\r\n"));
    const auto test0 = link.ask("/H TEST0", "T,", "\r");
    ASSERT_TRUE(test0);
    EXPECT_TRUE(test0->startsWith("veloMiner 422 ;"));
    EXPECT_TRUE(link.ask("TEST1", "T,", "\r"));
    EXPECT_TRUE(logger.unknownCommands().isEmpty());
}

}  // namespace
