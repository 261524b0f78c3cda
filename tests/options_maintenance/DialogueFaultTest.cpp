// Faults on the control panel's links against the logger simulator: a port that answers every
// byte with garbage during the port search, a logger that drops the link in the middle of a
// program or of a flash download, and garbage or silence where a dialogue reads replies.

#include <gtest/gtest.h>

#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "library/frmTaskbar.h"
#include "library/modComPortSearch.h"
#include "library/modCommand.h"
#include "library/modFoundIni.h"
#include "library/modIdentify.h"
#include "library/modJobs.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadFlashParts.h"
#include "options/panel/frmOptions.h"
#include "platform/Clock.h"
#include "platform/FakeSerial.h"
#include "tests/library/DialogueTestSupport.h"
#include "tests/library/SettingsTestSupport.h"
#include "tests/sim/TcpTransport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::PortBench;
using dialoguetest::SimLogger;
using dialoguetest::Via;
namespace dlg = platform::Dialogs;
namespace ps = modComPortSearch;
namespace vms = modVeloMinerSettings;

// A logger that answers every byte it hears with random bytes, at any rate.
sim::Scenario Garbage(int seed) {
    sim::Scenario s = sim::Scenario::forModel(QStringLiteral("VX422"));
    s.garbageBytes = 16;
    s.garbageSeed = seed;
    return s;
}

sim::Scenario Older() {
    return sim::Scenario::forModel(QStringLiteral("VX722"));
}

// ---- The port search ----

// Port, model and serial number of each record of found.ini.
QStringList FoundIniLoggers(const QString& appPath) {
    QStringList loggers;
    for (const QStringList& f : dialoguetest::FoundIniRecords(appPath))
        if (f.size() > 3) loggers << QStringList{f[0], f[1], f[2]}.join(QLatin1Char('|'));
    return loggers;
}

class SearchFault : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        platform::FakeSerialHub::instance().removeAll();
        platform::FakeSerialHub::instance().uninstall();
        frmOptions& options = frmOptions::instance();
        options.cbxUnload_VeloMiners->clear();
        modMessages::EnableOptionsControls();
    }
    void TearDown() override {
        UnloadVeloMinerForms();
        DialogueTest::TearDown();
    }
    void choosePort(const QString& text) {
        ps::FillComPortList(false);
        QComboBox* list = frmOptions::instance().cbxUnload_Ports;
        list->setCurrentIndex(list->findText(text));
    }
};

// The garbage port is probed at all eleven rates, never taken for a logger (nothing of the
// identification is sent to it), said to hold none, and the search goes on to the next port.
TEST_F(SearchFault, APortOfGarbageHoldsNoLoggerAndTheSearchGoesOn) {
    struct Case {
        const char* choice;
        int seed;
        bool loggerBeyond;
        QStringList found;
        QStringList boxes;
    };
    const Case cases[] = {
        {" All Ports", 1, true, {QStringLiteral("5|VX422|D00004")}, {}},
        {" All Ports", 7, true, {QStringLiteral("5|VX422|D00004")}, {}},
        {"Com 3",
         3,
         false,
         {},
         {QStringLiteral("critical|No veloMiners were found connected to Com 3.     ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " seed " + std::to_string(c.seed));
        // The options window as it is once the windows of loggers found before have closed.
        ps::PortAvailable.fill(false);
        frmOptions::instance().setEnabled(true);
        modMessages::EnableOptionsControls();
        responder.clear();
        PortBench bench(home);
        sim::LoggerSim* garbage = bench.add(3, Garbage(c.seed));
        ASSERT_TRUE(garbage);
        if (c.loggerBeyond) {
            sim::Scenario real = sim::Scenario::forModel(QStringLiteral("VX422"));
            real.serial = QStringLiteral("D00004");
            ASSERT_TRUE(bench.add(5, real));
        }
        choosePort(QLatin1String(c.choice));

        const platform::Stopwatch watch;
        frmOptions::instance().cmdUnload_FindVelominers->click();

        // A garbage port alone: every pause and wait of its probes, and room for the rest.
        if (!c.loggerBeyond) {
            double bound = platform::ScaledPauseMs(11 * 500 + 1500) + 5000;
            for (const ps::ProbeRate& r : ps::kProbeRates)
                bound += platform::ScaledTimeoutMs(r.waitMs);
            EXPECT_LT(watch.elapsedMs(), bound) << "the search waited past its time-outs";
        }
        EXPECT_EQ(garbage->received().count('\x7f'), 2 * 11) << "two probes at each of the eleven rates";
        EXPECT_FALSE(garbage->received().contains("TEST0")) << "the garbage was taken for a logger";
        EXPECT_TRUE(sawStatus(QStringLiteral("No veloMiners Found on Com 3")));
        EXPECT_EQ(FoundIniLoggers(home.appPath()), c.found);
        // Besides the warning that loggers found before go.
        EXPECT_EQ(boxes().filter(QStringLiteral("critical|")), c.boxes);
        EXPECT_FALSE(modPanelState::SearchRunning);
        EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());
        // Found loggers' windows are up; with none the options are given back at once.
        if (c.found.isEmpty()) {
            EXPECT_TRUE(frmOptions::instance().cmdUnload_FindVelominers->isEnabled());
        }
        UnloadVeloMinerForms();
    }
}

// ---- Links that drop in the middle of a transfer ----

// A logger the control panel reaches through slot 1's settings: over a pseudo-terminal
// mapped to COM 4, or over TCP.
class DroppingLogger {
public:
    DroppingLogger(const sim::Scenario& scenario, const testenv::TempHome& home, Via via)
        : via_(via), sim_(scenario, home) {
        vms::Model[1] = scenario.model;
        if (via == Via::Pty) {
            ok_ = sim_.mapToComPort(4);
            vms::PortOrAddress[1] = QStringLiteral("4");
            vms::BaudOrPhone[1] = QStringLiteral("9600");
            vms::ParityOrModemInit[1] = QStringLiteral("None");
            vms::DataBitsOrModemBaud[1] = QStringLiteral("8");
            vms::StopBits[1] = QStringLiteral("1");
            vms::FlowControl[1] = QStringLiteral("NOFC");
        } else {
            tcp_ = std::make_unique<sim::TcpTransport>(&sim_.logger);
            ok_ = tcp_->listen();
            vms::IpAddress[1] = QStringLiteral("127.0.0.1");
            vms::IpPort[1] = QString::number(tcp_->port());
            vms::PortOrAddress[1] = vms::IpAddress[1] + QLatin1Char(':') + vms::IpPort[1];
        }
    }
    bool ok() const { return ok_; }
    sim::LoggerSim& logger() { return sim_.logger; }
    // No link of the control panel is open any more.
    bool linkClosed() const {
        if (modCommand::ConnectionType != links::Connection::None) return false;
        if (via_ == Via::Tcp) return testenv::PumpUntil([this] { return tcp_->connectionCount() == 0; });
        return !frmTaskbar::instance().MSComm1.PortOpen();
    }

private:
    Via via_;
    SimLogger sim_;
    std::unique_ptr<sim::TcpTransport> tcp_;
    bool ok_ = false;
};

class LinkDrop : public DialogueTest, public ::testing::WithParamInterface<Via> {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        // No questions: the faults come while the lines go out.
        modOptions::ShowLoadMessages = false;
        vms::CurrentVeloMiner = 1;
    }
    void TearDown() override {
        UnloadVeloMinerForms();
        DialogueTest::TearDown();
    }
};

// The Program button: the download stops where the link went, says so (never success), the
// link is closed and the window's buttons are given back.
TEST_P(LinkDrop, AProgramCutMidFileSaysTheLinkWasLostAndGivesTheButtonsBack) {
    sim::Scenario scenario = Older();
    scenario.programDropAfter = 3;
    DroppingLogger logger(scenario, home, GetParam());
    ASSERT_TRUE(logger.ok());
    QByteArray program;
    for (int n = 1; n <= 200; ++n)
        program += "RA" + QByteArray::number(n) + "S\r\n";
    home.writeFile(QStringLiteral("prog.cmd"), program);
    responder.onBox = [this](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.kind == dlg::Kind::OpenFile)
            return dlg::Answer{dlg::vbOK, home.file(QStringLiteral("prog.cmd")), false};
        return std::nullopt;
    };
    const QPointer<frmVeloMiners> window = ShowVeloMinerForm(1);
    ASSERT_TRUE(window);

    window->cmdProgram->click();

    EXPECT_EQ(logger.logger().programs().memoryProgram, (QList<QByteArray>{"RA1S", "RA2S", "RA3S"}));
    QStringList shown;
    for (const auto& box : responder.boxes())
        if (box.kind == dlg::Kind::MessageBox) shown << box.iconName() + QLatin1Char('|') + box.text;
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("critical|The link to the ") + modJobs::VeloMinerLabel +
                                    QStringLiteral(" was lost after line ")))
        << shown[0].toStdString();
    EXPECT_TRUE(logger.linkClosed());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->cmdProgram->isEnabled());
    EXPECT_TRUE(window->cmdOk->isEnabled());
}

// S2 records at 0x60000, as the flash preparation leaves them (checksums are not checked
// here: the loader takes every S-record line).
QByteArray SRecordFile(int records) {
    QByteArray file = "S00600004844521B\r\n";
    for (int n = 0; n < records; ++n)
        file += "S214" + QByteArray::number(0x60000 + n * 16, 16).rightJustified(6, '0').toUpper() +
                "31560D0A3253542031350D0A454E440D00\r\n";
    return file + "S804060000F5\r\n";
}

// The bootstrap loader drops the link after a few S-records: the download is a failure, never
// success nor "sent", the work files stay for another try, and nothing waits past its time-outs.
TEST_P(LinkDrop, AFlashDownloadCutInTheBootstrapLoaderIsAFailure) {
    sim::Scenario scenario = Older();
    scenario.bootstrapDropAfter = 5;
    SimLogger logger(scenario, home);
    ASSERT_TRUE(logger.open(GetParam()));
    modJobs::VeloMinerLabel = QStringLiteral("weir logger");
    vms::Model[1] = scenario.model;
    const platform::OutputFolder& work = modLoad::FlashWorkFolder();
    ASSERT_EQ(modLoad::WriteWorkFile(work, QStringLiteral("temp"), "1V\r\n"), QString());
    ASSERT_EQ(modLoad::WriteWorkFile(work, QStringLiteral("temp.bin"), "1V\r\n"), QString());
    ASSERT_EQ(modLoad::WriteWorkFile(work, QStringLiteral("temp.sre"), SRecordFile(300)), QString());
    modLoad::ProgramFile = QStringLiteral("temp");
    modLoad::ProgramFileTitle = home.file(QStringLiteral("weir level.cmd"));

    modLoad::SendProgramToFlash({});

    EXPECT_EQ(logger.logger.flash().srecords.size(), 5);
    EXPECT_EQ(logger.logger.flash().resets, 0);
    EXPECT_EQ(boxes(),
              QStringList{QStringLiteral("critical|There was an error sending the file to the "
                                         "veloMiner.     \r\rThe link to the weir logger was lost.")});
    for (const char* name : {"temp", "temp.bin", "temp.sre"})
        EXPECT_TRUE(work.entry(QLatin1String(name)).ownFile()) << name;
    EXPECT_EQ(modCommand::ConnectionType, links::Connection::None);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkDrop, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const ::testing::TestParamInfo<Via>& test) {
                             return test.param == Via::Tcp ? "Tcp" : "Pty";
                         });

// ---- Garbage and silence where a reply is read ----

class ReplyFault : public DialogueTest {};

// The identification finds no model in garbage or silence, and what it keeps of the reply
// could not cut a settings record; the job list of a silent logger is said to have no reply.
TEST_F(ReplyFault, GarbageOrSilenceIdentifiesNoLogger) {
    struct Case {
        const char* name;
        sim::Scenario scenario;
        bool jobListReply;
    };
    sim::Scenario silent = sim::Scenario::forModel(QStringLiteral("VX422"));
    silent.silent = true;
    const Case cases[] = {
        {"garbage", Garbage(11), true},
        {"more garbage", Garbage(12), true},
        {"silence", silent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLogger logger(c.scenario, home);
        ASSERT_TRUE(logger.open(Via::Pty));
        vms::CurrentVeloMiner = 0;
        modPanelState::SearchRunning = true;
        // A password box, should the garbage hold prompts, is answered with Cancel.
        responder.clear();

        modIdentify::IdentifyLogger(false);

        EXPECT_TRUE(modIdentify::FoundModel[1].isEmpty()) << modIdentify::FoundModel[1].toStdString();
        for (const QChar cut : {QLatin1Char(','), QLatin1Char('\r'), QLatin1Char('\n')})
            EXPECT_FALSE(vms::FirmwareVersion[1].contains(cut));

        modPanelState::SearchRunning = false;
        modJobs::GetJobList();
        EXPECT_EQ(modJobs::NoJobListReply, !c.jobListReply);
        logger.close();
    }
}

// A server that greets with garbage and answers every line with more: the SMTP login test
// ends with one error box within its time-out, never the success box.
TEST_F(ReplyFault, AnSmtpServerSpeakingGarbageFailsTheLoginTest) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QRandomGenerator noise(5);
    const auto garbage = [&noise] {
        QByteArray bytes(64, Qt::Uninitialized);
        for (char& b : bytes)
            b = static_cast<char>(noise.bounded(256));
        return bytes;
    };
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->write(garbage());
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &garbage] {
                socket->readAll();
                socket->write(garbage());
            });
        }
    });
    // One configured logger, so that the window opens without offering a search.
    QStringList fields = settingstest::JobLoggerFields(QString());
    fields[76] = QStringLiteral("::1");
    home.writeFile(QStringLiteral("found.ini"),
                   "1veloMinerSettings=" + settingstest::Record(fields).toUtf8() + "\r\n");
    modFoundIni::ReadFoundIni();
    modOptions::FindPorts = false;
    modOptions::SMTPServerName = QStringLiteral("127.0.0.1");
    modOptions::SMTPPort = QString::number(server.serverPort());
    modOptions::SMTPTimeout = QStringLiteral("10");
    modOptions::SMTPAuthenticationType = QStringLiteral("LOGIN");
    modOptions::SMTPServerRequiresAuthentication = true;
    frmOptions& options = frmOptions::Load();
    options.show();
    modMessages::EnableOptionsControls();

    options.cmdSMTPTestLogin->click();

    // Without a greeting of its own, the server is as good as absent.
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("critical|Can't Find SMTP Server at 127.0.0.1.    ")});
    EXPECT_EQ(responder.boxes().front().title, QStringLiteral(" SMTP Server Login Test"));
    EXPECT_TRUE(options.cmdSMTPTestLogin->isEnabled());
    EXPECT_FALSE(modPanelState::SMTPTestSession);
}

}  // namespace
