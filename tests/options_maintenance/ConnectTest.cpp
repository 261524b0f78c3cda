// The connection to a configured logger against the logger simulator: over TCP on
// loopback, a pseudo-terminal mapped to a COM port, and the fake serial line with a
// simulated modem in front of the logger.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <memory>
#include <vector>

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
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
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "tests/library/DialogueTestSupport.h"
#include "tests/sim/FakeSerialTransport.h"
#include "tests/sim/ModemStage.h"
#include "tests/sim/TcpTransport.h"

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

    std::vector<int> ends;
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
    logger.sim.close();
}

INSTANTIATE_TEST_SUITE_P(Link, ConnectOver, ::testing::Values(Via::Pty, Via::Tcp));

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

}  // namespace
