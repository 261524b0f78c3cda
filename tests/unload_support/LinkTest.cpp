/*
 * Tests the connection layer: opening, using and closing a TCP link through modEthernet, opening
 * and setting up serial ports through modRS232, hanging up a dialup modem on close, the reply
 * buffer's size limit, and closing everything at once. Each test drives the frmTaskbar singleton
 * and the modules' global state, talking to simulated loggers reached over TCP, a pseudo-terminal
 * or the fake serial hub. Tests then pump events until a visible state appears. Timing checks
 * compare stopwatches against ScaledPauseMs, with TimeScaleScope setting the scale for the test's
 * duration, so the number of pauses taken can be counted.
 */
#include <QTcpServer>

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/ComPortMap.h"
#include "platform/FakeSerial.h"
#include "tests/common/TestEnv.h"
#include "tests/sim/FakeSerialTransport.h"
#include "tests/sim/ModemStage.h"
#include "tests/sim/PtyTransport.h"
#include "tests/unload_support/UnloadTestSupport.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace unloadtest;
namespace vms = modVeloMinerSettings;

// Fixture that gives each test the taskbar singleton and its serial control, where the checks read
// the state that modRS232 and modEthernet leave behind.
class Links : public UnloadTest {
protected:
    frmTaskbar& taskbar = frmTaskbar::instance();
    platform::MSComm& comm = frmTaskbar::instance().MSComm1;
};

// A port nobody listens on.
quint16 RefusedPort() {
    // The server listens on a free localhost port and is destroyed on return, which closes the
    // listener, so a connect to the returned port is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// An accepted connect still takes at least one scaled pause, each open moves SocketIndex on by
// one, and the link records host, port and connection type.
TEST_F(Links, TcpOpenWaitsForTheConnectInWholePauses) {
    TcpLogger logger(sim::Scenario::forModel("VX422"));
    const int before = modEthernet::SocketIndex;
    const platform::Stopwatch watch;
    ASSERT_TRUE(ConnectTcp(logger));
    // The minus 1 allows for whole-millisecond rounding of the stopwatch against the scaled pause.
    EXPECT_GE(watch.elapsedMs(), platform::ScaledPauseMs(1000) - 1)
        << "an accepted connection still costs a pause";
    EXPECT_EQ(modEthernet::SocketIndex, before + 1);
    EXPECT_EQ(modEthernet::SocketHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(modEthernet::SocketPort, logger.port());
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::Ethernet);
    EXPECT_TRUE(modReceive::TcpConnected);

    modCommand::SendCommand(QStringLiteral("TEST0"));
    // The wait below needs exactly "TEST0\r\n\r\n" from these two sends together, so a change to
    // what either send appends breaks it.
    modEthernet::SendEthernet(QString());
    ASSERT_TRUE(PumpUntil([&] { return logger.logger.received() == "TEST0\r\n\r\n"; }));
    // The logger's reply is shown in the character window; seeing "T," there proves the received
    // bytes reached the window.
    ASSERT_TRUE(PumpUntil([&] { return taskbar.txtCharacterWindow.Text().contains(QStringLiteral("T,")); }));

    // A new open closes the old socket and takes a new element.
    const int first = modEthernet::SocketIndex;
    ASSERT_TRUE(ConnectTcp(logger));
    // The earlier element must be closed and only the new one connected, so two opens never leave
    // two live sockets.
    EXPECT_EQ(taskbar.Winsock1(first).State(), platform::Winsock::sckClosed);
    EXPECT_EQ(taskbar.Winsock1(modEthernet::SocketIndex).State(), platform::Winsock::sckConnected);

    modEthernet::CloseEthernet();
    // The second close runs on an already closed link and must still leave the connection type
    // None and TcpConnected false.
    modEthernet::CloseEthernet();
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
    EXPECT_FALSE(modReceive::TcpConnected);
}

// A refused connect waits the time-out plus one pause. With timeout 3 the open must take at least
// 4 pauses and less than 4.8; with timeout 0 it still takes one whole pause.
TEST_F(Links, TcpOpenGivesUpAfterTheTimeOutPlusOnePause) {
    modOptions::ShowMessages = true;
    // Pauses long enough that one more or one fewer shows beyond a loaded machine's lag.
    const TimeScaleScope slower(0.3);
    const double pause = platform::ScaledPauseMs(1000);
    const quint16 refused = RefusedPort();
    // ConnectionTimeout is read for the current logger, so slot 2 here is the slot the open uses.
    vms::CurrentVeloMiner = 2;
    for (const int timeout : {3, 0}) {
        SCOPED_TRACE(timeout);
        vms::ConnectionTimeout[2] = static_cast<qint16>(timeout);
        const platform::Stopwatch watch;
        EXPECT_FALSE(modEthernet::OpenEthernet(QStringLiteral("127.0.0.1"), QString::number(refused),
                                               QStringLiteral("TCP")));
        EXPECT_GE(watch.elapsedMs(), (timeout + 1) * pause - 1);
        EXPECT_LT(watch.elapsedMs(), (timeout + 1) * pause + pause * 0.8);
        EXPECT_FALSE(modReceive::TcpConnected);
    }
    // ShowMessages is on, so an empty box list shows the refused connects raised no box.
    EXPECT_TRUE(boxes.boxes().empty()) << "socket errors are not shown";
}

// Sends after a close, and on a socket whose connect failed, must reach nobody and raise no box.
TEST_F(Links, SendOnAnUnconnectedSocketIsDropped) {
    TcpLogger logger(sim::Scenario::forModel("VX422"));
    ASSERT_TRUE(ConnectTcp(logger));
    modEthernet::CloseEthernet();
    modEthernet::SendEthernet(QStringLiteral("TEST0"));
    // A socket that never came up.
    vms::ConnectionTimeout[1] = 0;
    EXPECT_FALSE(modEthernet::OpenEthernet(QStringLiteral("127.0.0.1"), QString::number(RefusedPort()),
                                           QStringLiteral("TCP")));
    modEthernet::SendEthernet(QStringLiteral("TEST1"));
    EXPECT_TRUE(boxes.boxes().empty());

    // A line sent on a fresh connection is the first and only thing the logger hears.
    ASSERT_TRUE(ConnectTcp(logger));
    modEthernet::SendEthernet(QStringLiteral("MARK"));
    ASSERT_TRUE(PumpUntil([&] { return logger.logger.received().endsWith("MARK\r\n"); }));
    // Plain equality proves neither TEST0 nor TEST1 was queued and later delivered on the new
    // connection.
    EXPECT_EQ(logger.logger.received(), QByteArray("MARK\r\n"));
}

// When the logger drops the connection, the link stays Ethernet while LinkOpen is true and falls
// back to None only when it is false.
TEST_F(Links, PeerCloseCountsOnlyOutsideALoggersHandling) {
    TcpLogger logger(sim::Scenario::forModel("VX422"));
    for (const bool linkOpen : {true, false}) {
        SCOPED_TRACE(linkOpen);
        ASSERT_TRUE(ConnectTcp(logger));
        modUnloadState::LinkOpen = linkOpen;
        logger.transport.closeConnections();
        auto& socket = frmTaskbar::instance().Winsock1(modEthernet::SocketIndex);
        // Waiting until the socket leaves sckConnected ensures the close handler has run before
        // the connection type is read.
        ASSERT_TRUE(PumpUntil([&] { return socket.State() != platform::Winsock::sckConnected; }));
        EXPECT_EQ(modCommand::ConnectionType,
                  linkOpen ? links::Connection::Ethernet : links::Connection::None);
    }
}

// The limit is 65500 characters: 65499 plus "y" gives 65500 and is kept; adding "z" would make
// 65501, so the whole buffer is emptied, "z" included.
TEST_F(Links, ReplyBufferIsEmptiedPastItsLimit) {
    auto& buffer = taskbar.txtCharacterWindow;
    buffer.setText(QString(65499, QLatin1Char('x')));
    buffer.append(QStringLiteral("y"));
    EXPECT_EQ(buffer.Length(), 65500);
    buffer.append(QStringLiteral("z"));
    EXPECT_EQ(buffer.Length(), 0) << "the chunk that passed the limit goes too";
}

// Opens Com 4 on a pseudo-terminal and checks the port's fixed buffer settings and a round trip to
// the simulated logger.
TEST_F(Links, SerialPortOpensWithItsFixedSettingsAndReceives) {
    sim::LoggerSim logger(sim::Scenario::forModel("VX722"));
    sim::PtyTransport pty(&logger);
    ASSERT_TRUE(pty.open());
    // The comports.ini line maps Com 4 to the pseudo-terminal's slave device, read from the folder
    // set on the next line.
    home.writeFile(QStringLiteral("comports.ini"), ("COM4=" + pty.slavePath() + "\r\n").toUtf8());
    platform::SetComPortMapFolder(home.appPath());
    vms::CurrentVeloMiner = 1;
    vms::ConnectionTimeout[1] = 5;

    ASSERT_TRUE(modRS232::SetComPortSettings(QStringLiteral("9600"), QStringLiteral("None"),
                                             QStringLiteral("8"), QStringLiteral("1"),
                                             QStringLiteral("NOFC")));
    ASSERT_TRUE(modRS232::OpenComPort(4));
    EXPECT_EQ(modRS232::CurrentComPort, 4);
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::ComPort);
    // These three values come from the open itself, not from SetComPortSettings.
    EXPECT_EQ(comm.InBufferSize(), 2048);
    EXPECT_EQ(comm.RThreshold(), 1);
    EXPECT_TRUE(comm.RTSEnable());
    EXPECT_TRUE(
        modReply::SendTest(QStringLiteral("/H TEST0"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 0));
    // LastReply keeps the text of the reply SendTest matched.
    EXPECT_TRUE(modReply::LastReply.startsWith(QStringLiteral(":52,5")));

    modRS232::CloseComPort();
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(modRS232::CurrentComPort, 0);
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
    modRS232::ComPortSend(QStringLiteral("nowhere"));  // a closed port sends nothing, raises nothing
}

// Failed opens add their port number to BusyPorts as one more digit: "3", then "34", then "345".
// Only busy and denied ports raise a box.
TEST_F(Links, BusyAndAbsentPortsFailTheOpen) {
    auto& hub = platform::FakeSerialHub::instance();
    hub.install();
    // With no comports.ini entry, Com n is /dev/ttyS(n-1), so ttyS2 is Com 3, as the port list
    // test also shows.
    hub.addLine(QStringLiteral("/dev/ttyS2"))->setBusy(true);
    modOptions::ShowMessages = true;
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 100;

    EXPECT_FALSE(modRS232::OpenComPort(3));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The box text ends in five spaces; the log line in the next check has the same words without
    // them.
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Can't Connect to Com 3 : The Port is Busy.     "));
    EXPECT_EQ(boxes.boxes()[0].iconName(), QStringLiteral("critical"));
    EXPECT_TRUE(modMessages::ErrorShown);
    EXPECT_TRUE(log().contains(QStringLiteral(": Can't Connect to Com 3 : The Port is Busy")));
    EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("3"));
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
    EXPECT_EQ(modRS232::CurrentComPort, 0);

    // A device the user may not open, of the test's, whose group nobody can tell: what would
    // help, the box ending once.
    boxes.clear();
    const QString denied = home.file(QStringLiteral("ttyDENIED"));
    // comports.ini maps Com 4 to the denied device, so the error can name that path.
    home.writeFile(QStringLiteral("comports.ini"), "COM4=" + denied.toLocal8Bit());
    platform::SetComPortMapFolder(home.appPath());
    hub.addLine(denied)->setDenied(true);
    EXPECT_FALSE(modRS232::OpenComPort(4));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              QStringLiteral("Can't Connect to Com 4 : the user may not open ") + denied +
                  QStringLiteral(" (permission denied). Ask an administrator to give the "
                                 "user access to that device.     "));
    EXPECT_TRUE(log().contains(QStringLiteral(": Can't Connect to Com 4 : Permission Denied")));
    EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("34"));

    boxes.clear();
    // No line is added for Com 5 in this part, so the open fails with no box yet still records 5
    // in BusyPorts.
    EXPECT_FALSE(modRS232::OpenComPort(5));  // no such device
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("345"));

    // ttyS5 is Com 6 and exists, so the only reason this open fails is CommsAbort.
    hub.addLine(QStringLiteral("/dev/ttyS5"));
    modUnloadState::CommsAbort = true;
    EXPECT_FALSE(modRS232::OpenComPort(6)) << "nothing is opened after a stop";
    EXPECT_FALSE(comm.PortOpen());
}

// A port busy under a lock file says whose lock it is and where, in the box and the log.
TEST_F(Links, ABusyPortNamesTheLockThatHoldsIt) {
    // HeldComPort holds a lock on Com 4 in the test's home folder; heldBy is the text the message
    // adds about the lock's holder.
    const testenv::HeldComPort held(home, 4);
    ASSERT_TRUE(held.ok());
    modOptions::ShowMessages = true;
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 100;

    EXPECT_FALSE(modRS232::OpenComPort(4));
    const QString said = QStringLiteral("Can't Connect to Com 4 : The Port is Busy") + held.heldBy();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, said + QStringLiteral(".     "));
    EXPECT_TRUE(log().contains(QStringLiteral(": ") + said)) << log().toStdString();
}

// The parity word's first letter, in either case, becomes the settings letter, and the flow word
// gives Handshaking: HWFC 2, SWFC 1, anything else 0. For example "e" with SWFC gives
// "19200,E,7,2" and 1.
TEST_F(Links, ParityWordsAndFlowWords) {
    struct Case {
        const char* parity;
        const char* flow;
        const char* settings;
        int handshaking;
    };
    const Case cases[] = {
        {"Even", "HWFC", "19200,E,7,2", 2},
        {"e", "SWFC", "19200,E,7,2", 1},
        {"None", "NOFC", "19200,N,7,2", 0},
        {"n", "SWHWFC", "19200,N,7,2", 0},
        {"Odd", "", "19200,O,7,2", 0},
        {"o", "HWFC", "19200,O,7,2", 2},
        {"Mark", "NOFC", "19200,M,7,2", 0},
        {"s", "NOFC", "19200,S,7,2", 0},
        // A word that is no parity keeps the letter last applied.
        {"Pink", "NOFC", "19200,S,7,2", 0},
        {"N", "NOFC", "19200,N,7,2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parity);
        EXPECT_TRUE(modRS232::SetComPortSettings(QStringLiteral("19200"), QLatin1String(c.parity),
                                                 QStringLiteral("7"), QStringLiteral("2"),
                                                 QLatin1String(c.flow)));
        EXPECT_EQ(comm.Settings(), QLatin1String(c.settings));
        EXPECT_EQ(comm.Handshaking(), c.handshaking);
    }
    // Clearing CurrentParity removes the letter kept from the loop, so "?" leaves no letter at
    // all.
    modRS232::CurrentParity.clear();
    EXPECT_FALSE(modRS232::SetComPortSettings(QStringLiteral("9600"), QStringLiteral("?"),
                                              QStringLiteral("8"), QStringLiteral("1"),
                                              QStringLiteral("SWFC")))
        << "no parity letter: the port refuses the settings";
    EXPECT_EQ(comm.Handshaking(), 0) << "and the flow control stays";
    // With CommsAbort set the settings are refused and the port keeps the last ones applied in the
    // loop.
    modUnloadState::CommsAbort = true;
    EXPECT_FALSE(modRS232::SetComPortSettings(QStringLiteral("1200"), QStringLiteral("N"),
                                              QStringLiteral("8"), QStringLiteral("1"),
                                              QStringLiteral("HWFC")));
    EXPECT_EQ(comm.Settings(), QStringLiteral("19200,N,7,2"));
}

// With no lines the list is empty. With two it lists each as "n," in port order, busy or not, and
// only the busy one gets a box.
TEST_F(Links, PortListHoldsThePortsThatExistAndNamesTheBusyOnes) {
    auto& hub = platform::FakeSerialHub::instance();
    hub.install();
    modRS232::FindAvailableComPorts();
    EXPECT_EQ(modRS232::AvailablePorts, QString());

    hub.addLine(QStringLiteral("/dev/ttyS2"));
    hub.addLine(QStringLiteral("/dev/ttyS11"))->setBusy(true);
    modRS232::FindAvailableComPorts();
    // ttyS2 gives Com 3 and ttyS11 gives Com 12, each followed by a comma.
    EXPECT_EQ(modRS232::AvailablePorts, QStringLiteral("3,12,"));
    EXPECT_TRUE(modRS232::PortAvailable[3]);
    EXPECT_TRUE(modRS232::PortAvailable[12]);
    EXPECT_FALSE(modRS232::PortAvailable[4]);
    EXPECT_FALSE(comm.PortOpen());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Com Port Engine"));
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Com Port 12 is already being used by Another Process."));
    EXPECT_EQ(boxes.boxes()[0].iconName(), QStringLiteral("exclamation"));
}

// Closing a dialup link sends "+++" and "ATH\r\n" with pauses around them before closing; a serial
// link closes at once; a modem that ignores the escape is hung up by closing.
TEST_F(Links, DialupCloseHangsTheModemUpBeforeThePortCloses) {
    auto& hub = platform::FakeSerialHub::instance();
    hub.install();
    sim::LoggerSim logger(sim::Scenario::forModel("VX722"));
    sim::ModemStage modem(&logger);
    platform::FakeSerialLine* line = hub.addLine(QStringLiteral("/dev/ttyS4"));
    sim::FakeSerialTransport transport(&modem, line);
    vms::CurrentVeloMiner = 1;
    vms::ConnectionTimeout[1] = 5;
    vms::VeloMinerLinkType[1] = links::LinkType::Dialup;

    ASSERT_TRUE(modRS232::OpenComPort(5));
    ASSERT_TRUE(
        modReply::SendTest(QStringLiteral("ATE0&C1"), QStringLiteral("OK"), 1, QStringLiteral("\r"), 1, 0));
    // Dialling through the modem stage raises carrier detect, and ModemConnected marks the call as
    // up for the close.
    modCommand::SendCommand(QStringLiteral("ATDT5551234"));
    ASSERT_TRUE(PumpUntil([&] { return comm.CDHolding(); }));
    modUnloadState::ModemConnected = true;
    ASSERT_TRUE(
        modReply::SendTest(QStringLiteral("/H TEST0"), QStringLiteral("T,"), 1, QStringLiteral("\r"), 1, 0));

    // Slow enough that the pauses can be measured and the modem's guard time fits in them.
    const TimeScaleScope slower(0.1);
    // Each write to the line and the moment the line closes are timed from the same stopwatch, so
    // the gaps between them can be checked.
    QList<std::pair<double, QByteArray>> writes;
    double closedAt = -1;
    const platform::Stopwatch watch;
    QObject::connect(line, &platform::FakeSerialLine::hostWrote, [&](const QByteArray& bytes) {
        writes.append({watch.elapsedMs(), bytes});
    });
    QObject::connect(line, &platform::FakeSerialLine::hostClosed, [&] { closedAt = watch.elapsedMs(); });
    modRS232::CloseComPort();

    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[0].second, QByteArray("+++"));
    EXPECT_EQ(writes[1].second, QByteArray("ATH\r\n"));
    // Expected schedule: at least 1500 scaled before "+++", 1500 more before "ATH\r\n", and 500
    // before the port closes, each less 1 for rounding.
    const double pause1500 = platform::ScaledPauseMs(1500) - 1;
    EXPECT_GE(writes[0].first, pause1500);
    EXPECT_GE(writes[1].first - writes[0].first, pause1500);
    EXPECT_GE(closedAt - writes[1].first, platform::ScaledPauseMs(500) - 1);
    // The modem stage's own log must show the escape before ATH, and the carrier dropping before
    // the port closed.
    EXPECT_LT(modem.indexOf(QStringLiteral("escape")), modem.indexOf(QStringLiteral("command ATH")));
    EXPECT_LT(modem.indexOf(QStringLiteral("carrier down")), modem.indexOf(QStringLiteral("port closed")))
        << "the call ended on ATH, before the port closed";
    EXPECT_FALSE(comm.PortOpen());

    // A serial logger's port closes at once.
    vms::VeloMinerLinkType[1] = links::LinkType::RS232;
    ASSERT_TRUE(modRS232::OpenComPort(5));
    writes.clear();
    const platform::Stopwatch quick;
    modRS232::CloseComPort();
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_LT(quick.elapsedMs(), platform::ScaledPauseMs(500));

    // A modem that does not take the escape (it wants a longer guard time) is sent nothing
    // after it: "ATH" would go down the call to the logger. Closing the port ends the call.
    vms::VeloMinerLinkType[1] = links::LinkType::Dialup;
    modem.settings().guardMs = 4000;
    ASSERT_TRUE(modRS232::OpenComPort(5));
    modCommand::SendCommand(QStringLiteral("ATDT5551234"));
    ASSERT_TRUE(PumpUntil([&] { return comm.CDHolding(); }));
    // Clearing what the logger heard limits the next check to bytes sent during this close.
    logger.clearReceived();
    modRS232::CloseComPort();
    EXPECT_FALSE(logger.received().contains("ATH")) << logger.received().toStdString();
    // The modem stage's log must record the call ending through DTR, which happens when the port
    // closes.
    EXPECT_GE(modem.indexOf(QStringLiteral("hang up on DTR")), 0);
    EXPECT_FALSE(modem.callUp());
}

// CloseConnections must close the open schedule file, the serial port and the socket together.
TEST_F(Links, CloseConnectionsClosesFilesPortAndSocket) {
    auto& hub = platform::FakeSerialHub::instance();
    hub.install();
    hub.addLine(QStringLiteral("/dev/ttyS0"));
    TcpLogger logger(sim::Scenario::forModel("VX422"));
    ASSERT_TRUE(ConnectTcp(logger));
    ASSERT_TRUE(modRS232::OpenComPort(1));
    // A model and a data file path for slot 1, schedule 0 let OpenScheduleFiles open one file that
    // the close must release.
    vms::Model[1] = QStringLiteral("VX722");
    modScheduleFiles::DataFilePath[1][0] = home.file(QStringLiteral("A.csv"));
    ASSERT_TRUE(modScheduleFiles::OpenScheduleFiles(1, 0));

    modOptions::CloseConnections();
    EXPECT_EQ(modScheduleFiles::DataFile(1, 0), nullptr);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(taskbar.Winsock1(modEthernet::SocketIndex).State(), platform::Winsock::sckClosed);
}

}  // namespace
