// The connection to a configured logger against the logger simulator: over TCP on
// loopback, a pseudo-terminal mapped to a COM port, and the fake serial line with a
// simulated modem in front of the logger.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTimer>
#include <memory>
#include <vector>

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modEthernet.h"
#include "library/modIdentify.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/frmTerminal.h"
#include "options/maintenance/modConnect.h"
#include "options/panel/frmMessages.h"
#include "platform/Clock.h"
#include "platform/ComPortMap.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "tests/common/TestEnv.h"
#include "tests/library/DialogueTestSupport.h"
#include "tests/sim/FakeSerialTransport.h"
#include "tests/sim/ModemStage.h"
#include "tests/sim/TcpTransport.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
using dialoguetest::Via;
namespace vm = modVeloMinerSettings;

const QString kPhone = QStringLiteral("5551234");

// The fields of a record that say how its logger is reached.
struct LinkFields {
    QString portOrAddress;
    QString baudOrPhone;
    QString parityOrInit;
    QString dataBitsOrModemBaud;
    QString stopBits;
    QString flow;
};

LinkFields SerialFields(int port) {
    return {QString::number(port), QStringLiteral("9600"), QStringLiteral("None"),
            QStringLiteral("8"),   QStringLiteral("1"),    QStringLiteral("NOFC")};
}
LinkFields ModemFields(int port) {
    return {QString::number(port),   kPhone,    QStringLiteral("ATQ0V1"),
            QStringLiteral("19200"), QString(), QStringLiteral("HWFC")};
}
LinkFields TcpFields(quint16 port) {
    return {QStringLiteral("127.0.0.1:") + QString::number(port),
            QString(),
            QString(),
            QString(),
            QString(),
            QString()};
}

class Connect : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        platform::SetEndHandler([this](int code) { ends.push_back(code); });
    }
    void TearDown() override {
        platform::SetEndHandler(nullptr);
        DialogueTest::TearDown();
    }

    // Slot `slot` holds a logger of the model reached as the fields say, and is the
    // current logger.
    void configure(const QString& model, const LinkFields& f, int slot = 1) {
        vm::Model[slot] = model;
        vm::PortOrAddress[slot] = f.portOrAddress;
        vm::BaudOrPhone[slot] = f.baudOrPhone;
        vm::ParityOrModemInit[slot] = f.parityOrInit;
        vm::DataBitsOrModemBaud[slot] = f.dataBitsOrModemBaud;
        vm::StopBits[slot] = f.stopBits;
        vm::FlowControl[slot] = f.flow;
        const qsizetype colon = f.portOrAddress.indexOf(QLatin1Char(':'));
        vm::IpAddress[slot] = colon < 0 ? QString() : f.portOrAddress.left(colon);
        vm::IpPort[slot] = colon < 0 ? QString() : f.portOrAddress.mid(colon + 1);
        vm::CurrentVeloMiner = slot;
    }
    void connect(int slot = 1) { modConnect::ConnectToSelectedLogger(slot); }

    // The status lines shown since the mark.
    void mark() {
        marked_ = statuses().size();
        responder.clear();
        ends.clear();
    }
    QStringList newStatuses() const { return statuses().mid(marked_); }
    // The texts of the boxes since the mark; every one a critical box of the connect's title.
    QStringList boxTexts() const {
        QStringList texts;
        for (const auto& box : responder.boxes()) {
            EXPECT_EQ(box.title, QStringLiteral(" veloMiner KoHaul"));
            EXPECT_EQ(box.icon(), platform::Dialogs::vbCritical);
            texts << box.text;
        }
        return texts;
    }

    std::vector<int> ends;

private:
    qsizetype marked_ = 0;
};

// A logger on the pseudo-terminal (COM 4) or behind a TCP port, as configured.
struct Reachable {
    Reachable(const sim::Scenario& scenario, const testenv::TempHome& home, Via via) : sim(scenario, home) {
        if (via == Via::Pty) {
            mapped = sim.mapToComPort(4);
            fields = SerialFields(4);
        } else {
            tcp = std::make_unique<sim::TcpTransport>(&sim.logger);
            mapped = tcp->listen();
            fields = TcpFields(tcp->port());
        }
    }
    // The program's end of the link is closed before the logger goes.
    ~Reachable() {
        if (tcp)
            modEthernet::CloseEthernet();
        else
            modRS232::CloseComPort();
    }
    SimLogger sim;
    std::unique_ptr<sim::TcpTransport> tcp;
    LinkFields fields;
    bool mapped = false;
    QString where() const {
        return tcp ? QStringLiteral(" at ") + fields.portOrAddress : QStringLiteral(" on Com 4");
    }
};

class ConnectOver : public Connect, public ::testing::WithParamInterface<Via> {};

TEST_P(ConnectOver, ConnectsIdentifiesAndLeavesTheLinkOpen) {
    const bool tcp = GetParam() == Via::Tcp;
    Reachable logger(sim::Scenario::forModel(QStringLiteral("VX422")), home, GetParam());
    ASSERT_TRUE(logger.mapped);
    configure(QStringLiteral("VX422"), logger.fields);
    vm::LoggerPassword[1] = QStringLiteral("pw");
    frmTaskbar::instance().txtTerminal.setText(QStringLiteral("old page"));
    modReply::DefaultReplyTimeout = 7000;
    modMaintenanceState::CancelRequested = true;  // left by the manual setup window

    connect();

    EXPECT_TRUE(modConnect::VeloMinerConnected);
    const QString label = QStringLiteral("VX422") + logger.where();
    EXPECT_EQ(modJobs::VeloMinerLabel, label);
    EXPECT_EQ(modMaintenanceState::LinkType, tcp ? links::LinkType::Ethernet : links::LinkType::RS232);
    EXPECT_EQ(modCommand::ConnectionType, tcp ? links::Connection::Ethernet : links::Connection::ComPort);
    EXPECT_EQ(statuses().first(), QStringLiteral("Looking for a ") + label + QStringLiteral(" ..."));
    EXPECT_EQ(statuses().last(), QStringLiteral("Found a ") + label);
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_TRUE(frmMessages::instance().isVisible());
    EXPECT_TRUE(frmTaskbar::instance().txtTerminal.Text().isEmpty())
        << "the terminal starts on an empty page";
    // The TCP connect sets the reply time-out; the serial one leaves it.
    EXPECT_EQ(modReply::DefaultReplyTimeout, tcp ? 5000 : 7000);

    // A serial logger hears its password before the identification and again in it; a
    // TCP logger only in it.
    const QList<QByteArray> heard = logger.sim.logger.commandsReceived();
    EXPECT_EQ(heard.count("pw"), tcp ? 1 : 2);
    EXPECT_EQ(heard.first(), tcp ? QByteArray("Q /H/r") : QByteArray("pw"));
    EXPECT_TRUE(heard.contains("TEST0"));

    if (!tcp) {
        EXPECT_EQ(frmTaskbar::instance().MSComm1.Settings(), QStringLiteral("9600,N,8,1"));
        EXPECT_EQ(frmTaskbar::instance().MSComm1.Handshaking(), 0);
    }
    // The link is still open: a command reaches the logger.
    logger.sim.logger.clearReceived();
    modCommand::SendCommand(QStringLiteral("P31"));
    EXPECT_TRUE(testenv::PumpUntil([&] { return logger.sim.logger.commandsReceived().contains("P31"); }));
}

// A logger that does not answer: the identification fails, which is said, and the
// link stays open for the terminal; started from a command line the program ends.
TEST_P(ConnectOver, ASilentLoggerIsReportedAndACommandLineRunEnds) {
    const bool tcp = GetParam() == Via::Tcp;
    struct Case {
        bool terminalOpen;
        bool showMessages;
        bool commandLine;
    };
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.silent = true;
    Reachable logger(scenario, home, GetParam());
    ASSERT_TRUE(logger.mapped);
    configure(QStringLiteral("VX422"), logger.fields);
    const QString label = QStringLiteral("VX422") + logger.where();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.terminalOpen << c.showMessages << c.commandLine);
        modMaintenanceState::TerminalOpen = c.terminalOpen;
        modOptions::ShowMessages = c.showMessages;
        modPanelState::CommandLine = c.commandLine ? QStringLiteral("::3 %STATUS") : QString();
        frmTaskbar::instance().txtTerminal.setText(QStringLiteral("old page"));
        mark();

        connect();

        EXPECT_FALSE(modConnect::VeloMinerConnected);
        const QStringList shown = newStatuses();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first(), QStringLiteral("Looking for a ") + label + QStringLiteral(" ..."));
        // After the identification's own line, the failure and, for the terminal, the link's state.
        QStringList expected{QStringLiteral("Could not Find a ") + label};
        if (c.terminalOpen && !c.commandLine)
            expected << (tcp ? QStringLiteral("Not Connected")
                             : QStringLiteral("Connected to Com 4 @ 9600,N,8,1"));
        EXPECT_EQ(shown.mid(shown.indexOf(expected.first())), expected);
        EXPECT_EQ(boxTexts(), c.showMessages ? QStringList{QStringLiteral("Could not find a ") + label +
                                                           QStringLiteral(".     ")}
                                             : QStringList());
        EXPECT_FALSE(frmMessages::instance().isVisible());
        EXPECT_EQ(ends, c.commandLine ? std::vector<int>{modPanelState::kExitNotDone} : std::vector<int>{});
        if (!c.commandLine) {
            EXPECT_TRUE(frmTaskbar::instance().txtTerminal.Text().isEmpty());
        }
        EXPECT_TRUE(logger.sim.logger.received().contains("TEST0")) << "the identification was tried";
        logger.sim.logger.clearReceived();
    }
}

INSTANTIATE_TEST_SUITE_P(Link, ConnectOver, ::testing::Values(Via::Pty, Via::Tcp));

// A TCP port where nothing listens: five polls, then the identification fails.
TEST_F(Connect, AnUnreachableTcpLoggerFailsAfterItsPolls) {
    const testenv::RefusingPort nowhere;
    const quint16 port = nowhere.port();
    ASSERT_NE(port, 0);
    configure(QStringLiteral("VX422"), TcpFields(port));

    const platform::Stopwatch watch;
    connect();

    EXPECT_FALSE(modConnect::VeloMinerConnected);
    EXPECT_FALSE(modReceive::TcpConnected);
    const QString label = QStringLiteral("VX422 at 127.0.0.1:") + QString::number(port);
    EXPECT_EQ(statuses().last(), QStringLiteral("Could not Find a ") + label);
    // The socket's own error box comes first.
    const auto& boxes = responder.boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, QStringLiteral(" veloMiner KoHaul"));
    EXPECT_EQ(boxes.back().text, QStringLiteral("Could not find a ") + label + QStringLiteral(".     "));
    // Five pauses of a second and the identification's waits, scaled: well under this.
    EXPECT_LT(watch.elapsedMs(), 20000 * platform::TimeScale() + 2000);
}

// A stored link that cannot be used is named as it stands, with no socket and no wait: an
// address or port no connection can be made to (found.ini written by hand), a COM port
// whose device is not there. Started from a command line the program ends.
TEST_F(Connect, AStoredLinkThatCannotBeUsedIsNamed) {
    const QString device = home.root() + QStringLiteral("/no-such-device");
    home.writeFile(QStringLiteral("comports.ini"), "COM5=" + device.toUtf8() + "\r\n");
    platform::SetComPortMapFolder(home.appPath());
    const QString missingStatus =
        QStringLiteral("Can't Connect to Com 5 : ") + device + QStringLiteral(" does not Exist");
    const QString missingBox = QStringLiteral("Can't Connect to Com 5 : its device ") + device +
                               QStringLiteral(
                                   " does not exist. Connect the serial port or adapter, or give Com 5 "
                                   "its device in comports.ini in the install folder.     ");
    const QString port = QStringLiteral("is no port number (a whole number from 1 to 65535)");
    struct Case {
        const char* name;
        LinkFields fields;
        QString status;
        QString box;
        bool commandLine;
        bool terminalOpen = false;  // its caption then says the link is down
    };
    const Case cases[] = {
        {"address and port",
         {QStringLiteral("127.0.0. 1:abc45551"), {}, {}, {}, {}, {}},
         QStringLiteral("The Address of the VX422 at 127.0.0. 1:abc45551 cannot be Used"),
         QStringLiteral("The address stored for the VX422, 127.0.0. 1:abc45551, cannot be used: its address "
                        "\"127.0.0. 1\" is no host name or IP address, and its port \"abc45551\" ") +
             port + QStringLiteral(". Change it with Set Com in the veloMiner's window.     "),
         false},
        {"port 0, from a command line",
         {QStringLiteral("weir-7.site:0"), {}, {}, {}, {}, {}},
         QStringLiteral("The Address of the VX422 at weir-7.site:0 cannot be Used"),
         QStringLiteral("The address stored for the VX422, weir-7.site:0, cannot be used: its port \"0\" ") +
             port + QStringLiteral(". Change it with Set Com in the veloMiner's window.     "),
         true},
        {"serial", SerialFields(5), missingStatus, missingBox, false},
        {"address, for the terminal",
         {QStringLiteral("127.0.0.1:77000"), {}, {}, {}, {}, {}},
         QStringLiteral("The Address of the VX422 at 127.0.0.1:77000 cannot be Used"),
         QStringLiteral(
             "The address stored for the VX422, 127.0.0.1:77000, cannot be used: its port \"77000\" ") +
             port + QStringLiteral(". Change it with Set Com in the veloMiner's window.     "),
         false,
         true},
        {"serial, for the terminal", SerialFields(5), missingStatus, missingBox, false, true},
        {"modem, from a command line", ModemFields(5), missingStatus, missingBox, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(QStringLiteral("VX422"), c.fields);
        modPanelState::CommandLine = c.commandLine ? QStringLiteral("::3 %STATUS") : QString();
        modMaintenanceState::TerminalOpen = c.terminalOpen;
        const int sockets = modEthernet::SocketIndex;
        mark();

        connect();

        EXPECT_FALSE(modConnect::VeloMinerConnected);
        QStringList expected{c.status};
        if (c.terminalOpen) expected << QStringLiteral("Not Connected");
        EXPECT_EQ(newStatuses().mid(newStatuses().indexOf(c.status)), expected);
        EXPECT_EQ(boxTexts(), QStringList{c.box});
        EXPECT_EQ(modEthernet::SocketIndex, sockets) << "no socket was tried";
        EXPECT_EQ(ends, c.commandLine ? std::vector<int>{modPanelState::kExitNotDone} : std::vector<int>{});
    }
}

// A COM port map that cannot be read by the time a port is opened (a pipe put in its place
// since the start; another user's link is refused alike): the box that sends the user to it
// says why it was not read, and that the port's device is the default one.
TEST_F(Connect, AComPortMapThatCannotBeReadIsSaidWhereTheBoxSendsTheUserToIt) {
    platform::SetComPortMapFolder(home.appPath());
    const QString map = home.file(QStringLiteral("comports.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(map).constData(), 0600), 0);
    configure(QStringLiteral("VX422"), SerialFields(9));
    mark();

    connect();

    EXPECT_FALSE(modConnect::VeloMinerConnected);
    const QStringList boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1);
    // Whether the default device is missing, has no port or may not be opened, the map is said.
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Can't Connect to Com 9 : ")));
    EXPECT_TRUE(boxes[0].endsWith(
        QStringLiteral(". The COM port map ") + map +
        QStringLiteral(" could not be read (it is not a regular file), so COM ports 1 to 16 "
                       "are /dev/ttyS0 to /dev/ttyS15 until it can be.     ")))
        << boxes[0].toStdString();
}

// The identified model must be the stored one: the stored text holds the first five
// characters of the model the logger named, letter case included.
TEST_F(Connect, TheStoredModelMustHoldTheFirstFiveCharactersOfTheIdentifiedOne) {
    struct Case {
        const char* simModel;
        const char* ident;  // "" = the model's own
        const char* stored;
        const char* found;
        bool connected;
    };
    const Case cases[] = {
        {"VX422", "", "VX422", "VX422", true},
        {"VX72", ":51,7", "VX722 Series 3", "VX72", true},
        {"VX72", ":514,4", "VX72 Series 1", "VX72 with a Display", true},
        {"VX722", "", "VX422", "VX722", false},
        {"VX422", "", "vx422", "VX422", false},
        {"VX422", "", "VX42", "VX422", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto scenario = sim::Scenario::forModel(QLatin1String(c.simModel));
        if (*c.ident) scenario.ident = QLatin1String(c.ident);
        Reachable logger(scenario, home, Via::Tcp);
        ASSERT_TRUE(logger.mapped);
        configure(QLatin1String(c.stored), logger.fields);
        mark();

        connect();

        EXPECT_EQ(modIdentify::FoundModel[1], QLatin1String(c.found));
        EXPECT_EQ(modConnect::VeloMinerConnected, c.connected);
        const QString label = QLatin1String(c.stored) + logger.where();
        EXPECT_EQ(newStatuses().last(),
                  (c.connected ? QStringLiteral("Found a ") : QStringLiteral("Could not Find a ")) + label);
        EXPECT_EQ(boxTexts().size(), c.connected ? 0u : 1u);
    }
}

// The link type comes from the record; the ":" test wins. A closing options window, or
// no logger selected, stops the connect before any link is touched.
TEST_F(Connect, LinkTypeFromTheRecordAndNothingTouchedWhenTheWindowCloses) {
    struct Case {
        LinkFields fields;
        links::LinkType type;
    };
    const Case cases[] = {
        {{QStringLiteral("4"), QStringLiteral("5551234"), QString(), QString(), QStringLiteral("1"),
          QString()},
         links::LinkType::RS232},
        {{QStringLiteral("4"), QStringLiteral("5551234"), QString(), QString(), QString(), QString()},
         links::LinkType::Dialup},
        {{QStringLiteral("10.0.0.7:4001"), QStringLiteral("5551234"), QStringLiteral("ATZ"),
          QStringLiteral("19200"), QString(), QString()},
         links::LinkType::Ethernet},
        {{QStringLiteral("4"), QString(), QString(), QString(), QString(), QString()},
         links::LinkType::RS232},
    };
    modPanelState::AbortRequested = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.portOrAddress.toStdString() + "," + c.fields.stopBits.toStdString());
        configure(QStringLiteral("VX722"), c.fields);
        modConnect::VeloMinerConnected = true;
        connect();
        EXPECT_EQ(modMaintenanceState::LinkType, c.type);
        EXPECT_FALSE(modConnect::VeloMinerConnected);
    }
    modPanelState::AbortRequested = false;
    for (const int slot : {0, 51}) {
        vm::CurrentVeloMiner = slot;
        modMaintenanceState::LinkType = links::LinkType::None;
        modConnect::VeloMinerConnected = true;
        connect(slot);
        EXPECT_FALSE(modConnect::VeloMinerConnected);
        EXPECT_EQ(modMaintenanceState::LinkType, links::LinkType::None);
    }
    EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());
    EXPECT_EQ(modEthernet::SocketIndex, 0);
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_TRUE(ends.empty());
}

// The serial line as the record gives it; settings the port cannot take are said.
TEST_F(Connect, TheSerialLineTakesTheRecordsSettingsOrSaysItCannot) {
    struct Case {
        const char* parity;
        const char* flow;
        QString settings;  // "" = refused
        int handshaking;
        bool commandLine;
    };
    const Case cases[] = {
        {"None", "NOFC", QStringLiteral("9600,N,8,1"), 0, false},
        {"Odd", "SWFC", QStringLiteral("9600,O,8,1"), 1, false},
        {"Even", "HWFC", QStringLiteral("9600,E,8,1"), 2, false},
        // The letter the port search stores, either case, and the two other parities.
        {"N", "SWFC", QStringLiteral("9600,N,8,1"), 1, false},
        {"e", "NOFC", QStringLiteral("9600,E,8,1"), 0, false},
        {"Mark", "NOFC", QStringLiteral("9600,M,8,1"), 0, false},
        {"S", "NOFC", QStringLiteral("9600,S,8,1"), 0, false},
        // A word that is no flow control leaves the handshaking as it was.
        {"Odd", "RTS", QStringLiteral("9600,O,8,1"), 2, false},
        {"Pink", "NOFC", QString(), 2, false},
        {"Pink", "NOFC", QString(), 2, true},
    };
    auto& hub = platform::FakeSerialHub::instance();
    hub.install();
    platform::FakeSerialLine* line = hub.addLine(QStringLiteral("/dev/ttyS3"));
    sim::LoggerSim logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    sim::FakeSerialTransport transport(&logger, line);
    auto& comm = frmTaskbar::instance().MSComm1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parity) + " " + c.flow);
        LinkFields fields = SerialFields(4);
        fields.parityOrInit = QLatin1String(c.parity);
        fields.flow = QLatin1String(c.flow);
        configure(QStringLiteral("VX722 Series 2"), fields);
        modPanelState::CommandLine = c.commandLine ? QStringLiteral("::3 %STATUS") : QString();
        ASSERT_EQ(comm.setHandshaking(2), 0);
        mark();

        connect();

        const bool refused = c.settings.isEmpty();
        EXPECT_EQ(modConnect::VeloMinerConnected, !refused);
        EXPECT_EQ(line->hostOpen(), !refused);
        EXPECT_EQ(comm.Handshaking(), c.handshaking);
        if (!refused) {
            EXPECT_EQ(comm.Settings(), c.settings);
            EXPECT_EQ(line->settings().parity, c.settings.at(5).toLatin1());
            EXPECT_EQ(line->settings().handshaking, c.handshaking);
            EXPECT_TRUE(boxTexts().isEmpty());
        } else {
            const QString text = QStringLiteral("The Port Settings 9600,,8,1 were Refused by Com 4");
            EXPECT_EQ(newStatuses().last(), text);
            EXPECT_EQ(boxTexts(), QStringList{text + QStringLiteral(".     ")});
            EXPECT_EQ(ends,
                      c.commandLine ? std::vector<int>{modPanelState::kExitNotDone} : std::vector<int>{});
        }
        modRS232::CloseComPort();
    }
}

// A connect for the terminal: its window closed before the connect does nothing; closed
// during it, a failure ends without a word; open, the terminal's caption tells.
TEST_F(Connect, AConnectForTheTerminalFollowsItsWindow) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    Reachable logger(scenario, home, Via::Tcp);
    ASSERT_TRUE(logger.mapped);
    configure(QStringLiteral("VX422"), logger.fields);
    const QString label = QStringLiteral("VX422") + logger.where();
    modPanelState::TerminalConnecting = true;
    modPanelState::CommandLine = QStringLiteral("::3 %STATUS%");

    // Closed before: nothing at all, and no connection left from before.
    modConnect::VeloMinerConnected = true;
    connect();
    EXPECT_FALSE(modConnect::VeloMinerConnected);
    EXPECT_EQ(modEthernet::SocketIndex, 0);
    EXPECT_TRUE(statuses().isEmpty());
    EXPECT_FALSE(frmMessages::instance().isVisible());

    // Open: the statuses go to the terminal's caption, the messages window stays away.
    modMaintenanceState::TerminalOpen = true;
    frmTerminal::instance();
    frmTaskbar::instance().txtTerminal.setText(QStringLiteral("old page"));
    connect();
    EXPECT_TRUE(modConnect::VeloMinerConnected);
    EXPECT_EQ(frmTerminal::instance().windowTitle(), QStringLiteral(" Connected to the ") + label);
    EXPECT_FALSE(frmMessages::instance().isVisible());
    EXPECT_TRUE(frmTaskbar::instance().txtTerminal.Text().isEmpty());
    modEthernet::CloseEthernet();

    // Closed during a connect that fails (its unload closes the link): no status line
    // after it, no box, the program goes on.
    auto silentScenario = scenario;
    silentScenario.silent = true;
    Reachable silent(silentScenario, home, Via::Tcp);
    configure(QStringLiteral("VX422"), silent.fields);
    QObject scope;
    QTimer::singleShot(0, &scope, [] {
        modMaintenanceState::TerminalOpen = false;
        frmTerminal::unloadInstance();
    });
    mark();
    connect();
    EXPECT_FALSE(modConnect::VeloMinerConnected);
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(newStatuses().isEmpty());
    EXPECT_FALSE(frmTerminal::isLoaded());
}

// COM 5 is the fake line of a modem with a VX722 behind it.
class ConnectModem : public Connect {
protected:
    void SetUp() override {
        Connect::SetUp();
        hub.install();
        line = hub.addLine(QStringLiteral("/dev/ttyS4"));
        transport = std::make_unique<sim::FakeSerialTransport>(&modem, line);
        configure(QStringLiteral("VX722 Series 3"), ModemFields(5));
        modOptions::ModemTimeout = QStringLiteral("45");
    }
    void TearDown() override {
        modRS232::CloseComPort();
        transport.reset();
        Connect::TearDown();
    }
    // The modem heard these in this order.
    void expectOrder(const QStringList& order) {
        for (qsizetype i = 0; i < order.size(); ++i) {
            EXPECT_GE(modem.indexOf(order[i]), 0) << order[i].toStdString();
            if (i > 0) {
                EXPECT_LT(modem.indexOf(order[i - 1]), modem.indexOf(order[i])) << order[i].toStdString();
            }
        }
    }

    platform::FakeSerialHub& hub = platform::FakeSerialHub::instance();
    sim::LoggerSim logger{sim::Scenario::forModel(QStringLiteral("VX722"))};
    sim::ModemStage modem{&logger};
    platform::FakeSerialLine* line = nullptr;
    std::unique_ptr<sim::FakeSerialTransport> transport;
};

TEST_F(ConnectModem, HangsUpChecksTheModemDialsAndIdentifiesTheLogger) {
    vm::LoggerPassword[1] = QStringLiteral("pw");
    modReply::DefaultReplyTimeout = 7000;

    connect();

    EXPECT_TRUE(modConnect::VeloMinerConnected);
    EXPECT_EQ(modMaintenanceState::LinkType, links::LinkType::Dialup);
    const QString label = QStringLiteral("VX722 Series 3 via the Modem on Com 5");
    EXPECT_EQ(modJobs::VeloMinerLabel, label);
    EXPECT_EQ(statuses(),
              (QStringList{QStringLiteral("Looking for a Modem on Com 5 ..."),
                           QStringLiteral("Found a Modem on Com 5"), QStringLiteral("Dialling 5551234 ..."),
                           QStringLiteral("Connected to 5551234 at 9600 baud"),
                           QStringLiteral("Looking for a ") + label, QStringLiteral("Found a ") + label}));
    EXPECT_TRUE(responder.boxes().empty());
    // The modem's port: its own rate, 8N1, hardware handshaking.
    EXPECT_EQ(line->settings().baud, 19200);
    EXPECT_EQ(line->settings().handshaking, 2);
    expectOrder({QStringLiteral("command ath0"), QStringLiteral("command ate0v1"),
                 QStringLiteral("command ATQ0V1"), QStringLiteral("dial 5551234"),
                 QStringLiteral("connect 5551234")});
    EXPECT_TRUE(modem.online());
    // The logger at the far end hears its password twice, then the identification.
    const QList<QByteArray> heard = logger.commandsReceived();
    EXPECT_EQ(heard.count("pw"), 2);
    EXPECT_EQ(heard.first(), QByteArray("pw"));
    EXPECT_TRUE(heard.contains("TEST0"));
    // The dial's time-out was its own.
    EXPECT_EQ(modReply::DefaultReplyTimeout, 7000);
}

// The port's close hangs a call up: "+++" after the guard time's silence, then the commands
// once the modem has answered "OK", so none of them goes down the call to the logger. A
// modem that does not take the escape is sent nothing more; closing the port (DTR) ends
// the call.
TEST_F(ConnectModem, TheHangUpEscapesTheCallBeforeItsCommands) {
    for (const bool takesEscape : {true, false}) {
        SCOPED_TRACE(takesEscape ? "the modem takes the escape" : "the modem wants a longer guard time");
        modem.settings().guardMs = takesEscape ? 1000 : 4000;
        connect();
        ASSERT_TRUE(modem.online());
        logger.clearReceived();
        modem.clearEvents();
        modRS232::CloseComPort();
        if (takesEscape)
            expectOrder({QStringLiteral("escape"), QStringLiteral("command ath0"),
                         QStringLiteral("carrier down"), QStringLiteral("command atz"),
                         QStringLiteral("port closed")});
        else
            expectOrder({QStringLiteral("port closed"), QStringLiteral("hang up on DTR")});
        const QByteArray heard = logger.received();
        EXPECT_FALSE(heard.contains("ath0") || heard.contains("atz")) << heard.toStdString();
        EXPECT_FALSE(modem.callUp());
    }
}

}  // namespace

namespace {

// The rate of the call from the modem's own result line.
TEST_F(ConnectModem, TheCallsRateComesFromItsConnectLine) {
    struct Case {
        QByteArray result;
        QString speed;
    };
    const Case cases[] = {
        {"CONNECT 9600", QStringLiteral("9600")},
        {"CONNECT 115200", QStringLiteral("115200")},
        {"CONNECT 2400/ARQ", QStringLiteral("2400/ARQ")},
        {"CONNECT", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        modem.settings().connectResult = c.result;
        mark();
        connect();
        EXPECT_TRUE(modConnect::VeloMinerConnected);
        EXPECT_TRUE(newStatuses().contains(QStringLiteral("Connected to 5551234 at ") + c.speed +
                                           QStringLiteral(" baud")))
            << newStatuses().join(QLatin1Char('|')).toStdString();
        modRS232::CloseComPort();  // the port's close hangs the modem up
    }
}

// What goes wrong with the modem is said; text left in the reply buffer from before never
// passes for its answer; a run from the command line ends.
TEST_F(ConnectModem, ModemFailuresAreReported) {
    struct Case {
        const char* name;
        int port;              // 6: a line with no modem on it
        QString bufferBefore;  // in the reply buffer when the connect starts
        bool answers;
        int dialDelayMs;
        QString modemTimeout;
        bool commandLine;
        bool dialFails;            // else: no modem
        bool iconProgram = false;  // the command line sends a program icon's file
    };
    const QString connectBefore = QStringLiteral("\r\nCONNECT 9600\r\n");
    const Case cases[] = {
        {"no modem", 6, QString(), true, 200, QStringLiteral("45"), false, false},
        {"no modem, an OK from before", 6, QStringLiteral("\r\nOK\r\n"), true, 200, QStringLiteral("45"),
         false, false},
        {"no modem, from the command line", 6, QString(), true, 200, QStringLiteral("45"), true, false},
        {"no carrier", 5, QString(), false, 200, QStringLiteral("45"), false, true},
        {"no carrier, a CONNECT from before", 5, connectBefore, false, 200, QStringLiteral("45"), false,
         true},
        {"no answer within the modem time-out", 5, QString(), true, 100000, QStringLiteral("1"), false, true},
        // A failed dial ends only the run of a program icon.
        {"no carrier, from the command line", 5, QString(), false, 200, QStringLiteral("45"), true, true},
        {"no carrier, a program icon", 5, QString(), false, 200, QStringLiteral("45"), true, true, true},
    };
    hub.addLine(QStringLiteral("/dev/ttyS5"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(QStringLiteral("VX722 Series 3"), ModemFields(c.port));
        modem.settings().answers = c.answers;
        modem.settings().dialDelayMs = c.dialDelayMs;
        modOptions::ModemTimeout = c.modemTimeout;
        modPanelState::CommandLine = c.commandLine ? QStringLiteral("::3 %STATUS") : QString();
        if (c.iconProgram) modPanelState::CommandLine = QStringLiteral("::3 /srv/programs/site.cmd");
        modPanelState::RunMode = c.iconProgram ? QStringLiteral("IconProgram") : QString();
        modReply::DefaultReplyTimeout = 7000;
        frmTaskbar::instance().txtCharacterWindow.setText(c.bufferBefore);
        modem.clearEvents();
        mark();

        connect();

        EXPECT_FALSE(modConnect::VeloMinerConnected);
        EXPECT_EQ(modReply::DefaultReplyTimeout, 7000);
        EXPECT_TRUE(frmTaskbar::instance().MSComm1.PortOpen()) << "the caller closes the port";
        const bool endsRun = c.dialFails ? c.iconProgram : c.commandLine;
        EXPECT_EQ(ends, endsRun ? std::vector<int>{modPanelState::kExitNotDone} : std::vector<int>{});
        const QString port = QString::number(c.port);
        QStringList tail;
        QString box;
        if (c.dialFails) {
            // The modem's word for the call that failed, where it gave one.
            const QString why = c.answers ? QString() : QStringLiteral(" : NO CARRIER");
            tail << QStringLiteral("Could Not Dial 5551234") + why;
            if (!endsRun) tail << QStringLiteral("Connected to Com 5 @ 19200,N,8,1");
            box = QStringLiteral("Could not dial 5551234") + why + QStringLiteral(".     ");
            EXPECT_GE(modem.indexOf(QStringLiteral("dial 5551234")), 0);
        } else {
            tail << QStringLiteral("Could Not Find a Modem on Com ") + port;
            box = QStringLiteral("Could not find a modem on com ") + port + QStringLiteral(".     ");
            EXPECT_FALSE(frmMessages::instance().isVisible());
        }
        const QStringList shown = newStatuses();
        EXPECT_EQ(shown.mid(shown.size() - tail.size()), tail) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(boxTexts(), QStringList{box});
        EXPECT_TRUE(logger.commandsReceived().isEmpty()) << "nothing reached the logger";
        modRS232::CloseComPort();
    }
}

// With a language in use the texts are built from its entries; the modem's "Looking for"
// line stays English.
TEST_F(ConnectModem, TextsComeFromTheLanguageTable) {
    modLanguage::LanguageInUse = true;
    for (const int entry : {313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326, 394})
        modLanguage::SetLangText(entry, QStringLiteral("L%1").arg(entry));
    const QString label = QStringLiteral("VX722 Series 3 via the Modem on Com 5");

    connect();
    EXPECT_EQ(statuses(),
              (QStringList{QStringLiteral("L314 5 ..."), QStringLiteral("L315 5"),
                           QStringLiteral("L317 5551234 ..."), QStringLiteral("L319 5551234 L320 9600 L321"),
                           QStringLiteral("Looking for a ") + label, QStringLiteral("L325 ") + label}));
    modRS232::CloseComPort();

    modem.settings().answers = false;
    mark();
    connect();
    EXPECT_EQ(
        newStatuses().mid(newStatuses().size() - 2),
        (QStringList{QStringLiteral("L318 5551234 : NO CARRIER"), QStringLiteral("L324 5 @ 19200,N,8,1")}));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("L318 5551234 : NO CARRIER.     ")});
    modRS232::CloseComPort();

    hub.addLine(QStringLiteral("/dev/ttyS5"));
    configure(QStringLiteral("VX722 Series 3"), ModemFields(6));
    mark();
    connect();
    EXPECT_EQ(newStatuses().last(), QStringLiteral("L316 6"));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("L316 6.     ")});
    modRS232::CloseComPort();

    // The serial and TCP texts, and the terminal's: a TCP logger that does not answer.
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.silent = true;
    Reachable tcp(scenario, home, Via::Tcp);
    configure(QStringLiteral("VX422"), tcp.fields);
    const QString tcpLabel = QStringLiteral("VX422") + tcp.where();
    modMaintenanceState::TerminalOpen = true;
    mark();
    connect();
    EXPECT_EQ(newStatuses().first(), QStringLiteral("L322 ") + tcpLabel + QStringLiteral(" ..."));
    EXPECT_EQ(newStatuses().mid(newStatuses().size() - 2),
              (QStringList{QStringLiteral("L323 ") + tcpLabel, QStringLiteral("L394")}));
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("L323 ") + tcpLabel + QStringLiteral(".     ")});

    platform::FakeSerialLine* serialLine = hub.addLine(QStringLiteral("/dev/ttyS3"));
    sim::LoggerSim serialLogger(sim::Scenario::forModel(QStringLiteral("VX722")));
    sim::FakeSerialTransport serialTransport(&serialLogger, serialLine);
    configure(QStringLiteral("VX722"), SerialFields(4));
    modPanelState::TerminalConnecting = true;
    frmTerminal::instance();
    connect();
    EXPECT_TRUE(modConnect::VeloMinerConnected);
    EXPECT_EQ(frmTerminal::instance().windowTitle(), QStringLiteral(" L326 VX722 on Com 4"));
    modRS232::CloseComPort();
}

}  // namespace
