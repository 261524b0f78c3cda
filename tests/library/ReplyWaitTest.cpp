#include <gtest/gtest.h>

#include <QTimer>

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
        const QString reply = WaitForReply(c.s, c.ns, c.e, c.ne, 200, c.keep);
        EXPECT_EQ(modReply::LastResult, c.pass ? links::Result::Pass : links::Result::Fail);
        EXPECT_EQ(reply, c.reply);
        // A failed wait leaves the reply of an earlier success.
        EXPECT_EQ(modReply::LastResponse, c.pass ? c.reply : QStringLiteral("earlier"));
    }
}

TEST_F(ReplyWait, ZeroTimeoutFailsBeforeLookingOrPumping) {
    bool pumped = false;
    QTimer::singleShot(0, [&] { pumped = true; });
    linktest::SetBuffer(QStringLiteral("OK\r"));
    EXPECT_EQ(WaitForReply(QStringLiteral("OK"), 1, QStringLiteral("\r"), 1, 0, false), QString());
    EXPECT_EQ(modReply::LastResult, links::Result::Fail);
    EXPECT_FALSE(pumped);
    linktest::PumpUntil([&] { return pumped; });
}

TEST_F(ReplyWait, TextArrivingDuringTheWaitIsSeen) {
    QTimer::singleShot(20,
                       [] { frmTaskbar::instance().txtCharacterWindow.append(QStringLiteral("T,VX422 ")); });
    QTimer::singleShot(40,
                       [] { frmTaskbar::instance().txtCharacterWindow.append(QStringLiteral("2.01\r\n")); });
    EXPECT_EQ(WaitForReply(QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 100000, false),
              QStringLiteral("VX422 2.01"));
}

TEST_F(ReplyWait, CancelEndsAWaitWithNothingUnread) {
    modMaintenanceState::CancelRequested = true;
    linktest::SetBuffer(QStringLiteral("nothing here"));
    platform::Stopwatch watch;
    WaitForReply(QStringLiteral("OK"), 1, QStringLiteral("\r"), 1, 1e6, false);
    EXPECT_EQ(modReply::LastResult, links::Result::Fail);
    EXPECT_LT(watch.elapsedMs(), 5000);
}

TEST_F(ReplyWait, SendTestOnAClosedLinkSendsNothingAndFails) {
    modReply::LastReply = QStringLiteral("old");
    modReply::DefaultReplyTimeout = 100;
    modReply::SendTest(QStringLiteral("TEST0"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 0);
    EXPECT_EQ(modReply::LastResult, links::Result::Fail);
    EXPECT_EQ(modReply::LastReply, QString());
}

TEST_F(ReplyWait, DelayKeepsEventsFlowingEvenForZero) {
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    modReply::Delay(0);
    EXPECT_EQ(fired, 1);
    QTimer::singleShot(0, [&] { ++fired; });
    platform::Stopwatch watch;
    modReply::Delay(1000);  // scaled by the test time scale
    EXPECT_EQ(fired, 2);
    EXPECT_GE(watch.elapsedMs(), platform::ScaledPauseMs(1000) - 0.5);
}
