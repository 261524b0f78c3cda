// Dial-up connect and log-on in-process, on the fake serial line whose carrier detect a
// simulated modem drives, with the logger at the far end of the call.

#include <gtest/gtest.h>

#include <memory>

#include "platform/Clock.h"
#include "platform/FakeSerial.h"
#include "tests/sim/FakeSerialTransport.h"
#include "tests/sim/ModemStage.h"
#include "tests/unload_engine/EngineTestSupport.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modOptions.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace enginetest;
namespace vms = modVeloMinerSettings;

// The number every dial-up record here carries; the "Dialing" and "Connected" messages and the
// ATDT bytes checked below all contain it.
const QString kPhone = QStringLiteral("5551234");

// The hub is installed, the modem's line is added, and a transport joins the modem stage to that
// line. Members are built in declaration order, so the hub, logger and modem exist before the
// constructor body uses them.
class Dialup : public EngineTest {
protected:
    Dialup() {
        // Installed before any line is added, so the lines added here and the ports the engine
        // opens later are the hub's fake ones.
        hub.install();
        // COM 5: the modem with the logger behind it.
        line = hub.addLine(QStringLiteral("/dev/ttyS4"));
        // The transport keeps pointers to the modem and the line. It is the last member, so it is
        // destroyed first, while the modem it points at still exists.
        transport = std::make_unique<sim::FakeSerialTransport>(&modem, line);
    }
    // Makes the record slot 1, the current logger, as the run would.
    void current(const Record& record) {
        vms::SettingsRecords[1] = record.text();
        // Parsing reads the text just stored in slot 1, so it must come after the assignment; the
        // engine then finds this record's settings without any found.ini.
        vms::ParseVeloMinerSettings(1);
        vms::CurrentVeloMiner = 1;
    }

    platform::FakeSerialHub& hub = platform::FakeSerialHub::instance();
    // The same model the dial-up records name, so the commands the logger receives are that
    // model's.
    sim::LoggerSim logger{sim::Scenario::forModel(QStringLiteral("VX722"))};
    // The modem stage stands in front of the logger, so what passes the call reaches it through
    // the modem.
    sim::ModemStage modem{&logger};
    platform::FakeSerialLine* line = nullptr;
    std::unique_ptr<sim::FakeSerialTransport> transport;
};

// Runs the whole unload for one dial-up logger on COM 5. The run finds the modem, dials, logs on,
// finds no data and hangs up, and the log holds exactly this list of messages in this order.
TEST_F(Dialup, DialsLogsOnAndHangsUpAtTheEndOfTheRun) {
    // Field 78 holds "LOGOFF", and "LOGOFF" is the last command the logger is expected to receive
    // below.
    writeSettings({DialupRecord(5, QStringLiteral("VX722"), QStringLiteral("Hill Station"), kPhone)
                       .set(78, QStringLiteral("LOGOFF"))});
    frmSmart::Load().cmdUnload_Click();

    EXPECT_EQ(
        messages(),
        (QStringList{QStringLiteral("Looking for a Modem on Com 5 ..."),
                     QStringLiteral("Found a Modem on Com 5"), QStringLiteral("Dialing 5551234 ..."),
                     QStringLiteral("Connected to 5551234"),
                     QStringLiteral("Looking for Hill Station via the Modem on Com 5"),
                     QStringLiteral("Found Hill Station on Com 5"),
                     QStringLiteral("Getting Data Details ..."), QStringLiteral("Hill Station : Schedule A"),
                     QStringLiteral("No Data Found for Hill Station via the Modem on Com 5"),
                     QStringLiteral("No Data was Found to Unload")}));
    // 19200 is field 5 of DialupRecord, the rate it gives the modem port.
    EXPECT_EQ(line->settings().baud, 19200) << "the modem port runs at the modem's rate";
    EXPECT_EQ(line->settings().handshaking, 2);
    // Echo off and carrier tracking, the initialisation string, the number; after the
    // unload the call is escaped and hung up before the port closes.
    const QStringList order{QStringLiteral("command ATE0&C1"), QStringLiteral("command ATQ0V1"),
                            QStringLiteral("dial 5551234"),    QStringLiteral("connect 5551234"),
                            QStringLiteral("escape"),          QStringLiteral("hang up"),
                            QStringLiteral("port closed")};
    // Each neighbouring pair is checked: the earlier event must have been seen, and it must come
    // before the next one in the modem's record.
    for (qsizetype i = 1; i < order.size(); ++i) {
        EXPECT_GE(modem.indexOf(order[i - 1]), 0) << order[i - 1].toStdString();
        EXPECT_LT(modem.indexOf(order[i - 1]), modem.indexOf(order[i])) << order[i].toStdString();
    }
    // Once the run has ended, no call is up and the host side of the line is closed.
    EXPECT_FALSE(modem.callUp());
    EXPECT_FALSE(line->hostOpen());
    // A call is not spent on probing the schedules.
    EXPECT_EQ(logger.commandsReceived(),
              (QList<QByteArray>{"Q", "/H/m/z STATUS1", "Q STATUS1", "/H TEST0", "P31", "STATUS10",
                                 "/h/U STATUS1", "STATUS10", "/H STATUS1", "2SV", "4SV", "LOGOFF"}));
}

// What goes wrong with the modem: each is reported and nothing is dialled after it.
TEST_F(Dialup, ModemFailuresAreReported) {
    // One modem failure. The connect must log the message as its last line and show it in a single
    // critical box; dialled says whether ATDT with the number reached the line.
    struct Case {
        const char* name;
        QString device;  // the line of the port the record names
        int comPort;
        bool carrierStuck;
        bool numberAnswers;
        bool commandLine;
        QString message;
        bool dialled;
    };
    // Both no-modem cases use ttyS5 (COM 6), which has nothing behind it. The stuck carrier uses
    // ttyS6 (COM 7). Only the last case uses the modem's own line, and it is the only case that
    // dials.
    const Case cases[] = {
        {"no modem on the line", QStringLiteral("/dev/ttyS5"), 6, false, true, false,
         QStringLiteral("Could Not Find a Modem on Com 6"), false},
        {"no modem, started for this logger", QStringLiteral("/dev/ttyS5"), 6, false, true, true,
         QStringLiteral("Could Not Find a Modem on Com 6"), false},
        {"carrier held after the hang-up", QStringLiteral("/dev/ttyS6"), 7, true, true, false,
         QStringLiteral("Unable to Hang Up - DCD Still Active"), false},
        {"the number does not answer", QStringLiteral("/dev/ttyS4"), 5, false, false, false,
         QStringLiteral("Could not Connect to Remote Modem : NO CARRIER"), true},
    };
    // Set directly, since these cases call ConnectDialup without writing options.ini.
    modOptions::ShowMessages = true;
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the log and smart.ini, so the message and smart.ini checks see
        // only this case.
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QFile::remove(home.file(QStringLiteral("smart.ini")));
        boxes.clear();
        ends.clear();
        // The first two cases share ttyS5, so the line is reused when an earlier case already
        // added it.
        platform::FakeSerialLine* other = hub.line(c.device);
        if (!other) other = hub.addLine(c.device);
        // Carrier and written bytes are reset per case, because a line can carry over from the
        // case before.
        other->setCarrier(c.carrierStuck);
        other->clearWritten();
        modem.settings().answers = c.numberAnswers;
        // A non-empty CommandLine marks a run started for this logger. With it, the failure
        // records one end and writes smart.ini, as the last two checks expect.
        modFoundIni::CommandLine = c.commandLine ? QStringLiteral("::1") : QString();
        // Time-out 3, which gives the four one-second steps timed below for the stuck carrier.
        current(DialupRecord(c.comPort, QStringLiteral("VX722"), QStringLiteral("Hill Station"), kPhone, 3));
        frmSmart& window = frmSmart::Load();

        // Started just before the connect, so it times the wait for the carrier to drop.
        const platform::Stopwatch watch;
        EXPECT_FALSE(window.ConnectDialup(c.comPort));
        const QStringList log = messages();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), c.message);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        // The box shows the logged message followed by a full stop and five spaces.
        EXPECT_EQ(boxes.boxes()[0].text, c.message + QStringLiteral(".     "));
        EXPECT_EQ(boxes.boxes()[0].iconName(), QStringLiteral("critical"));
        EXPECT_FALSE(modUnloadState::ModemConnected);
        const QByteArray written = other->written();
        EXPECT_EQ(written.contains("ATDT5551234"), c.dialled);
        if (c.dialled) {
            EXPECT_GT(written.lastIndexOf("ATH"), written.indexOf("ATDT")) << "the call attempt is hung up";
        }
        if (c.carrierStuck) {
            // A carrier that stays up stops the connect before the modem is initialised.
            EXPECT_FALSE(written.contains("ATE0&C1"));
            // Time-out 3: four steps of a second, scaled.
            EXPECT_GE(watch.elapsedMs(), platform::ScaledPauseMs(4000));
        }
        EXPECT_EQ(ends.size(), c.commandLine ? 1u : 0u);
        EXPECT_EQ(QFile::exists(home.file(QStringLiteral("smart.ini"))), c.commandLine);
    }
}

// A connect while a stop is pending tries nothing and says nothing.
TEST_F(Dialup, ConnectWithAStopPendingDoesNothing) {
    frmSmart& window = frmSmart::Load();
    current(DialupRecord(5, QStringLiteral("VX722"), QStringLiteral("Hill Station"), kPhone));
    // With a stop pending, each of the three connect kinds returns false before touching the line
    // or the log.
    modUnloadState::StopRequested = true;
    EXPECT_FALSE(window.ConnectDialup(5));
    EXPECT_FALSE(window.ConnectRS232(5));
    EXPECT_FALSE(window.ConnectEthernet(QStringLiteral("127.0.0.1"), QStringLiteral("1")));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(line->written().isEmpty());
    EXPECT_FALSE(line->hostOpen());
}

}  // namespace
