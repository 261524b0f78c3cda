#include <QDateTime>

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "tests/unload_support/UnloadTestSupport.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modReply.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace unloadtest;
namespace vms = modVeloMinerSettings;

// A logger that sends every byte straight back, so a command line comes back as the
// reply and the markers can be placed at will.
sim::Scenario EchoLogger() {
    auto s = sim::Scenario::forModel("VX422");
    s.echo = true;
    return s;
}

class ReplyWait : public UnloadTest {};

TEST_F(ReplyWait, MarkersAreCountedWithoutOverlap) {
    TcpLogger echo(EchoLogger());
    ASSERT_TRUE(ConnectTcp(echo));
    struct Case {
        const char* command;  // comes back followed by CR LF
        const char* pass;
        int passCount;
        const char* end;
        int endCount;
        bool passes;
        const char* reply;
    };
    const Case cases[] = {
        {"J,abc", "J,", 1, "\r\n", 1, true, "abc"},
        // No pass marker: the reply starts at the first character.
        {"ab<<x<<", "", 1, "<<", 2, true, "ab"},
        // Three "<" hold one "<<" only: the second is looked for after the first.
        {"<<<", "", 1, "<<", 2, false, ""},
        // An end marker between the two pass markers does not count.
        {"P,1#P,2#tail", "P,", 2, "#", 1, true, "2"},
        // The wait goes on to the second end marker; the reply stops at the first.
        {"S,abc#def#", "S,", 1, "#", 2, true, "abc"},
        {"S,abc#", "S,", 1, "#", 2, false, ""},
        // Letter case counts.
        {"s,abc#", "S,", 1, "#", 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        modReply::LastReply = QStringLiteral("stale");
        const bool passed = modReply::SendTest(QLatin1String(c.command), QLatin1String(c.pass), c.passCount,
                                               QLatin1String(c.end), c.endCount, 5);
        EXPECT_EQ(passed, c.passes);
        EXPECT_EQ(modReply::LastResult, c.passes ? links::Result::Pass : links::Result::Fail);
        EXPECT_EQ(modReply::LastReply, QLatin1String(c.reply));
    }
    EXPECT_TRUE(ends.empty());
}

TEST_F(ReplyWait, TimeOutZeroTakesTheLoggersConnectionTimeout) {
    TcpLogger echo(EchoLogger());
    ASSERT_TRUE(ConnectTcp(echo, 10));
    struct Case {
        int connectionTimeout;
        double timeout;  // 0: the logger's ConnectionTimeout
        double seconds;  // how long the unanswered wait lasts
    };
    // Any wrong choice of time-out is 20 s off, far more than the margin on the test's scale.
    const Case cases[] = {{10, 0, 10.055}, {30, 0, 30.055}, {10, 30, 30.055}};
    const double margin = 250;  // a loaded machine's lag
    ASSERT_GT(platform::ScaledTimeoutMs(20000), margin) << "the cases must be told apart";
    std::vector<double> elapsed;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connectionTimeout << " " << c.timeout);
        vms::ConnectionTimeout[1] = static_cast<qint16>(c.connectionTimeout);
        const platform::Stopwatch watch;
        EXPECT_FALSE(modReply::SendTest(QStringLiteral("nothing"), QStringLiteral("J,"), 1,
                                        QStringLiteral("#"), 1, c.timeout));
        elapsed.push_back(watch.elapsedMs());
        const double expected = platform::ScaledTimeoutMs(c.seconds * 1000);
        EXPECT_GE(elapsed.back(), expected - 1);
        EXPECT_LT(elapsed.back(), expected + margin);
    }
    // Three times the time-out: the wait is longer by the scaled difference.
    EXPECT_NEAR(elapsed[1] - elapsed[0], platform::ScaledTimeoutMs(30055) - platform::ScaledTimeoutMs(10055),
                margin);
}

TEST_F(ReplyWait, BrokenConditionsEndTheProgramWithAnAssertion) {
    modOptions::ShowMessages = true;
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 100;
    TcpLogger echo(EchoLogger());
    ASSERT_TRUE(ConnectTcp(echo));
    struct Case {
        const char* end;
        int endCount;
        int connectionTimeout;
        const char* text;
    };
    const Case cases[] = {
        {"", 1, 5, "SendTest : End Conditions Not Defined"},
        {"#", 0, 5, "SendTest : End Conditions Not Defined"},
        {"#", 1, 0, "Connection Timeout is Zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxes.clear();
        ends.clear();
        vms::ConnectionTimeout[1] = static_cast<qint16>(c.connectionTimeout);
        EXPECT_FALSE(
            modReply::SendTest(QStringLiteral("x"), QString(), 1, QLatin1String(c.end), c.endCount, 0));
        EXPECT_EQ(ends, std::vector<int>{1});
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text,
                  QStringLiteral("Assertion Failure : ") + QLatin1String(c.text) + QStringLiteral(".     "));
        EXPECT_EQ(boxes.boxes()[0].iconName(), QStringLiteral("critical"));
        EXPECT_TRUE(log().contains(QStringLiteral(": Assertion Failure : ") + QLatin1String(c.text)));
    }
}

TEST_F(ReplyWait, ExpectedCarrierMissingReturnsAtOnceAndSendsNothing) {
    TcpLogger echo(EchoLogger());
    ASSERT_TRUE(ConnectTcp(echo));
    ASSERT_TRUE(
        modReply::SendTest(QStringLiteral("J,1"), QStringLiteral("J,"), 1, QStringLiteral("\r\n"), 1, 5));
    echo.logger.clearReceived();
    frmTaskbar::instance().txtCharacterWindow.setText(QStringLiteral("kept"));

    modUnloadState::ModemConnected = true;  // no serial port, so no carrier
    const platform::Stopwatch watch;
    EXPECT_FALSE(
        modReply::SendTest(QStringLiteral("J,2"), QStringLiteral("J,"), 1, QStringLiteral("\r\n"), 1, 5));
    EXPECT_LT(watch.elapsedMs(), platform::ScaledTimeoutMs(5055));
    EXPECT_EQ(modReply::LastResult, links::Result::Pass);
    EXPECT_EQ(modReply::LastReply, QStringLiteral("1"));
    EXPECT_EQ(frmTaskbar::instance().txtCharacterWindow.Text(), QStringLiteral("kept"));
    platform::PumpForMs(20);
    EXPECT_TRUE(echo.logger.received().isEmpty());
}

TEST_F(ReplyWait, JobListTakesTheNamesOfTheSecondField) {
    modOptions::ShowMessages = true;
    auto scenario = sim::Scenario::parse(QStringLiteral("model = VX422\njobs = JOB1, Bridge_2"));
    ASSERT_TRUE(scenario);
    TcpLogger logger(*scenario);
    ASSERT_TRUE(ConnectTcp(logger));
    modReply::JobNames[3] = QStringLiteral("OLD");
    EXPECT_TRUE(modReply::GetJobList());
    EXPECT_EQ(modReply::JobNames[1], QStringLiteral("JOB1"));
    EXPECT_EQ(modReply::JobNames[2], QStringLiteral("Bridge_2"));
    EXPECT_EQ(modReply::JobNames[3], QStringLiteral("OLD")) << "the list is not emptied first";

    // No jobs: false and no message.
    TcpLogger empty(sim::Scenario::forModel("VX422"));
    ASSERT_TRUE(ConnectTcp(empty));
    EXPECT_FALSE(modReply::GetJobList());
    EXPECT_TRUE(boxes.boxes().empty());

    // No answer: the connection failure is reported.
    auto silent = sim::Scenario::forModel("VX422");
    silent.silent = true;
    TcpLogger dead(silent);
    ASSERT_TRUE(ConnectTcp(dead, 1));
    EXPECT_FALSE(modReply::GetJobList());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Connection Failed.     "));
    EXPECT_TRUE(modMessages::ErrorShown);
}

TEST(ReplyWaitClock, NowWithFractionCountsDaysFromTheClassicEpoch) {
    const QDateTime now = QDateTime::currentDateTime();
    const double expected =
        QDate(1899, 12, 30).daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0;
    EXPECT_NEAR(modReply::NowWithFraction(), expected, 2.0 / 86400);
}

}  // namespace
