#include "library/modCommand.h"
#include "platform/ComPortMap.h"
#include "platform/FakeSerial.h"
#include "tests/sim/PtyTransport.h"
#include "tests/unload_support/UnloadTestSupport.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modIdentify.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace unloadtest;
namespace vms = modVeloMinerSettings;

// A logger whose test reply is the given text; an empty text leaves TEST1 unanswered.
void AnswerTest0With(sim::LoggerSim& logger, const QByteArray& text, bool answerTest1 = true) {
    logger.commands().addWord(
        "TEST0", sim::Access::Unlocked,
        [text](sim::LoggerSim& l, const sim::CommandLine&) { l.reply("T," + text + "\r\n"); });
    if (!answerTest1) logger.commands().addWord("TEST1", sim::Access::Unlocked, [](auto&, const auto&) {});
}

class Identify : public UnloadTest {};

TEST_F(Identify, TestReplyNamesTheModelAndTheMajorVersion) {
    struct Case {
        const char* reply;
        const char* model;
        int version;  // from 99 before
    };
    const Case cases[] = {
        {"veloMiner 422 ;Firmware Version Number 5.12;Serial 123456", "VX422", 5},
        {"veloMiner 42 ;Firmware Version Number 3.10", "VX42", 3},
        {"veloMiner 42 ;Firmware Version Number 4.50", "VX42", 4},
        {"veloMiner 47 ;Firmware Version Number 5.50", "VX47", 6},
        {"VELOMINER 43 ;FIRMWARE VERSION NUMBER 2.00", "VX43", 2},
        {"veloMiner 43 ;Firmware Version Number beta", "VX43", 99},
        {":5266,5 VX722              1.23 Ready", "VX722", 99},
        {":553466,7 VX937", "VX937", 99},
        {":514,4 with display", "VX72", 99},
        // The older code counts only within the first 25 characters.
        {"Firmware 1.23, code at :5266,5", "", 99},
        {"nothing we know", "", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        TcpLogger logger(sim::Scenario::forModel("VX422"));
        AnswerTest0With(logger.logger, c.reply);
        ASSERT_TRUE(ConnectTcp(logger));
        modIdentify::FirmwareMajorVersion = 99;
        modIdentify::FoundModel[0] = QStringLiteral("stale");
        EXPECT_TRUE(modIdentify::IdentifyLogger(QStringLiteral("9600")));
        EXPECT_EQ(modIdentify::FoundModel[0], QLatin1String(c.model)) << "TCP: the entry of port 0";
        EXPECT_EQ(modIdentify::FirmwareMajorVersion, c.version);
        const bool jobBased = QByteArray(c.model).startsWith("VX4");
        const QList<QByteArray> sent =
            jobBased ? QList<QByteArray>{"/H TEST0", "TEST1"} : QList<QByteArray>{"/H TEST0"};
        EXPECT_EQ(logger.logger.commandsReceived(), sent);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Identify, UnansweredQueriesAndStops) {
    modOptions::ShowMessages = true;
    {
        SCOPED_TRACE("TEST1 unanswered");
        TcpLogger logger(sim::Scenario::forModel("VX422"));
        AnswerTest0With(logger.logger, "veloMiner 422 ;Firmware Version Number 5.12", false);
        ASSERT_TRUE(ConnectTcp(logger, 1));
        EXPECT_FALSE(modIdentify::IdentifyLogger(QStringLiteral("9600")));
        EXPECT_EQ(modIdentify::FoundModel[0], QStringLiteral("VX422"));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Connection Failed.     "));
        EXPECT_TRUE(modMessages::ErrorShown);
    }
    {
        SCOPED_TRACE("silent logger");
        boxes.clear();
        auto silent = sim::Scenario::forModel("VX722");
        silent.silent = true;
        TcpLogger logger(silent);
        ASSERT_TRUE(ConnectTcp(logger, 1));
        EXPECT_FALSE(modIdentify::IdentifyLogger(QStringLiteral("9600")));
        EXPECT_EQ(boxes.boxes().size(), 1u);
    }
    {
        SCOPED_TRACE("stop");
        boxes.clear();
        TcpLogger logger(sim::Scenario::forModel("VX722"));
        ASSERT_TRUE(ConnectTcp(logger));
        modUnloadState::CommsAbort = true;
        EXPECT_FALSE(modIdentify::IdentifyLogger(QStringLiteral("9600"))) << "asked, then the stop is seen";
        EXPECT_EQ(logger.logger.commandsReceived(), QList<QByteArray>{"/H TEST0"});
        // On a COM link nothing is sent at all.
        logger.logger.clearReceived();
        modCommand::ConnectionType = QStringLiteral("ComPort");
        EXPECT_FALSE(modIdentify::IdentifyLogger(QStringLiteral("9600")));
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

class BaudScan : public UnloadTest {
protected:
    // A logger on a pseudo-terminal that is COM 4.
    void Attach(sim::PtyTransport& pty) {
        ASSERT_TRUE(pty.open());
        home.writeFile(QStringLiteral("comports.ini"), ("COM4=" + pty.slavePath() + "\r\n").toUtf8());
        platform::SetComPortMapFolder(home.appPath());
    }
    QStringList TriedRates() const {
        QStringList rates;
        for (const QString& line : log().split(QStringLiteral("\r\n")))
            if (line.contains(QStringLiteral(": Trying "))) rates << line.section(QLatin1Char(' '), -6, -6);
        return rates;
    }
};

TEST_F(BaudScan, FindsTheRateTheLoggerListensAtAndIdentifiesIt) {
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 100;
    modOptions::UnloadAll = true;
    modMessages::SmartVisible = true;
    frmSmart& window = frmSmart::instance();
    auto scenario = sim::Scenario::forModel("VX722");
    scenario.baud = 19200;
    sim::LoggerSim logger(scenario);
    sim::PtyTransport pty(&logger);
    Attach(pty);
    vms::CurrentVeloMiner = 4;

    modRS232::ScanComPortBaudRates(4, QStringLiteral("127"));
    EXPECT_TRUE(modRS232::ProbeFound);
    EXPECT_FALSE(modRS232::PortSearchRunning);
    EXPECT_EQ(TriedRates(),
              (QStringList{QStringLiteral("115200"), QStringLiteral("57600"), QStringLiteral("56000"),
                           QStringLiteral("38400"), QStringLiteral("28800"), QStringLiteral("19200")}));
    auto& comm = frmTaskbar::instance().MSComm1;
    EXPECT_TRUE(comm.PortOpen()) << "the port stays open for the unload";
    EXPECT_EQ(comm.Settings(), QStringLiteral("19200,N,8,1"));
    EXPECT_EQ(comm.Handshaking(), 1);
    EXPECT_EQ(vms::ConnectionTimeout[4], 10);
    EXPECT_EQ(modIdentify::FoundModel[4], QStringLiteral("VX722"));
    EXPECT_TRUE(log().contains(QStringLiteral(": Found a VX722 at 19200 baud on Com 4")));
    EXPECT_EQ(window.pbStatus.maximum(), 11);
    EXPECT_EQ(window.pbStatus.value(), 0);
    const QList<QByteArray> heard = logger.commandsReceived();
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.constLast(), QByteArray("/H TEST0"));
}

TEST_F(BaudScan, PortWithoutLoggerTriesEveryRateAndStaysOpenAtTheLast) {
    modOptions::SaveLogFile = true;
    modOptions::LogFileSize = 100;
    auto scenario = sim::Scenario::forModel("VX722");
    scenario.baud = 600;  // a rate the scan does not try
    sim::LoggerSim logger(scenario);
    sim::PtyTransport pty(&logger);
    Attach(pty);

    modRS232::ScanComPortBaudRates(4, QStringLiteral("127"));
    EXPECT_FALSE(modRS232::ProbeFound);
    EXPECT_FALSE(modRS232::PortSearchRunning);
    EXPECT_EQ(TriedRates().size(), 11);
    EXPECT_EQ(TriedRates().constLast(), QStringLiteral("1200"));
    EXPECT_EQ(frmTaskbar::instance().MSComm1.Settings(), QStringLiteral("1200,N,8,1"));
}

TEST_F(BaudScan, BusyPortOrStopEndsTheScan) {
    auto& hub = platform::FakeSerialHub::instance();
    hub.install();
    hub.addLine(QStringLiteral("/dev/ttyS3"))->setBusy(true);
    modRS232::ScanComPortBaudRates(4, QStringLiteral("127"));
    EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("4"));
    EXPECT_FALSE(modRS232::ProbeFound);
    EXPECT_FALSE(modRS232::PortSearchRunning) << "later status lines pause again";

    modUnloadState::CommsAbort = true;
    modRS232::ScanComPortBaudRates(4, QStringLiteral("127"));
    EXPECT_FALSE(modRS232::PortSearchRunning);
    EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("4")) << "nothing was tried";
}

}  // namespace
