#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <pthread.h>
#include <QCoreApplication>
#include <QEvent>

#include <csignal>

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "platform/SessionEnd.h"
#include "tests/library/DialogueTestSupport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
using dialoguetest::Via;
using testenv::PumpUntil;

// The session end watched as the program watches it, with an exit that only records.
class SessionEnd : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        platform::SetSessionExit([this](int code) { exits.push_back(code); });
    }
    void TearDown() override {
        platform::StopWatchingSessionEnd();
        platform::SetSessionExit(nullptr);
        DialogueTest::TearDown();
    }
    void watchAsTheProgramDoes() {
        platform::WatchSessionEnd([this] {
            ++ends;
            frmTaskbar::instance().Form_Unload();
            return 0;
        });
    }
    // The platform's own request to quit, as the session manager's end arrives.
    static void sessionManagerQuits() {
        QEvent quit(QEvent::Quit);
        QSpontaneKeyEvent::setSpontaneous(&quit);
        // Delivered as the platform delivers it (sendEvent would clear the mark).
        QCoreApplication::instance()->notify(QCoreApplication::instance(), &quit);
    }

    int ends = 0;
    std::vector<int> exits;
};

// Each signal marks the end at once, for waits that let no event run.
TEST_F(SessionEnd, EachSignalRunsTheCallbackOnceFromTheEventLoopThenExits) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ends = 0;
        exits.clear();
        // The process exits with the code the callback gives.
        platform::WatchSessionEnd([this] {
            ++ends;
            return 3;
        });
        EXPECT_FALSE(platform::SessionEnding());
        std::raise(signal);
        EXPECT_EQ(ends, 0) << "nothing runs inside the signal handler";
        // But a wait that lets no event run (a line closing) knows at once.
        EXPECT_TRUE(platform::SessionEnding());
        ASSERT_TRUE(PumpUntil([this] { return ends > 0; }));
        std::raise(SIGTERM);
        std::raise(SIGHUP);
        sessionManagerQuits();
        platform::PumpForMs(50);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(exits, std::vector<int>{3});
    }
}

// As kohaul starts: a signal that comes before the watch waits for it, and one the watch
// takes while the start-up holds it waits for the release; then it ends the program once.
TEST_F(SessionEnd, ASignalDeferredThenHeldEndsTheProgramOnceWhenLetIn) {
    platform::DeferSessionSignals();
    std::raise(SIGTERM);
    platform::WatchSessionEnd([this] {
        ++ends;
        return 0;
    });
    sigset_t blocked;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    EXPECT_FALSE(sigismember(&blocked, SIGTERM)) << "the watch lets the signals in";
    platform::HoldSessionEnd(true);
    platform::PumpForMs(50);
    sessionManagerQuits();
    EXPECT_EQ(ends, 0) << "held";
    platform::HoldSessionEnd(false);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(exits, std::vector<int>{0});
    std::raise(SIGHUP);
    platform::PumpForMs(50);
    EXPECT_EQ(ends, 1);
}

TEST_F(SessionEnd, TheSessionManagersQuitRunsItInPlaceOfClosingTheWindows) {
    platform::WatchSessionEnd([this] {
        ++ends;
        return 0;
    });
    QWidget window;
    window.show();
    sessionManagerQuits();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(window.isVisible()) << "no window is closed, so none writes the settings";
}

TEST_F(SessionEnd, TheLinkIsLeftQuietAndTheSettingsAreNotWritten) {
    const QByteArray options = "MessagesTop=0\r\nUseLangFile=0\r\n";
    const QByteArray found = "1veloMinerSettings=127.0.0.1:5001,VX422,\r\n";
    for (Via via : {Via::Tcp, Via::Pty}) {
        SCOPED_TRACE(testing::PrintToString(via));
        ends = 0;
        exits.clear();
        home.writeFile(QStringLiteral("options.ini"), options);
        home.writeFile(QStringLiteral("found.ini"), found);
        modOptions::MessagesTop = 1500;
        modVeloMinerSettings::SettingsRecords[1] = QStringLiteral("COM4,VX722,");

        SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
        ASSERT_TRUE(sim.open(via));
        ASSERT_TRUE(PumpUntil([&] { return via == Via::Pty || sim.tcpConnections() == 1; }));
        sim.logger.clearReceived();

        watchAsTheProgramDoes();
        std::raise(SIGTERM);
        ASSERT_TRUE(PumpUntil([this] { return !exits.empty(); }));

        EXPECT_TRUE(PumpUntil([&] { return sim.logger.received() == "Q /H/r\r\n\r\n"; }))
            << sim.logger.received().toStdString();
        auto& comm = frmTaskbar::instance().MSComm1;
        if (via == Via::Tcp) {
            EXPECT_TRUE(PumpUntil([&] { return sim.tcpConnections() == 0; })) << "the logger sees the close";
        } else {
            EXPECT_TRUE(comm.PortOpen()) << "the serial port stays open";
            EXPECT_EQ(comm.RThreshold(), 1);
        }
        EXPECT_EQ(home.readFile(QStringLiteral("options.ini")), options);
        EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), found);
        platform::StopWatchingSessionEnd();
    }
}

TEST_F(SessionEnd, WithNoLinkOpenNothingIsSent) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    ASSERT_TRUE(sim.open(Via::Tcp));
    ASSERT_TRUE(PumpUntil([&] { return sim.tcpConnections() == 1; }));
    sim.close();
    ASSERT_EQ(modCommand::ConnectionType, links::Connection::None);
    ASSERT_TRUE(PumpUntil([&] { return sim.tcpConnections() == 0; }));
    sim.logger.clearReceived();

    watchAsTheProgramDoes();
    std::raise(SIGHUP);
    ASSERT_TRUE(PumpUntil([this] { return !exits.empty(); }));
    platform::PumpForMs(50);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(sim.logger.received().isEmpty());
}

}  // namespace
