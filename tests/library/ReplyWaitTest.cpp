/*
 * Tests the reply wait and the link helpers around it: how WaitForReply finds start and end
 * markers in the character window and cuts the reply, a zero timeout, text that arrives during the
 * wait, cancel, SendTest on a closed link, the event pumping in Delay, and WaitUntilSent on a
 * pseudo-terminal serial line. Each test starts and ends with ResetProgram, so globals such as
 * LastResponse, LastResult and CancelRequested begin at their start values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>

#include "library/frmTaskbar.h"
#include "library/modRS232.h"
#include "platform/Clock.h"
#include "tests/common/TestEnv.h"

#include "library/modCommand.h"
#include "library/modMaintenanceState.h"
#include "library/modReply.h"
#include "tests/library/LinkTestSupport.h"

using modReply::WaitForReply;

class ReplyWait : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetProgram(); }
    void TearDown() override { linktest::ResetProgram(); }
};

TEST_F(ReplyWait, MarkersCountsAndReplyText) {
    // Each case fills the character window with buffer, then waits for ns hits of s and ne hits of
    // e. The cases show that end hits are counted from just after a start hit and that each
    // further start hit rescans, so "a,b,c\r" passes with "c". Markers may overlap, so "<<<" holds
    // two "<<" hits while "<<" does not. Counts of 0 act as 1, and with keep false the markers are
    // cut off.
    struct Case {
        const char* name;
        QString buffer, s;
        int ns;
        QString e;
        int ne;
        bool keep;
        bool pass;
        QString reply;
    } cases[] = {
        {"end hits counted from just after the start hit", QStringLiteral("13SV\r\n12345\r\n"),
         QStringLiteral("13SV"), 1, QStringLiteral("\r"), 2, false, true, QStringLiteral("\r\n12345")},
        {"every start hit rescans and adds to the same end count", QStringLiteral("a,b,c\r"),
         QStringLiteral(","), 1, QStringLiteral("\r"), 2, false, true, QStringLiteral("c")},
        {"overlapping markers: three in a row pass", QStringLiteral("xy<<<"), QStringLiteral("<<"), 1,
         QStringLiteral("<<"), 1, true, true, QStringLiteral("<<<")},
        {"overlapping markers: two are not enough", QStringLiteral("xy<<"), QStringLiteral("<<"), 1,
         QStringLiteral("<<"), 1, true, false, QString()},
        {"single-character markers need two hits", QStringLiteral("a<b<"), QStringLiteral("<"), 1,
         QStringLiteral("<"), 1, false, true, QStringLiteral("b")},
        {"end right after the start gives an empty reply", QStringLiteral("OK\r"), QStringLiteral("OK"), 1,
         QStringLiteral("\r"), 1, false, true, QString()},
        {"empty start marker matches at the first character", QStringLiteral("ab\r"), QString(), 1,
         QStringLiteral("\r"), 1, false, true, QStringLiteral("ab")},
        {"counts of 0 act as 1", QStringLiteral("T,VX\r"), QStringLiteral("T,"), 0, QStringLiteral("\r"), 0,
         false, true, QStringLiteral("VX")},
        {"markers kept", QStringLiteral("xxT,VX422\rzz"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1,
         true, true, QStringLiteral("T,VX422\r")},
        {"start count 2", QStringLiteral("OK\rOK\r5\r"), QStringLiteral("OK"), 2, QStringLiteral("\r"), 2,
         false, true, QStringLiteral("\r5")},
        {"letter case counts", QStringLiteral("ok\r"), QStringLiteral("OK"), 1, QStringLiteral("\r"), 1,
         false, false, QString()},
        {"no end marker", QStringLiteral("T,VX422"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, false,
         false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        modReply::LastResponse = QStringLiteral("earlier");
        linktest::SetBuffer(c.buffer);
        // The buffer is already complete before the wait, so the short timeout only decides how
        // long the failing cases take.
        const QString reply = WaitForReply(c.s, c.ns, c.e, c.ne, 200, c.keep);
        EXPECT_EQ(modReply::LastResult, c.pass ? links::Result::Pass : links::Result::Fail);
        EXPECT_EQ(reply, c.reply);
        // A failed wait leaves the reply of an earlier success.
        EXPECT_EQ(modReply::LastResponse, c.pass ? c.reply : QStringLiteral("earlier"));
    }
}

TEST_F(ReplyWait, ZeroTimeoutFailsBeforeLookingOrPumping) {
    bool pumped = false;
    // This zero-delay timer shows whether any events were pumped; a zero timeout must return
    // before it fires, even though the buffer holds a match.
    QTimer::singleShot(0, [&] { pumped = true; });
    linktest::SetBuffer(QStringLiteral("OK\r"));
    EXPECT_EQ(WaitForReply(QStringLiteral("OK"), 1, QStringLiteral("\r"), 1, 0, false), QString());
    EXPECT_EQ(modReply::LastResult, links::Result::Fail);
    EXPECT_FALSE(pumped);
    // The pump drains the pending timer so it cannot fire inside a later test.
    linktest::PumpUntil([&] { return pumped; });
}

TEST_F(ReplyWait, TextArrivingDuringTheWaitIsSeen) {
    // The reply arrives in two timed pieces, so the wait must keep pumping events to see the
    // second one; the reply is cut before the CR.
    QTimer::singleShot(20,
                       [] { frmTaskbar::instance().txtCharacterWindow.append(QStringLiteral("T,VX422 ")); });
    QTimer::singleShot(40,
                       [] { frmTaskbar::instance().txtCharacterWindow.append(QStringLiteral("2.01\r\n")); });
    EXPECT_EQ(WaitForReply(QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 100000, false),
              QStringLiteral("VX422 2.01"));
}

TEST_F(ReplyWait, CancelEndsAWaitWithNothingUnread) {
    // With cancel already requested, even a very long wait must end well inside 5000 ms.
    modMaintenanceState::CancelRequested = true;
    linktest::SetBuffer(QStringLiteral("nothing here"));
    platform::Stopwatch watch;
    WaitForReply(QStringLiteral("OK"), 1, QStringLiteral("\r"), 1, 1e6, false);
    EXPECT_EQ(modReply::LastResult, links::Result::Fail);
    EXPECT_LT(watch.elapsedMs(), 5000);
}

TEST_F(ReplyWait, SendTestOnAClosedLinkSendsNothingAndFails) {
    modReply::LastReply = QStringLiteral("old");
    // A short default timeout keeps the failing send quick; the earlier "old" reply must be
    // cleared to empty.
    modReply::DefaultReplyTimeout = 100;
    modReply::SendTest(QStringLiteral("TEST0"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 0);
    EXPECT_EQ(modReply::LastResult, links::Result::Fail);
    EXPECT_EQ(modReply::LastReply, QString());
}

TEST_F(ReplyWait, DelayKeepsEventsFlowingEvenForZero) {
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    // Even a zero delay pumps pending events once, so the first timer fires.
    modReply::Delay(0);
    EXPECT_EQ(fired, 1);
    QTimer::singleShot(0, [&] { ++fired; });
    platform::Stopwatch watch;
    modReply::Delay(1000);  // scaled by the test time scale
    EXPECT_EQ(fired, 2);
    // The 0.5 ms slack allows for timer rounding against the scaled pause.
    EXPECT_GE(watch.elapsedMs(), platform::ScaledPauseMs(1000) - 0.5);
}

// Lines queued on a serial line whose far end reads nothing yet: the wait for them to be
// sent returns only once the far end has taken every byte.
TEST_F(ReplyWait, WaitUntilSentWaitsForASlowLineToTakeEverything) {
    testenv::TempHome home;
    // A pseudo-terminal mapped to COM 6 in the temporary home. Its master end acts as the far end
    // and reads nothing until the reader starts.
    const testenv::ComPortPty pty(home, 6);
    ASSERT_TRUE(pty.ok());
    const int master = pty.master();
    modRS232::SetComPortSettings(QStringLiteral("9600"), QStringLiteral("N"), QStringLiteral("8"),
                                 QStringLiteral("1"), QStringLiteral("NOFC"));
    modRS232::OpenComPort(6);
    ASSERT_TRUE(frmTaskbar::instance().MSComm1.PortOpen());

    const QString line(200, QLatin1Char('S'));
    qsizetype written = 0;
    for (int i = 0; i < 400; ++i) {
        modCommand::SendCommand(line);
        // Each line is counted as its 200 characters plus a two-character line ending: 400 lines
        // make 80,800 bytes.
        written += line.size() + 2;
    }
    platform::PumpEvents(0);
    EXPECT_GT(frmTaskbar::instance().MSComm1.OutBufferCount(), 0) << "the far end has read nothing";

    // The far end starts reading a little later, in pieces.
    qsizetype read = 0;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, &reader, [&] {
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) read += n;
    });
    // The reader starts 100 ms later and ticks every 1 ms. The master is made non-blocking next,
    // so an empty read returns at once instead of stalling the event loop.
    QTimer::singleShot(100, &reader, [&reader] { reader.start(1); });
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    // An empty string means the wait ended because everything was taken, not because it gave up.
    EXPECT_EQ(modReply::WaitUntilSent(), QString());
    EXPECT_EQ(frmTaskbar::instance().MSComm1.OutBufferCount(), 0);
    // What the system still held when the wait ended is in the far end's queue now.
    EXPECT_TRUE(testenv::PumpUntil([&] { return read >= written; }));
    reader.stop();
    modRS232::CloseComPort();
}
