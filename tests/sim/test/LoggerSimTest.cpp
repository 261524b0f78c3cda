/*
 * Tests the in-process LoggerSim through a DirectLink. It checks how incoming bytes are cut into
 * command lines, and that answers come only from the event loop. It also covers echo, silent mode,
 * the DEL attention prompt, password locking, unknown commands, matching the line's baud rate, and
 * the receive log. Several tests wait for hasPendingOutput to clear before comparing, because
 * queued answers are delivered later.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/sim/LoggerSim.h"
#include "tests/sim/test/SimTestSupport.h"

namespace {

using simtest::DirectLink;
using simtest::WaitUntil;

// A single 0x7f byte; each one received draws one "<<", whether alone on a line or doubled.
const QByteArray kDel(1, '\x7f');

TEST(LoggerSim, CutsLinesAtCarriageReturnAndAnswersOnlyFromTheEventLoop) {
    sim::LoggerSim logger(sim::Scenario::forModel("VX422"));
    DirectLink link(logger);

    // A line in pieces, an LF inside it and blank lines around it: one command.
    for (const char* piece : {"\r\n\r", "TE", "S\nT", "0", "\r", "\n\r\n"})
        link.write(piece);
    EXPECT_TRUE(link.received.isEmpty()) << "answered inside feed()";
    EXPECT_EQ(logger.commandsReceived(), QList<QByteArray>{"TEST0"});
    ASSERT_TRUE(link.waitFor("\r\n"));
    EXPECT_TRUE(link.received.startsWith("T,veloMiner 422 ;")) << link.received.toStdString();
    // Only one answer arrives, so the blank lines drew none.
    EXPECT_EQ(link.received.count("T,"), 1);
}

TEST(LoggerSim, EchoSendsBackEveryByteAheadOfTheAnswer) {
    for (const bool echo : {false, true}) {
        SCOPED_TRACE(echo);
        auto scenario = sim::Scenario::forModel("VX47");
        scenario.echo = echo;
        sim::LoggerSim logger(scenario);
        DirectLink link(logger);
        link.write("TEST0\r\n");
        ASSERT_TRUE(link.waitFor("T,veloMiner 47 ;"));
        // Waiting for the queue to drain makes sure the whole echo and answer are in received
        // before comparing.
        ASSERT_TRUE(WaitUntil([&] { return !logger.hasPendingOutput(); }));
        if (echo) {
            // The echo of the command comes before the answer, and only once.
            EXPECT_TRUE(link.received.startsWith("TEST0\r")) << link.received.toStdString();
            EXPECT_TRUE(link.received.endsWith("\n"));
            EXPECT_EQ(link.received.count("TEST0"), 1);
        } else {
            EXPECT_TRUE(link.received.startsWith("T,"));
            EXPECT_FALSE(link.received.contains("TEST0"));
        }
    }
}

TEST(LoggerSim, SilentLoggerAnswersNothingButLogsWhatArrives) {
    auto scenario = sim::Scenario::forModel("VX722");
    scenario.silent = true;
    scenario.echo = true;
    sim::LoggerSim logger(scenario);
    DirectLink link(logger);
    // Besides the test command, the input holds a DEL line and a mode line; the silent logger must
    // answer none of them yet keep every byte.
    const QByteArray sent = "TEST0\r\n" + kDel + "\r\nQ /H/r\r\n";
    link.write(sent);
    // Answers are queued while feed() runs; nothing queued means nothing will come.
    EXPECT_FALSE(logger.hasPendingOutput());
    EXPECT_EQ(logger.received(), sent);
}

TEST(LoggerSim, AttentionCharacterDrawsOnePromptEach) {
    // One DEL per line (the identification's lock probe and the port search) and two
    // on one line (the unload utility's prompt check).
    struct Case {
        QByteArray sent;
        QByteArray answer;
    };
    const Case cases[] = {
        {kDel + "\r\n", "<<"},
        {kDel + "\r\n" + kDel + "\r\n", "<<<<"},
        {kDel + kDel + "\r\n", "<<<<"},
    };
    for (const Case& c : cases) {
        sim::LoggerSim logger(sim::Scenario::forModel("VX42"));
        DirectLink link(logger);
        link.write(c.sent);
        ASSERT_TRUE(WaitUntil([&] { return !logger.hasPendingOutput(); }));
        EXPECT_EQ(link.received, c.answer);
        EXPECT_TRUE(logger.commandsReceived().isEmpty());
    }
}

TEST(LoggerSim, PasswordLocksUntilTheRightLineArrives) {
    for (const char* model : {"VX422", "VX727"}) {
        SCOPED_TRACE(model);
        auto scenario = sim::Scenario::forModel(QLatin1String(model));
        scenario.password = QStringLiteral("s3cret");
        sim::LoggerSim logger(scenario);
        DirectLink link(logger);
        ASSERT_TRUE(logger.locked());

        // The wake-up and mode lines pass without an answer; only the prompt comes.
        link.write("Q /H/r\r\n\r\nQ /H/r/M/U/N\r\n\r\nEND\r\n" + kDel + "\r\n");
        ASSERT_TRUE(WaitUntil([&] { return !logger.hasPendingOutput(); }));
        EXPECT_EQ(link.received, "<<");

        // Locked: the test command and a wrong password are refused alike.
        for (const QByteArray& line : {QByteArray("TEST0"), QByteArray("S3CRET"), QByteArray("s3cret ")}) {
            SCOPED_TRACE(line.toStdString());
            EXPECT_TRUE(link.ask(line, "Password Incorrect", "\r\n"));
            EXPECT_FALSE(link.received.contains("T,"));
            EXPECT_TRUE(logger.locked());
        }

        // The password line gets "Accepted" with nothing before its CRLF, so ask yields empty
        // bytes.
        EXPECT_EQ(link.ask("s3cret", "Accepted", "\r\n"), QByteArray());
        EXPECT_FALSE(logger.locked());
        EXPECT_TRUE(link.ask("TEST0", "T,", "\r"));

        // Signing off locks it again.
        link.write("SIGNOFF\r\n");
        EXPECT_TRUE(link.ask("TEST0", "Password Incorrect", "\r\n"));
        EXPECT_TRUE(logger.locked());
    }
}

TEST(LoggerSim, UnknownCommandsAreKeptAndNotAnswered) {
    sim::LoggerSim logger(sim::Scenario::forModel("VX422"));
    DirectLink link(logger);
    // An unknown word with an argument and an unknown switch line are each kept whole and draw
    // nothing; only the DEL line draws the prompt.
    link.write("FROBNICATE 3\r\n/x/y\r\n" + kDel + "\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !logger.hasPendingOutput(); }));
    EXPECT_EQ(link.received, "<<");
    EXPECT_EQ(logger.unknownCommands(), (QList<QByteArray>{"FROBNICATE 3", "/x/y"}));
}

TEST(LoggerSim, HearsOnlyAtItsOwnRateWhenTheLineTellsIt) {
    auto scenario = sim::Scenario::forModel("VX422");
    scenario.baud = 9600;
    sim::LoggerSim logger(scenario);
    DirectLink link(logger);
    const QByteArray probe = kDel + "\r\n";

    // 19200 differs from the scenario's 9600, so the probe is logged but not answered; both 9600
    // and 0 then get the prompt.
    logger.setLineBaud(19200);
    link.write(probe);
    EXPECT_FALSE(logger.hasPendingOutput());
    EXPECT_EQ(logger.received(), probe);
    for (const int rate : {9600, 0}) {
        logger.setLineBaud(rate);
        link.received.clear();
        link.write(probe);
        EXPECT_TRUE(link.waitFor("<<")) << rate;
    }
}

TEST(LoggerSim, LogFileHoldsEveryByteReceived) {
    QTemporaryDir dir;
    auto scenario = sim::Scenario::forModel("VX722");
    scenario.logPath = dir.filePath(QStringLiteral("rx.log"));
    scenario.baud = 9600;
    // A stale file is written first so the final check shows the logger starts the log afresh
    // instead of appending to it.
    QFile::remove(scenario.logPath);
    {
        QFile stale(scenario.logPath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("left from an earlier run");
    }
    sim::LoggerSim logger(scenario);
    // The bytes include 0xff and are fed directly in two parts; the 1200 baud change between them
    // leaves the tail unheard, yet both the log and received() hold every byte.
    QByteArray sent = "Q /H/r\r\n\r\n" + kDel + "\r\nTE";
    sent += char(0xff);
    sent += "ST0\r\n";
    logger.feed(sent.left(5));
    logger.setLineBaud(1200);  // heard or not, it is logged
    logger.feed(sent.mid(5));
    QFile log(scenario.logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), sent);
    EXPECT_EQ(logger.received(), sent);
}

}  // namespace
