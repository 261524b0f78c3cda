/*
 * Tests how a logger is identified from its test reply and how a COM port's baud rates are
 * scanned. Identify cases connect to a simulated TCP logger, reset FirmwareMajorVersion and
 * FoundModel, call IdentifyLogger, then check the model, the version and the commands the logger
 * received. The BaudScan fixture puts a simulated logger on a pseudo-terminal mapped as COM 4,
 * turns the log file on, and reads the rates tried back out of kohaul.log. Cases share module
 * globals in modOptions, modUnloadState, modRS232 and the settings arrays, so each case sets the
 * ones it then checks.
 */
#include <QFile>
#include <memory>

#include "library/Series.h"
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
#include "unload/support/modReply.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace unloadtest;
namespace vms = modVeloMinerSettings;

// A logger whose test reply is the given text; an empty text leaves TEST1 unanswered.
void AnswerTest0With(sim::LoggerSim& logger, const QByteArray& text, bool answerTest1 = true) {
    // Registers a TEST0 word that answers "T," plus the text and CRLF; with answerTest1 false, a
    // TEST1 word that replies nothing is added too, so a job-based model's second query goes
    // unanswered.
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
    // 99 is written before each call, so an expected 99 means the reply yielded no version the
    // code took; an empty model means none was recognised.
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
        // A fresh logger per case, so commandsReceived holds only this case's queries.
        TcpLogger logger(sim::Scenario::forModel("VX422"));
        AnswerTest0With(logger.logger, c.reply);
        ASSERT_TRUE(ConnectTcp(logger));
        modIdentify::FirmwareMajorVersion = 99;
        modIdentify::FoundModel[0] = QStringLiteral("stale");
        // Every reply in the table is expected to return true, even those naming no model.
        EXPECT_TRUE(modIdentify::IdentifyLogger(QStringLiteral("9600")));
        EXPECT_EQ(modIdentify::FoundModel[0], QLatin1String(c.model)) << "TCP: the entry of port 0";
        EXPECT_EQ(modIdentify::FirmwareMajorVersion, c.version);
        // Only a job-based series gets the second TEST1 query, so the expected command list
        // depends on the model found.
        const bool jobBased = series::IsJobSeries(QLatin1String(c.model));
        const QList<QByteArray> sent =
            jobBased ? QList<QByteArray>{"/H TEST0", "TEST1"} : QList<QByteArray>{"/H TEST0"};
        EXPECT_EQ(logger.logger.commandsReceived(), sent);
    }
    // No reply in the table, known or not, raises a message box.
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Identify, UnansweredQueriesAndStops) {
    // Turned on so each failure below shows a box that the test can count.
    modOptions::ShowMessages = true;
    {
        SCOPED_TRACE("TEST1 unanswered");
        TcpLogger logger(sim::Scenario::forModel("VX422"));
        AnswerTest0With(logger.logger, "veloMiner 422 ;Firmware Version Number 5.12", false);
        ASSERT_TRUE(ConnectTcp(logger, 1));
        EXPECT_FALSE(modIdentify::IdentifyLogger(QStringLiteral("9600")));
        EXPECT_EQ(modIdentify::FoundModel[0], QStringLiteral("VX422"));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        // The box text is compared exactly, trailing spaces included.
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
        // Set before the call: over TCP the TEST0 still goes out, then the abort is seen and false
        // is returned.
        modUnloadState::CommsAbort = true;
        EXPECT_FALSE(modIdentify::IdentifyLogger(QStringLiteral("9600"))) << "asked, then the stop is seen";
        EXPECT_EQ(logger.logger.commandsReceived(), QList<QByteArray>{"/H TEST0"});
        // On a COM link nothing is sent at all.
        logger.logger.clearReceived();
        // With CommsAbort still set, a COM link returns false before sending anything and shows no
        // box.
        modCommand::ConnectionType = links::Connection::ComPort;
        EXPECT_FALSE(modIdentify::IdentifyLogger(QStringLiteral("9600")));
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

class BaudScan : public UnloadTest {
protected:
    BaudScan() {
        // The log size limit is set alongside, so the scan's lines are written to kohaul.log.
        modOptions::SaveLogFile = true;  // the rates tried are read from the log
        modOptions::LogFileSize = 100;
    }
    // A logger on a pseudo-terminal that is COM 4, in place of any earlier one, and for
    // the scan a fresh log and slot 4 with its time-out unset.
    sim::LoggerSim& AttachLogger(const sim::Scenario& scenario) {
        // The transport holds a pointer to the logger, so it is destroyed before the logger it
        // points at is replaced.
        pty_.reset();
        logger_ = std::make_unique<sim::LoggerSim>(scenario);
        pty_ = std::make_unique<sim::PtyTransport>(logger_.get());
        EXPECT_TRUE(pty_->open());
        // Maps COM4 to the pseudo-terminal's slave path, and the port map is read from the test's
        // app folder.
        home.writeFile(QStringLiteral("comports.ini"), ("COM4=" + pty_->slavePath() + "\r\n").toUtf8());
        platform::SetComPortMapFolder(home.appPath());
        // A fresh log, so TriedRates sees only this scan's lines.
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        vms::CurrentVeloMiner = 4;
        // Starts at 0 so a test can see a successful identification set it to 10 and a stopped
        // scan leave it at 0.
        vms::ConnectionTimeout[4] = 0;
        return *logger_;
    }
    static sim::Scenario Vx722At(int baud) {
        auto scenario = sim::Scenario::forModel("VX722");
        scenario.baud = baud;
        return scenario;
    }
    QStringList TriedRates() const {
        QStringList rates;
        for (const QString& line : log().split(QStringLiteral("\r\n")))
            if (line.contains(QStringLiteral(": Trying "))) rates << line.section(QLatin1Char(' '), -6, -6);
        return rates;
    }

private:
    std::unique_ptr<sim::LoggerSim> logger_;
    std::unique_ptr<sim::PtyTransport> pty_;
};

TEST_F(BaudScan, FindsTheRateTheLoggerListensAtAndIdentifiesIt) {
    // The scan's status then goes to the window, whose progress bar is checked below.
    modMessages::SmartVisible = true;
    frmSmart& window = frmSmart::instance();
    for (const bool unloadAll : {true, false}) {
        SCOPED_TRACE(unloadAll ? "UnloadAll" : "configured loggers");
        modOptions::UnloadAll = unloadAll;
        sim::LoggerSim& logger = AttachLogger(Vx722At(19200));

        modRS232::ScanComPortBaudRates(4, QStringLiteral("127"));
        EXPECT_TRUE(modRS232::ProbeFound);
        EXPECT_FALSE(modRS232::PortSearchRunning);
        // Rates go from fastest down and stop at 19200, where the logger listens.
        EXPECT_EQ(TriedRates(),
                  (QStringList{QStringLiteral("115200"), QStringLiteral("57600"), QStringLiteral("56000"),
                               QStringLiteral("38400"), QStringLiteral("28800"), QStringLiteral("19200")}));
        auto& comm = frmTaskbar::instance().MSComm1;
        EXPECT_TRUE(comm.PortOpen()) << "the port stays open for the unload";
        EXPECT_EQ(comm.Settings(), QStringLiteral("19200,N,8,1"));
        EXPECT_EQ(comm.Handshaking(), 1);
        EXPECT_EQ(vms::ConnectionTimeout[4], 10);
        EXPECT_EQ(modIdentify::FoundModel[4], QStringLiteral("VX722"));
        // Only an UnloadAll search logs the Found line; for configured loggers the log holds no
        // Found line.
        EXPECT_EQ(log().contains(QStringLiteral(": Found a VX722 at 19200 baud on Com 4\r\n")), unloadAll);
        if (!unloadAll) {
            EXPECT_FALSE(log().contains(QStringLiteral("Found a")));
        }
        // The bar's range is the 11 rates of a full scan, and it is back at 0 once the scan ends.
        EXPECT_EQ(window.pbStatus.maximum(), 11);
        EXPECT_EQ(window.pbStatus.value(), 0);

        // Every byte as the logger received it: the wake-up line, one probe of two DEL
        // characters per rate (heard only at its own), then the identification.
        QByteArray expected = "\n\n/r\r\n";
        for (int rate = 0; rate < 6; ++rate)
            expected += "\x7f\x7f\r\n";
        expected += "/H TEST0\r\n";
        // Bytes reach the pseudo-terminal asynchronously, so the events are pumped until all
        // expected bytes are in.
        ASSERT_TRUE(PumpUntil([&] { return logger.received().size() >= expected.size(); }));
        EXPECT_EQ(logger.received(), expected);
        // Closed so the next case's AttachLogger can open its port afresh.
        modRS232::CloseComPort();
    }
}

TEST_F(BaudScan, OnePromptWithinTheProbeWaitIsNotEnough) {
    struct Case {
        const char* fault;
        bool found;
        int tried;
    };
    // With baud "any" the first rate answers; a single prompt per probe fails every one of the 11
    // rates.
    const Case cases[] = {
        {"off", true, 1},
        // Answered at every rate, but never with the second "<<".
        {"on", false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto scenario = sim::Scenario::parse(
            QStringLiteral("model = VX722\nbaud = any\nsingle_prompt = ") + QLatin1String(c.fault));
        ASSERT_TRUE(scenario);
        sim::LoggerSim& logger = AttachLogger(*scenario);

        modRS232::ScanComPortBaudRates(4, QStringLiteral("127"));
        EXPECT_EQ(modRS232::ProbeFound, c.found);
        EXPECT_EQ(TriedRates().size(), c.tried);
        if (!c.found) {
            // The last probe was answered, once.
            const auto& buffer = frmTaskbar::instance().txtCharacterWindow;
            // The last probe's single answer sits in the character buffer once it arrives.
            ASSERT_TRUE(PumpUntil([&] { return !buffer.Text().isEmpty(); }));
            EXPECT_EQ(buffer.Text(), QStringLiteral("<<"));
            EXPECT_EQ(logger.commandsReceived(), QList<QByteArray>{"/r"}) << "the wake-up, no identification";
        }
        modRS232::CloseComPort();
    }
}

TEST_F(BaudScan, StopDuringTheScanEndsIt) {
    modMessages::SmartVisible = true;
    frmSmart& window = frmSmart::instance();
    struct Case {
        const char* stopAt;  // the rate whose status line the Stop comes during
        int tried;
        links::Result probe;  // the stopped rate's probe result
    };
    // The logger listens at 38400: a Stop there lets its probe pass, yet it is not identified.
    const Case cases[] = {{"57600", 2, links::Result::Fail}, {"38400", 4, links::Result::Pass}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        modUnloadState::StopRequested = false;
        modUnloadState::CommsAbort = false;
        sim::LoggerSim& logger = AttachLogger(Vx722At(38400));
        // What the Stop button does to the scan: both flags.
        const QString stopTitle = QStringLiteral("-> Trying ") + QLatin1String(c.stopAt);
        // The connection is kept so it can be dropped after the scan and not fire during the next
        // case.
        const auto stop = QObject::connect(&window, &QWidget::windowTitleChanged, [&](const QString& title) {
            if (!title.startsWith(stopTitle)) return;
            modUnloadState::StopRequested = true;
            modUnloadState::CommsAbort = true;
        });

        modRS232::ScanComPortBaudRates(4, QStringLiteral("127"));
        QObject::disconnect(stop);
        EXPECT_EQ(TriedRates().size(), c.tried);
        EXPECT_EQ(TriedRates().constLast(), QLatin1String(c.stopAt));
        EXPECT_FALSE(modRS232::ProbeFound);
        EXPECT_FALSE(modRS232::PortSearchRunning) << "later status lines pause again";
        EXPECT_EQ(modReply::LastResult, c.probe);
        // Still 0: the logger was not identified even where its probe passed.
        EXPECT_EQ(vms::ConnectionTimeout[4], 0);
        EXPECT_FALSE(log().contains(QStringLiteral("Found a")));
        EXPECT_FALSE(logger.commandsReceived().contains("/H TEST0"));
        // The stopped rate's probe still went out; nothing after it.
        const QByteArray probe = "\x7f\x7f\r\n";
        // Each tried rate sends one probe, including the stopped one.
        ASSERT_TRUE(PumpUntil([&] { return logger.received().count(probe) >= c.tried; }));
        EXPECT_EQ(logger.received().count(probe), c.tried);
        modRS232::CloseComPort();
    }
}

TEST_F(BaudScan, PortWithoutLoggerTriesEveryRateAndStaysOpenAtTheLast) {
    // 600 is not among the scanned rates, so all 11 are tried and the port is left at the last
    // rate, 1200.
    AttachLogger(Vx722At(600));  // a rate the scan does not try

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
    // COM 4 is the fake line /dev/ttyS3; when it is busy, the scan records port 4 in BusyPorts and
    // finds nothing.
    hub.addLine(QStringLiteral("/dev/ttyS3"))->setBusy(true);
    modRS232::ScanComPortBaudRates(4, QStringLiteral("127"));
    EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("4"));
    EXPECT_FALSE(modRS232::ProbeFound);
    EXPECT_FALSE(modRS232::PortSearchRunning) << "later status lines pause again";

    // Set before the second scan, it returns without trying the port, so BusyPorts keeps the first
    // scan's "4".
    modUnloadState::CommsAbort = true;
    modRS232::ScanComPortBaudRates(4, QStringLiteral("127"));
    EXPECT_FALSE(modRS232::PortSearchRunning);
    EXPECT_EQ(modRS232::BusyPorts, QStringLiteral("4")) << "nothing was tried";
}

}  // namespace
