/*
 * Checks the scenario text parser: key = value lines with comments and blank lines skipped,
 * defaults that depend on the model, and errors that name the line where parsing stopped, plus
 * load() naming a file it cannot read.
 */
#include <gtest/gtest.h>

#include "tests/sim/Scenario.h"

namespace {

TEST(Scenario, ReadsEveryKeyAndSkipsCommentsAndBlankLines) {
    QString error;
    // The text mixes a lower-case model, spaces around a key and value, and a value holding both
    // '#' and '='; the expectations show the model upper-cased, the spaces dropped and only the
    // first '=' splitting key from value.
    const auto s = sim::Scenario::parse(QStringLiteral("# a VX722 with an EXU, series 2\n"
                                                       "\n"
                                                       "model = vx722\n"
                                                       "  ident=:526,5  \n"
                                                       "firmware = 1.07\n"
                                                       "serial = A1B2C3\n"
                                                       "echo = on\n"
                                                       "silent = no\n"
                                                       "password = p#ss = word\n"
                                                       "reply_delay_ms = 0\n"
                                                       "baud = 19200\n"
                                                       "log = /tmp/rx.log\n"),
                                        &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(s->model, "VX722");
    EXPECT_FALSE(s->jobBased());
    EXPECT_EQ(s->identCode(), ":526,5");
    EXPECT_EQ(s->firmwareVersion(), "1.07");
    EXPECT_EQ(s->serialNumber(), "A1B2C3");
    EXPECT_TRUE(s->echo);
    EXPECT_FALSE(s->silent);
    EXPECT_EQ(s->password, "p#ss = word");
    // Zero is accepted for the delay; only negative values are rejected, as the bad lines below
    // show.
    EXPECT_EQ(s->replyDelayMs, 0);
    EXPECT_EQ(s->baud, 19200);
    EXPECT_EQ(s->logPath, "/tmp/rx.log");
}

TEST(Scenario, DefaultsFollowTheModel) {
    struct Case {
        const char* model;
        bool jobBased;
        const char* ident;
        const char* firmware;
    };
    // Model, whether it is job based, its default ident code and its default firmware; the
    // job-based models have no ident code.
    const Case cases[] = {
        {"VX422", true, "", "2.01.0003"},    {"VX42", true, "", "3.10"},
        {"VX72", false, ":51,5", "1.23"},    {"VX73", false, ":57,7", "1.23"},
        {"VX937", false, ":5534,5", "1.23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const auto s = sim::Scenario::parse(QStringLiteral("model = %1").arg(QLatin1String(c.model)));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->jobBased(), c.jobBased);
        EXPECT_EQ(s->identCode(), QLatin1String(c.ident));
        EXPECT_EQ(s->firmwareVersion(), QLatin1String(c.firmware));
        // Without a serial key a six-character serial number is still supplied, and the baud rate
        // defaults to 9600.
        EXPECT_EQ(s->serialNumber().size(), 6);
        EXPECT_TRUE(s->password.isEmpty());
        EXPECT_EQ(s->baud, 9600);
    }
    // A text with no model key still parses, and the baud value "any" reads as 0.
    EXPECT_EQ(sim::Scenario::parse(QStringLiteral("baud = any"))->baud, 0);
}

TEST(Scenario, RejectsBadLinesNamingTheLine) {
    // Each entry is one bad value, unknown key, unknown model, malformed line or bad fault
    // setting; any of them makes the whole parse fail.
    const char* bad[] = {
        "model = VX999",
        "colour = red",
        "echo = maybe",
        "serial = 12345",
        "baud = fast",
        "no equals",
        "reply_delay_ms = -5",
        // faults of the line and the logger during a stream
        "fault_drop_mid_record = -1",
        "fault_endless = maybe",
        "fault_long_line = 12",
        "fault_garbage = 12 100 twice",
        "fault_late_from = U",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_FALSE(sim::Scenario::parse(QStringLiteral("# first\n") + QLatin1String(text), &error));
        EXPECT_TRUE(error.startsWith(QLatin1String("line 2:"))) << error.toStdString();
    }
    QString error;
    // A file that cannot be read fails too, with its path in the error.
    EXPECT_FALSE(sim::Scenario::load(QStringLiteral("/nonexistent/scenario.txt"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("/nonexistent/scenario.txt")));
}

// The keys of programs, the memory card and stored data.
TEST(Scenario, ReadsTheProgramAndCardKeys) {
    QString error;
    const auto s =
        sim::Scenario::parse(QStringLiteral("model = VX722\n"
                                            "stored_data = on\n"
                                            "card_data = yes\n"
                                            "card_present = 1\n"
                                            "program_error_line = 4\n"
                                            "program_error_delay_ms = 250\n"
                                            "program_error_text = Serial sensor control string error\n"),
                             &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_TRUE(s->storedData);
    EXPECT_TRUE(s->cardData);
    EXPECT_TRUE(s->cardPresent);
    EXPECT_EQ(s->programErrorLine, 4);
    EXPECT_EQ(s->programErrorDelayMs, 250);
    EXPECT_EQ(s->programErrorText, "Serial sensor control string error");
    // A negative program error line is rejected.
    EXPECT_FALSE(sim::Scenario::parse(QStringLiteral("program_error_line = -1")));
}

}  // namespace
