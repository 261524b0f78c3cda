// The unload window in-process, where a test can press its buttons during a run: the
// start-up's captions, Stop and the close box in the middle of a run, the progress
// bar's double click, and what a run leaves to the next logger.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include "platform/Database.h"
#include "platform/FakeSerial.h"
#include "platform/UserSetting.h"
#include "tests/common/DrawnText.h"
#include "tests/common/TestEnv.h"
#include "tests/sim/FakeSerialTransport.h"
#include "tests/unload_engine/EngineTestSupport.h"
#include "unload/engine/frmJob.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace enginetest;
using unloadtest::TcpLogger;
namespace vms = modVeloMinerSettings;

QString At(const TcpLogger& logger) {
    return QStringLiteral("127.0.0.1:") + logger.port();
}

// Runs the action once, from the event loop, the first time the window's caption
// starts with the text.
void OnCaption(frmSmart& window, const QString& start, std::function<void()> action) {
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    QObject::connect(&window, &QWidget::windowTitleChanged, &window,
                     [&window, start, pending](const QString& t) {
                         if (!*pending || !t.startsWith(start)) return;
                         auto run = std::move(*pending);
                         *pending = nullptr;
                         QTimer::singleShot(0, &window, run);
                     });
}

class UnloadWindow : public EngineTest {
protected:
    // Two loggers on TCP, keys ::1 and ::2.
    void twoLoggers(const QStringList& options = {}) {
        writeSettings({TcpRecord(At(alpha), QStringLiteral("VX722"), QStringLiteral("Alpha"))
                           .set(76, QStringLiteral("::1")),
                       TcpRecord(At(beta), QStringLiteral("VX722"), QStringLiteral("Beta"))
                           .set(76, QStringLiteral("::2"))},
                      options);
    }
    TcpLogger alpha{sim::Scenario::forModel(QStringLiteral("VX722"))};
    TcpLogger beta{sim::Scenario::forModel(QStringLiteral("VX722"))};
};

TEST_F(UnloadWindow, StartUpShowsItsVersionThenWaitsWhereItWasLeft) {
    struct Case {
        QByteArray smartIni;
        QPoint pixels;        // 15 twips to the pixel
        QString writtenBack;  // smart.ini after the close
    };
    const Case cases[] = {
        {"", {66, 66}, QStringLiteral("SmartTop=1000\r\nSmartLeft=1000\r\n")},
        {"SmartTop=1500\r\nSmartLeft=200\r\n",
         {13, 100},
         QStringLiteral("SmartTop=1500\r\nSmartLeft=200\r\n")},
    };
    const QString startFolder = home.root() + QStringLiteral("/start");
    QDir().mkpath(startFolder);
    QString install = home.appPath();
    install.chop(1);
    ASSERT_TRUE(platform::SaveSetting(platform::SettingKeyForFolder(startFolder), install));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(startFolder));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smartIni.toStdString());
        ResetEngineState();
        ends.clear();
        modAppPath::AppPath.clear();
        twoLoggers({QStringLiteral("ShowKoHaulOnStartup=True")});
        QFile::remove(home.file(QStringLiteral("smart.ini")));
        if (!c.smartIni.isEmpty()) home.writeFile(QStringLiteral("smart.ini"), c.smartIni);
        frmSmart& window = frmSmart::instance();
        QStringList captions;
        QObject::connect(&window, &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });

        frmTaskbar::instance().Form_Load();
        EXPECT_EQ(modAppPath::AppPath, home.appPath());
        EXPECT_EQ(captions, (QStringList{QStringLiteral(" veloMiner KoHaul 2.37"),
                                         QStringLiteral(" veloMiner KoHaul")}));
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(window.pos(), c.pixels);
        EXPECT_EQ(window.cmdUnload.text(), QStringLiteral("Unload"));
        EXPECT_TRUE(messages().isEmpty()) << "nothing is unloaded until Unload is pressed";
        EXPECT_TRUE(alpha.logger.received().isEmpty());
        EXPECT_TRUE(ends.empty());

        window.close();
        EXPECT_EQ(ends, std::vector<int>{0});
        EXPECT_EQ(QString::fromUtf8(home.readFile(QStringLiteral("smart.ini"))), c.writtenBack);
    }
    QDir::setCurrent(before);
}

// Stop pressed while the first logger is being logged on: the logger is told to quit,
// its link is closed, the run returns before the next logger, and with a command line
// the program ends inside the Stop.
TEST_F(UnloadWindow, StopEndsTheRunBeforeTheNextLogger) {
    for (const bool commandLine : {false, true}) {
        SCOPED_TRACE(commandLine ? "command line" : "no command line");
        ResetEngineState();
        modAppPath::AppPath = home.appPath();
        ends.clear();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        alpha.logger.clearReceived();
        twoLoggers();
        modFoundIni::SetProgramArguments(commandLine ? QStringList{QStringLiteral("::1")} : QStringList{});
        frmSmart& window = frmSmart::Load();
        window.show();

        struct {
            bool enabled = true;
            QString state;
            size_t ends = 0;
        } afterStop;
        OnCaption(window, QStringLiteral("-> Found Alpha"), [&] {
            window.cmdUnload.click();
            afterStop = {window.cmdUnload.isEnabled(), window.ButtonState, ends.size()};
            // A second press while the stopped run still unwinds starts nothing.
            window.cmdUnload_Click();
        });
        window.cmdUnload.click();

        // The found message's log line follows its pause, in which the Stop came.
        EXPECT_EQ(messages(),
                  (QStringList{QStringLiteral("Looking for Alpha at ") + At(alpha) + QStringLiteral(" ..."),
                               QStringLiteral("Stopping KoHaul ..."), QStringLiteral("Unload Stopped"),
                               QStringLiteral("Found Alpha at ") + At(alpha)}));
        EXPECT_TRUE(PumpUntil([&] { return alpha.logger.received().endsWith("Q /H/r\r\n\r\n"); }));
        EXPECT_TRUE(PumpUntil([&] { return alpha.transport.connectionCount() == 0; }))
            << "the link is closed";
        EXPECT_TRUE(beta.logger.received().isEmpty());
        EXPECT_FALSE(afterStop.enabled) << "the button waits for the stopped run";
        EXPECT_EQ(afterStop.state, QStringLiteral("Unload"));
        EXPECT_EQ(afterStop.ends, commandLine ? 1u : 0u);
        EXPECT_TRUE(window.cmdUnload.isEnabled());
        EXPECT_EQ(window.cmdUnload.text(), QStringLiteral("Unload"));
        EXPECT_EQ(window.pbStatus.value(), 0);
        EXPECT_TRUE(boxes.boxes().empty()) << "a stopped log-on blames nobody";
    }
}

// Stop ends a run of a command line with the code of a run cut short (2), wherever it is
// pressed: while the logger found is shown, in its transfer, while the FTP server is waited
// for, or while the job chooser is open (Cancel pressed after the Stop).
TEST_F(UnloadWindow, StopEndsACommandLineRunWithCodeTwo) {
    enum class Where { Found, Transfer, FtpServer, JobChooser };
    struct Case {
        const char* what;
        Where where;
    };
    const Case cases[] = {{"while Found is shown", Where::Found},
                          {"in the transfer", Where::Transfer},
                          {"while the FTP server is waited for", Where::FtpServer},
                          {"while the job chooser is open", Where::JobChooser}};
    // An FTP server that takes the connection and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEngineState();
        modAppPath::AppPath = home.appPath();
        ends.clear();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        QDir(home.appPath() + QStringLiteral("UnloadAll")).removeRecursively();
        sim::Scenario scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
        if (c.where == Where::JobChooser) {
            // No job runs: the chooser asks which of them to unload.
            scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
            scenario.jobs = QStringList{QStringLiteral("RIVER"), QStringLiteral("LAKE")};
        } else {
            QString error;
            const auto parsed =
                sim::Scenario::parse(QStringLiteral("model = VX722\nident = :526,5\nchannels.A = Temp:degC\n"
                                                    "data.A = 460 from 2026-02-11 06:15:00 every 120 grow 3\n"
                                                    "stream_chunk_records = 20\nstream_pause_ms = 400\n"),
                                     &error);
            ASSERT_TRUE(parsed.has_value()) << error.toStdString();
            scenario = *parsed;
        }
        TcpLogger logger(scenario);
        writeSettings({TcpRecord(At(logger), scenario.model, QStringLiteral("Alpha"))
                           .row(20, QList<int>(12, 1))
                           .set(70, QStringLiteral("1"))
                           .set(76, QStringLiteral("::1")),
                       TcpRecord(At(beta), QStringLiteral("VX722"), QStringLiteral("Beta"))
                           .set(76, QStringLiteral("::2"))},
                      {QStringLiteral("FTPServername=127.0.0.1:") + QString::number(silent.serverPort()),
                       QStringLiteral("FTPUserName=site"), QStringLiteral("FTPPassword=Pass-4711"),
                       QStringLiteral("FTPTimeout=30")});
        modFoundIni::SetProgramArguments(QStringList{QStringLiteral("::1")});
        frmSmart& window = frmSmart::Load();
        window.show();

        QObject scope;
        bool stopped = false;
        auto stop = [&] {
            if (stopped) return;
            stopped = true;
            window.cmdUnload.click();
        };
        if (c.where == Where::Found) OnCaption(window, QStringLiteral("-> Found Alpha"), stop);
        if (c.where == Where::FtpServer)
            OnCaption(window, QStringLiteral("-> Connecting to FTP Server"), stop);
        if (c.where == Where::Transfer)
            QObject::connect(&window, &QWidget::windowTitleChanged, &scope, [&](const QString& title) {
                if (title.startsWith(QStringLiteral("-> Alpha : Schedule A : ")) &&
                    title.contains(QStringLiteral(" of ")))
                    QTimer::singleShot(0, &scope, stop);
            });
        QTimer chooserOpen;
        if (c.where == Where::JobChooser) {
            QObject::connect(&chooserOpen, &QTimer::timeout, &scope, [&] {
                if (stopped || !frmJob::isLoaded() || !frmJob::instance().isVisible()) return;
                stop();
                frmJob::instance().cmdCancel.click();
            });
            chooserOpen.start(10);
        }
        window.cmdUnload.click();

        EXPECT_TRUE(stopped) << messages().join(QLatin1Char('\n')).toStdString();
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends, std::vector<int>(ends.size(), 2)) << messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(messages().contains(QStringLiteral("Unload Stopped")));
        EXPECT_TRUE(beta.logger.received().isEmpty());
    }
}

TEST_F(UnloadWindow, ClosingDuringARunEndsTheProgramAndKeepsThePosition) {
    twoLoggers();
    frmSmart& window = frmSmart::Load();
    window.show();
    window.move(200, 100);
    OnCaption(window, QStringLiteral("-> Found Alpha"), [&] { window.close(); });
    window.cmdUnload.click();

    // The run was cut short (the second logger never tried): the exit code says so.
    EXPECT_EQ(ends, std::vector<int>{2});
    EXPECT_EQ(QString::fromUtf8(home.readFile(QStringLiteral("smart.ini"))),
              QStringLiteral("SmartTop=1500\r\nSmartLeft=3000\r\n"));
    EXPECT_TRUE(modUnloadState::StopRequested);
    EXPECT_FALSE(modUnloadState::LinkOpen);
    EXPECT_TRUE(PumpUntil([&] { return alpha.transport.connectionCount() == 0; }));
    EXPECT_TRUE(beta.logger.received().isEmpty());
    EXPECT_EQ(messages().last(), QStringLiteral("Found Alpha at ") + At(alpha))
        << "no summary after the close";
}

TEST_F(UnloadWindow, DoubleClickOnTheProgressBarOpensTheSaveFolder) {
    frmSmart& window = frmSmart::Load();
    auto click = [&window](QEvent::Type type) {
        QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window.pbStatus, &event);
    };
    struct Case {
        int slot;  // the current logger; 0 before any was handled
        QString outputDir;
        QString opened;  // "" for nothing
    };
    const Case cases[] = {
        {0, QString(), QString()},
        {2, QStringLiteral("/data/tank/"), QStringLiteral("/data/tank/")},
        {3, QString(), home.appPath() + QStringLiteral("UnloadAll/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        vms::CurrentVeloMiner = c.slot;
        vms::OutputDir[c.slot] = c.outputDir;
        launcher.clear();
        // Two single clicks, each after the other's half second.
        click(QEvent::MouseButtonPress);
        click(QEvent::MouseButtonPress);
        EXPECT_TRUE(launcher.launches().empty());
        // The second click of a double click arrives within the first one's pause.
        QTimer::singleShot(0, &window, [&] { click(QEvent::MouseButtonDblClick); });
        click(QEvent::MouseButtonPress);
        ASSERT_EQ(launcher.launches().size(), c.opened.isEmpty() ? 0u : 1u);
        if (!c.opened.isEmpty()) {
            EXPECT_EQ(launcher.launches()[0].openedPath, c.opened);
            EXPECT_TRUE(launcher.launches()[0].program.isEmpty()) << "the desktop opens it, no command line";
        }
        EXPECT_EQ(window.ClickCount, 0);
    }
}

// With the language file in use the window speaks its texts; the log stays English.
TEST_F(UnloadWindow, LanguageTextsOnTheWindowEnglishInTheLog) {
    writeSettings({TcpRecord(At(alpha), QStringLiteral("VX722"), QStringLiteral("Alpha"))});
    modLanguage::LanguageInUse = true;
    const std::pair<int, const char*> entries[] = {{900, "Halt"}, {901, "Entladen"}, {953, "Suche"},
                                                   {961, "bei"},  {962, "Gefunden"}, {907, "Keine Daten"}};
    for (const auto& [entry, text] : entries)
        modLanguage::LangText[static_cast<size_t>(entry)] = QLatin1String(text);
    frmSmart& window = frmSmart::Load();
    EXPECT_EQ(window.cmdUnload.text(), QStringLiteral("Entladen"));
    QStringList captions;
    QObject::connect(&window, &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
    QString buttonDuringRun;
    OnCaption(window, QStringLiteral("-> Suche"), [&] { buttonDuringRun = window.cmdUnload.text(); });
    window.cmdUnload_Click();

    EXPECT_TRUE(
        captions.contains(QStringLiteral("-> Suche Alpha bei ") + At(alpha) + QStringLiteral(" ...")));
    EXPECT_TRUE(captions.contains(QStringLiteral("-> Gefunden Alpha bei ") + At(alpha)));
    EXPECT_EQ(buttonDuringRun, QStringLiteral("Halt"));
    EXPECT_EQ(window.cmdUnload.text(), QStringLiteral("Entladen"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Keine Daten.     "));
    EXPECT_EQ(messages().mid(0, 2),
              (QStringList{QStringLiteral("Looking for Alpha at ") + At(alpha) + QStringLiteral(" ..."),
                           QStringLiteral("Found Alpha at ") + At(alpha)}));
}

// The job chooser's two sentences stand apart, a blank line between them, in English and
// in the language file's texts: the line breaks of its text are drawn, not blanks.
TEST_F(UnloadWindow, TheJobChooserShowsABlankLineBetweenItsSentences) {
    modLanguage::LangText[667] = QStringLiteral("Im VX422 l\u00e4uft zur Zeit kein Auftrag");
    modLanguage::LangText[668] = QStringLiteral(
        "W\u00e4hlen Sie einen Auftrag aus der Liste und klicken Sie Ok, um seine Daten zu entladen, oder "
        "Abbrechen");
    for (const bool language : {false, true}) {
        SCOPED_TRACE(language ? "language file" : "English");
        modLanguage::LanguageInUse = language;
        frmJob& chooser = frmJob::instance();
        chooser.show();
        const int gap = testenv::TallestBlankBetweenLines(chooser.lblJob);
        EXPECT_GE(gap, chooser.lblJob.fontMetrics().height()) << chooser.lblJob.text().toStdString();
        frmJob::unloadInstance();
    }
}

// One logger's data never makes another logger's delivery run: what tells whether data
// came starts fresh for each logger, while the summary still speaks for the whole run.
TEST_F(UnloadWindow, DeliveryFollowsTheDataOfEachLoggerAlone) {
    // CSV files, e-mail, FTP and the database.
    auto deliveryWanted = [](Record r) {
        return r.row(32, QList<int>(12, 1))
            .set(69, QStringLiteral("1"))
            .set(70, QStringLiteral("1"))
            .set(79, QStringLiteral("1"));
    };
    // The FTP server is down.
    const testenv::RefusingPort down;
    ASSERT_NE(down.port(), 0);
    const QString ftpAt = QStringLiteral("127.0.0.1:") + QString::number(down.port());
    // A description that would leave its folder keeps only its safe characters.
    writeSettings(
        {deliveryWanted(TcpRecord(At(alpha), QStringLiteral("VX722"), QStringLiteral("Tank #2/.."))),
         deliveryWanted(TcpRecord(At(beta), QStringLiteral("VX722"), QStringLiteral("Beta")))},
        {QStringLiteral("FTPServername=") + ftpAt, QStringLiteral("FTPTimeout=5")});
    frmSmart& window = frmSmart::Load();
    // The first logger's transfer brings data for schedule A into its output folder.
    const QString folder = home.appPath() + QStringLiteral("UnloadAll/Tank 2/");
    QObject::connect(&window, &QWidget::windowTitleChanged, [&folder](const QString& t) {
        if (!t.startsWith(QLatin1String("-> No Data Found for Tank"))) return;
        namespace files = modScheduleFiles;
        QDir().mkpath(folder);
        files::LoggerDir = folder;
        files::DataFilePath[1][0] = folder + QStringLiteral("13122026224105A.csv");
        files::ScheduleCsvHeaders[0] = files::CsvHeader = QStringLiteral("Date,Time,Temp (degC)\r\n");
        // The rows go into the data file and wait for the database in the work file.
        for (const QString& path : {files::DataFilePath[1][0], files::MdbWorkFile(0)}) {
            QFile data(path);
            if (data.open(QIODevice::WriteOnly))
                data.write("Date,Time,Temp (degC)\r\n2026/12/13,22:41:05,7.5\r\n");
        }
        modRunState::NoDataFound = false;
        modRunState::ScheduleNoData[0] = false;
        vms::ScheduleSelected[1][0] = 1;
    });
    window.cmdUnload_Click();

    const QStringList log = messages();
    const qsizetype ftpError =
        log.indexOf(QRegularExpression(QStringLiteral("^Error Sending Data to FTP Server : .+")));
    ASSERT_GE(ftpError, 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(
        log,
        (QStringList{QStringLiteral("Looking for Tank #2/.. at ") + At(alpha) + QStringLiteral(" ..."),
                     QStringLiteral("Found Tank #2/.. at ") + At(alpha),
                     QStringLiteral("Getting Data Details ..."),
                     QStringLiteral("No Data Found for Tank #2/.. at ") + At(alpha),
                     QStringLiteral("Creating Access Database ..."),
                     QStringLiteral("Adding Data to Access Database : A ..."),
                     QStringLiteral("Connecting to FTP Server ..."), log[ftpError],
                     QStringLiteral("Looking for Beta at ") + At(beta) + QStringLiteral(" ..."),
                     QStringLiteral("Found Beta at ") + At(beta), QStringLiteral("Getting Data Details ..."),
                     QStringLiteral("No Data Found for Beta at ") + At(beta),
                     QStringLiteral("Unload completed : not all of the Data was Delivered")}));
    platform::Database db;
    ASSERT_TRUE(db.Open(folder + QStringLiteral("Tank 2.mdb")));
    const auto rows = db.Rows(QStringLiteral("Schedule A"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QVariantList{QStringLiteral("2026-12-13"), QStringLiteral("22:41:05"), 7.5}));
    EXPECT_EQ(QDir(home.appPath() + QStringLiteral("UnloadAll"))
                  .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Beta"), QStringLiteral("Tank 2")}));
}

// With UnloadAll every COM port that exists is searched, and a logger that answers is
// unloaded as the slot of its port, job-based series included.
TEST_F(UnloadWindow, UnloadAllSearchesThePortsThatExist) {
    auto& hub = platform::FakeSerialHub::instance();
    hub.install();
    for (const bool loggerOnTwelve : {true, false}) {
        SCOPED_TRACE(loggerOnTwelve ? "a logger on COM 12" : "no logger");
        ResetEngineState();
        modAppPath::AppPath = home.appPath();
        hub.removeAll();
        QFile::remove(home.file(QStringLiteral("kohaul.log")));
        home.writeFile(QStringLiteral("options.ini"),
                       OptionsIni(BaseOptions() << QStringLiteral("UnloadAll=True")));
        hub.addLine(QStringLiteral("/dev/ttyS2"));
        platform::FakeSerialLine* twelve = hub.addLine(QStringLiteral("/dev/ttyS11"));
        // A job runs in it, so its schedules are gone over (it holds no data).
        auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
        scenario.jobs = QStringList{QStringLiteral("RUN1")};
        scenario.currentJob = QStringLiteral("RUN1");
        sim::LoggerSim logger(scenario);
        std::unique_ptr<sim::FakeSerialTransport> transport;
        if (loggerOnTwelve) transport = std::make_unique<sim::FakeSerialTransport>(&logger, twelve);

        frmSmart::Load().cmdUnload_Click();
        const QStringList log = messages();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.first(), QStringLiteral("Searching for veloMiners ..."));
        EXPECT_TRUE(log.contains(QStringLiteral("Trying 115200 baud on Com 3 ...")));
        EXPECT_FALSE(log.contains(QStringLiteral("Trying 115200 baud on Com 1 ...")));
        if (!loggerOnTwelve) {
            EXPECT_EQ(log.last(), QStringLiteral("No veloMiners were Found Connected to this Computer"));
            continue;
        }
        EXPECT_TRUE(log.contains(QStringLiteral("Found a VX422 at 9600 baud on Com 12")));
        EXPECT_EQ(log.mid(log.size() - 2),
                  (QStringList{QStringLiteral("No Data Found for the VX422 on Com 12"),
                               QStringLiteral("No Data was Found to Unload")}));
        EXPECT_EQ(vms::PortOrAddress[12], QStringLiteral("12"));
        EXPECT_EQ(vms::Model[12], QStringLiteral("VX422"));
        EXPECT_EQ(vms::ScheduleSelected[12], vms::NumberRow({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(vms::CsvOutput[12], vms::NumberRow({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
        EXPECT_TRUE(modRunState::JobListOk) << "a job-based logger's jobs may be unloaded";
    }
}

}  // namespace

namespace {

// A logger deleted from found.ini while the window stays open is not unloaded by the next
// run: each run reads the list afresh.
TEST_F(UnloadWindow, EachRunReadsTheLoggerListAfresh) {
    twoLoggers();
    frmSmart& window = frmSmart::Load();
    window.cmdUnload_Click();
    EXPECT_FALSE(alpha.logger.received().isEmpty());
    EXPECT_FALSE(beta.logger.received().isEmpty());

    writeSettings({TcpRecord(At(alpha), QStringLiteral("VX722"), QStringLiteral("Alpha"))
                       .set(76, QStringLiteral("::1"))});
    alpha.logger.clearReceived();
    beta.logger.clearReceived();
    window.cmdUnload_Click();
    EXPECT_FALSE(alpha.logger.received().isEmpty());
    EXPECT_TRUE(beta.logger.received().isEmpty()) << "the deleted logger is left alone";
    EXPECT_TRUE(vms::SettingsRecords[2].isEmpty());
}

}  // namespace
