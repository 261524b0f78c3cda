/*
 * Checks two things about flash handling in the simulator. First, the three fault keys must parse
 * from scenario text. Second, once the bootstrap loader is entered, it must swallow every line
 * until the "J" reset, which returns the logger to its normal mode.
 */
#include <gtest/gtest.h>

#include "tests/sim/LoggerSim.h"
#include "tests/sim/test/SimTestSupport.h"

namespace {

using simtest::DirectLink;

TEST(FlashCommands, FaultKeysAreRead) {
    QString error;
    const auto s = sim::Scenario::parse(QStringLiteral("model = VX722\n"
                                                       "bootstrap_fails = on\n"
                                                       "flash_erase_fails = yes\n"
                                                       "reset_fails = 1\n"),
                                        &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_TRUE(s->bootstrapFails && s->flashEraseFails && s->resetFails);
    // "maybe" is not a switch value, so parse gives an empty result; on, yes and 1 above are all
    // accepted.
    EXPECT_FALSE(sim::Scenario::parse(QStringLiteral("reset_fails = maybe"), &error));
}

// The bootstrap loader takes every line until its reset: a normal command gets no answer
// there, and an S-record is kept only there.
TEST(FlashCommands, TheBootstrapLoaderTakesEveryLineUntilItsReset) {
    sim::LoggerSim logger(sim::Scenario::forModel("VX722"));
    DirectLink link(logger);
    // Outside bootstrap mode the S-record is an ordinary line, so the next check finds nothing
    // stored.
    link.write("S2140600000000000000000000000000000000000000E5\r\n");
    EXPECT_TRUE(logger.flash().srecords.isEmpty());
    EXPECT_TRUE(
        link.ask("\x1a"
                 "BOOTSTRAP",
                 "Bootstrap mode", "\r\n"));
    EXPECT_TRUE(link.ask("EF 60000,1", "Erasing FLASH memory", "Erase successful\r\n"));
    link.write("TEST0\r\nS2140600000000000000000000000000000000000000E5\r\n");
    EXPECT_TRUE(link.ask("J", "Velominer", "Done.\r\n"));
    // The TEST0 written during bootstrap mode drew no "T," answer, while the same command after
    // the reset does.
    EXPECT_FALSE(link.received.contains("T,"));
    EXPECT_EQ(logger.flash().srecords.size(), 1);
    EXPECT_FALSE(logger.flash().bootstrap);
    EXPECT_TRUE(link.ask("TEST0", "T,", "\r\n")) << "the logger is back in its normal mode";
}

}  // namespace
