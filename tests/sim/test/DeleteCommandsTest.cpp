/*
 * Drives the program-clear and card-clear commands through a simulated logger built from three
 * fixtures. The fixtures are: one where both clears succeed, one with both clear faults switched
 * on, and a job-based model that answers neither command.
 */
#include <gtest/gtest.h>

#include "tests/sim/LoggerSim.h"
#include "tests/sim/test/SimTestSupport.h"

namespace {

using simtest::Ask;
using simtest::DirectLink;

TEST(DeleteCommands, ProgramsAndCardProgramsAreClearedOrRefusedOnALineOfTheirOwn) {
    struct Case {
        const char* fixture;
        QByteArray programs;  // the answer to "CALARMS CSCANS"
        QByteArray card;      // the answer to "CPROG"
    };
    const Case cases[] = {
        {"model = VX722\n", "CALARMS CSCANS done\r\n", "CPROG done\r\n"},
        {"model = VX722\nprogram_clear_fails = on\ncard_clear_fails = on\n",
         "Programs not cleared - memory locked\r\n", "Card error - programs kept\r\n"},
        // The job-based series knows neither command.
        {"model = VX422\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        QString error;
        const auto scenario = sim::Scenario::parse(QLatin1String(c.fixture), &error);
        ASSERT_TRUE(scenario) << error.toStdString();
        sim::LoggerSim logger(*scenario);
        DirectLink link(logger);
        EXPECT_EQ(Ask(logger, link, "CALARMS CSCANS"), c.programs);
        // "/E" sits between the two commands and must draw no answer for any of the three models.
        EXPECT_EQ(Ask(logger, link, "/E"), "");
        EXPECT_EQ(Ask(logger, link, "CPROG"), c.card);
    }
}

}  // namespace
