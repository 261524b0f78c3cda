#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "library/modAppPath.h"
#include "library/modComPortSearch.h"
#include "library/modFoundIni.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "platform/ComPortMap.h"
#include "platform/FakeSerial.h"
#include "platform/TextFile.h"
#include "tests/common/TestEnv.h"
#include "tests/library/DialogueTestSupport.h"
#include "tests/library/PanelStateTestSupport.h"
#include "tests/options_panel/StartUpTestSupport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::PortBench;
namespace ps = modComPortSearch;
namespace vms = modVeloMinerSettings;

sim::Scenario JobLogger(const QString& serial, int baud) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.serial = serial;
    scenario.baud = baud;
    return scenario;
}

sim::Scenario OlderLogger(int baud) {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX722"));
    scenario.ident = QStringLiteral(":526,5");
    scenario.baud = baud;
    return scenario;
}

sim::Scenario NoLogger() {
    auto scenario = sim::Scenario::forModel(QStringLiteral("VX422"));
    scenario.silent = true;
    return scenario;
}

// The page of the options window that holds the control is the one shown.
void ShowPageOf(QWidget* control) {
    QTabWidget* tabs = frmOptions::instance().tsOptions;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(control)) tabs->setCurrentIndex(i);
}

// A configured logger in the slot, as found.ini holds it.
void StoreLogger(int slot, const QString& port, const QString& model, const QString& serial,
                 const QString& key, bool byHand) {
    vms::PortOrAddress[slot] = port;
    vms::Model[slot] = model;
    vms::SerialNumber[slot] = serial;
    vms::BaudOrPhone[slot] = QStringLiteral("9600");
    vms::ParityOrModemInit[slot] = QStringLiteral("N");
    vms::DataBitsOrModemBaud[slot] = QStringLiteral("8");
    vms::StopBits[slot] = port.contains(QLatin1Char(':')) ? QString() : QStringLiteral("1");
    vms::FlowControl[slot] = QStringLiteral("SWFC");
    vms::AddedByHand[slot] = byHand ? 1 : 0;
    vms::LoggerKey[slot] = key;
    vms::ConnectionTimeout[slot] = QStringLiteral("10");
    vms::SettingsRecords[slot] = vms::BuildVeloMinerRecord(slot);
}

// Port, model, serial number, key and by-hand mark of each line of found.ini.
QStringList FoundIniLoggers(const QString& appPath) {
    QStringList loggers;
    for (const QStringList& f : dialoguetest::FoundIniRecords(appPath))
        if (f.size() >= 93)
            loggers << QStringList{f[0], f[1], f[2], f[3], f[76], f[72]}.join(QLatin1Char('|'));
    return loggers;
}

// Port, model, serial number, baud rate, description, save folder, key, by-hand mark,
// time-out and the selected schedules of each line of found.ini.
QStringList FoundIniSettings(const QString& appPath) {
    QStringList loggers;
    for (const QStringList& f : dialoguetest::FoundIniRecords(appPath))
        if (f.size() >= 93)
            loggers << QStringList{f[0],  f[1],  f[2],  f[3],  f[74],
                                   f[71], f[76], f[72], f[92], f.mid(8, 12).join(QString())}
                           .join(QLatin1Char('|'));
    return loggers;
}

// kohaul-config writes the install folder's loggers; its error output when it failed.
QString RunConfig(const QString& appPath, const QStringList& loggers) {
    QStringList arguments{QStringLiteral("--install"), appPath};
    for (const QString& logger : loggers)
        arguments << QStringLiteral("--logger") << logger;
    QProcess config;
    config.start(QStringLiteral(KOHAUL_CONFIG_PATH), arguments);
    if (!config.waitForStarted(10000) || !config.waitForFinished(30000)) return QStringLiteral("did not run");
    if (config.exitStatus() == QProcess::NormalExit && config.exitCode() == 0) return QString();
    return QString::fromUtf8(config.readAllStandardError());
}

class SearchTest : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        // The loggers sit behind pseudo-terminals, reached as real serial devices.
        platform::FakeSerialHub::instance().removeAll();
        platform::FakeSerialHub::instance().uninstall();
        modOptions::Icons = QStringLiteral("10");
        ASSERT_TRUE(modOptions::WriteOptions());
        frmOptions& options = frmOptions::instance();
        options.cbxUnload_VeloMiners->clear();
        modFoundIni::RebuildVeloMinerList();
        options.setVeloMinerListIndex(options.cbxUnload_VeloMiners->count() > 0 ? 0 : -1);
        modMessages::EnableOptionsControls();
    }
    void TearDown() override {
        UnloadVeloMinerForms();
        DialogueTest::TearDown();
    }
    // The port list offers the available ports; the entry chosen is `text`.
    void choosePort(const QString& text) {
        ps::FillComPortList(false);
        QComboBox* list = frmOptions::instance().cbxUnload_Ports;
        list->setCurrentIndex(list->findText(text));
    }
    // A logger found on port 2 earlier (key 7) and one added by hand on port 8 (key 3).
    void storeFoundAndHandAdded() {
        StoreLogger(1, QStringLiteral("2"), QStringLiteral("VX422"), QStringLiteral("A00001"),
                    QStringLiteral("::7"), false);
        StoreLogger(2, QStringLiteral("8"), QStringLiteral("VX422"), QStringLiteral("H00001"),
                    QStringLiteral("::3"), true);
        writeLoggers();
    }
    void writeLoggers() {
        ASSERT_TRUE(modFoundIni::WriteFoundIni());
        writeLoggersRead();
    }
    // found.ini as written, read as the start-up reads it.
    void writeLoggersRead() {
        modOptions::ReadOption(QStringLiteral("Options"), QStringLiteral("Icons"));
        modFoundIni::ReadFoundIni();
        frmOptions& options = frmOptions::instance();
        options.cbxUnload_VeloMiners->clear();
        modFoundIni::RebuildVeloMinerList();
        options.setVeloMinerListIndex(0);
    }
    // A program as it starts in an install folder without loggers (options.ini with the key
    // counter at 10), its options window open.
    void freshProgram() {
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        modOptions::ShowMessages = true;
        modOptions::AvailablePorts = QStringLiteral("0");
        QFile::remove(home.file(QStringLiteral("found.ini")));
        modOptions::Icons = QStringLiteral("10");
        ASSERT_TRUE(modOptions::WriteOptions());
        frmOptions::Load();
        modMessages::EnableOptionsControls();
    }
    // A logger added through the options window's Add and the add window's OK, then the
    // OK of the settings window that opens, with the description typed there and, for an
    // older model, its schedule X chosen.
    void addByHand(const QString& model, const QString& series, const QString& port,
                   const QString& description) {
        frmOptions& options = frmOptions::instance();
        options.show();
        ShowPageOf(options.cmdUnload_Add);
        ASSERT_TRUE(testenv::Click(options.cmdUnload_Add));
        QPointer<frmAddVeloMiner> add;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* a = dynamic_cast<frmAddVeloMiner*>(w); a && a->isVisible()) add = a;
        ASSERT_TRUE(add);
        add->cbxModel->setCurrentText(model);
        if (!series.isEmpty()) add->cbxSeries->setCurrentText(series);
        add->cbxPort->setCurrentText(port);
        ASSERT_TRUE(testenv::Click(add->cmdOk));
        const QPointer<frmVeloMiners> window = VeloMinerForms[vms::CurrentVeloMiner];
        ASSERT_TRUE(window && window->isVisible());
        window->txtDescription->setText(description);
        if (!series.isEmpty()) window->chkVX722X->setChecked(true);
        ASSERT_TRUE(testenv::Click(window->cmdOk));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(window);
    }
};

TEST_F(SearchTest, FoundLoggersReplaceTheFoundOnesKeepingKnownKeysAndHandAddedLoggers) {
    // Before: a logger found on port 2 earlier (key 7), one added by hand (key 3), and one
    // found earlier that is gone now (key 5).
    StoreLogger(1, QStringLiteral("2"), QStringLiteral("VX422"), QStringLiteral("A00001"),
                QStringLiteral("::7"), false);
    StoreLogger(2, QStringLiteral("127.0.0.1:5000"), QStringLiteral("VX422"), QStringLiteral("H00001"),
                QStringLiteral("::3"), true);
    StoreLogger(3, QStringLiteral("9"), QStringLiteral("VX422"), QStringLiteral("G00001"),
                QStringLiteral("::5"), false);
    writeLoggers();

    PortBench bench(home);
    ASSERT_TRUE(bench.add(2, JobLogger(QStringLiteral("A00001"), 9600)));
    ASSERT_TRUE(bench.add(3, NoLogger()));
    ASSERT_TRUE(bench.add(5, OlderLogger(2400)));
    ASSERT_TRUE(bench.add(6, JobLogger(QStringLiteral("B00002"), 57600)));
    ASSERT_TRUE(bench.add(7, JobLogger(QStringLiteral("C00003"), 9600)));
    ASSERT_TRUE(bench.hold(6));
    choosePort(QStringLiteral(" All Ports"));
    responder.queueButton(platform::Dialogs::vbOK);

    // The progress bar counts the rates of each port.
    std::vector<int> progress;
    int maximum = 0;
    QProgressBar* bar = frmMessages::instance().pbMessages;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        progress.push_back(value);
        maximum = std::max(maximum, bar->maximum());
    });

    frmOptions::instance().cmdUnload_FindVelominers->click();

    // The warning, then the busy port's box; nothing else.
    ASSERT_GE(responder.boxes().size(), 2u);
    EXPECT_TRUE(
        responder.boxes()[0].text.startsWith(QStringLiteral("This will remove all previously found")));
    EXPECT_EQ(boxes().filter(QStringLiteral("Busy")),
              QStringList{QStringLiteral("critical|Can't Connect to Com 6 : the Port is Busy") +
                          bench.heldBy(6) + QStringLiteral(".     ")});
    EXPECT_EQ(ps::FoundPortCount, 3);
    EXPECT_EQ(FoundIniLoggers(home.appPath()),
              (QStringList{
                  QStringLiteral("2|VX422|A00001|9600|::7|0"),          // found again: its key kept
                  QStringLiteral("5|VX722 Series 2|none|2400|::11|0"),  // new: the next key
                  QStringLiteral("7|VX422|C00003|9600|::12|0"),
                  QStringLiteral("127.0.0.1:5000|VX422|H00001|9600|::3|1"),  // added by hand: kept
              }));
    EXPECT_EQ(modOptions::ReadOption(QStringLiteral("Options"), QStringLiteral("Icons")),
              QStringLiteral("12"));

    // The progress of port 3, where nothing answered, ran through all eleven rates.
    EXPECT_EQ(maximum, 11);
    EXPECT_NE(std::find(progress.begin(), progress.end(), 11), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), 8), progress.end()) << "9600 is the eighth rate";

    // One window per found logger, shown, in the order of the ports; the flags are down.
    for (int slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(VeloMinerForms[slot]);
        EXPECT_TRUE(VeloMinerForms[slot]->isVisible());
        EXPECT_TRUE(VeloMinerForms[slot]->windowTitle().contains(QStringLiteral(" Found this ")));
    }
    EXPECT_TRUE(VeloMinerForms[1]->windowTitle().endsWith(QStringLiteral("on Com 2 @ 9600,N,8,1,SWFC")));
    EXPECT_FALSE(VeloMinerForms[4]);
    EXPECT_FALSE(modPanelState::SearchRunning);
    EXPECT_FALSE(modPanelState::NewVeloMiner);
    EXPECT_FALSE(frmOptions::instance().ShowingFoundVeloMiners);
    EXPECT_EQ(frmOptions::instance().cbxUnload_VeloMiners->count(), 4);
}

// A logger the search found and stored (its parity as the letter "N") is reached by the
// control panel itself: kohaulop, started for a command, connects and sends it.
TEST_F(SearchTest, AFoundLoggerIsReachedByTheControlPanelsCommandLine) {
    PortBench bench(home);
    sim::LoggerSim* logger = bench.add(2, JobLogger(QStringLiteral("A00001"), 19200));
    ASSERT_TRUE(logger);
    choosePort(QStringLiteral("Com 2"));
    frmOptions::instance().cmdUnload_FindVelominers->click();
    ASSERT_EQ(FoundIniLoggers(home.appPath()), QStringList{QStringLiteral("2|VX422|A00001|19200|::11|0")});
    ASSERT_EQ(dialoguetest::FoundIniRecords(home.appPath())[0][4], QStringLiteral("N"));

    // kohaulop as a desktop command icon starts it, in this install folder; no port scan.
    modOptions::FindPorts = false;
    ASSERT_TRUE(modOptions::WriteOptions());
    const QString start = startuptest::InstalledStartFolder(home);
    testenv::ProgramRun kohaulop(testenv::ProgramPath(QStringLiteral("kohaulop")), home);
    // The identification's waits must hold a round trip through a pseudo-terminal.
    kohaulop.setTimeScale(0.1);
    logger->clearReceived();

    ASSERT_TRUE(kohaulop.run({QStringLiteral("::11 %STATUS")}, start)) << kohaulop.errors().toStdString();

    EXPECT_TRUE(testenv::PumpUntil([&] { return logger->commandsReceived().contains("STATUS"); }, 5000));
    EXPECT_EQ(kohaulop.boxes(),
              QStringList{QStringLiteral(
                  " veloMiner KoHaul|Command successfully sent to the veloMiner.     |OK|information")});
}

// The rate is the one the probe drew an answer at, also when the identification after it
// waited in vain (a job-based logger that never answers the serial number's question).
TEST_F(SearchTest, TheRateIsTheProbesEvenWhenTheSerialNumberNeverComes) {
    PortBench bench(home);
    sim::Scenario mute = JobLogger(QStringLiteral("A00001"), 9600);
    mute.data.silentFrom = QStringLiteral("CHARAC1");
    ASSERT_TRUE(bench.add(2, mute));
    choosePort(QStringLiteral("Com 2"));

    frmOptions::instance().cmdUnload_FindVelominers->click();

    EXPECT_EQ(ps::PortBaud[2], QStringLiteral("9600"));
    const auto records = dialoguetest::FoundIniRecords(home.appPath());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0][1], QStringLiteral("VX422"));
    EXPECT_EQ(records[0][3], QStringLiteral("9600"));
}

TEST_F(SearchTest, NothingFoundSaysSoAndKeepsTheLoggersAddedByHand) {
    struct Case {
        const char* choice;
        std::vector<int> ports;
        const char* box;
    };
    const Case cases[] = {
        {" All Ports", {3, 4}, "critical|No veloMiners were found connected to this Computer.     "},
        {" Com 4", {3, 4}, "critical|No veloMiners were found connected to Com 4.     "},
        {"Com 12", {12}, "critical|No veloMiners were found connected to Com 12.     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        ps::PortAvailable.fill(false);
        storeFoundAndHandAdded();
        PortBench bench(home);
        for (int port : c.ports)
            ASSERT_TRUE(bench.add(port, NoLogger()));
        choosePort(QLatin1String(c.choice));
        responder.clear();
        responder.queueButton(platform::Dialogs::vbOK);

        frmOptions::instance().cmdUnload_FindVelominers->click();

        EXPECT_EQ(boxes().mid(1), QStringList{QLatin1String(c.box)});
        EXPECT_TRUE(sawStatus(QStringLiteral("No veloMiners Found")));
        EXPECT_EQ(FoundIniLoggers(home.appPath()), QStringList{QStringLiteral("8|VX422|H00001|9600|::3|1")});
        EXPECT_TRUE(frmOptions::instance().cmdUnload_FindVelominers->isEnabled());
        EXPECT_FALSE(modPanelState::SearchRunning);
        EXPECT_EQ(frmOptions::instance().cbxUnload_VeloMiners->count(), 1);
    }
}

// Loggers found where every place of the list holds a logger added by hand (which a search
// keeps): said to be found, and the list to have no room for them, never "none found";
// where some have room, the others are named. The loggers added by hand all stay.
TEST_F(SearchTest, FoundLoggersTheListHasNoRoomForAreSaidToBeFound) {
    struct Case {
        const char* name;
        int byHand;
        QString box;
        int firstHandAddedLine;  // the line of found.ini the first logger added by hand holds
    };
    const Case cases[] = {
        {"every place taken", vms::kSlots,
         QStringLiteral(
             "exclamation|veloMiners were found connected to this Computer on Com 2 and Com 5, but the "
             "veloMiner list has no room for them: its places hold veloMiners added by hand, which "
             "a search keeps. Delete those you no longer need, then search again.     "),
         0},
        {"one place free", vms::kSlots - 1,
         QStringLiteral(
             "exclamation|2 veloMiners were found connected to this Computer, but the veloMiner list "
             "had room for only 1 of them: the veloMiner on Com 5 was not added, as its other places "
             "hold veloMiners added by hand, which a search keeps. Delete those you no longer need, "
             "then search again.     "),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vms::Reset();
        // Reached over TCP/IP: none of them is a logger found on a serial port.
        QStringList byHand;
        for (int slot = 1; slot <= c.byHand; ++slot) {
            const QString address = QStringLiteral("10.%1.%2.%3:%4")
                                        .arg(slot % 3)
                                        .arg(slot * 7 % 11)
                                        .arg(slot + 20)
                                        .arg(4000 + slot * 13);
            const QString key = QStringLiteral("::%1").arg(slot + 30);
            StoreLogger(slot, address, QStringLiteral("VX422"),
                        QStringLiteral("H%1").arg(slot * 37, 5, 10, QLatin1Char('0')), key, true);
            byHand << QStringList{address,
                                  QStringLiteral("VX422"),
                                  vms::SerialNumber[slot],
                                  QStringLiteral("9600"),
                                  key,
                                  QStringLiteral("1")}
                          .join(QLatin1Char('|'));
        }
        writeLoggers();
        PortBench bench(home);
        ASSERT_TRUE(bench.add(2, JobLogger(QStringLiteral("A00001"), 9600)));
        ASSERT_TRUE(bench.add(5, OlderLogger(2400)));
        choosePort(QStringLiteral(" All Ports"));
        responder.clear();
        responder.queueButton(platform::Dialogs::vbOK);

        frmOptions::instance().cmdUnload_FindVelominers->click();

        EXPECT_EQ(boxes().mid(1), QStringList{c.box});
        EXPECT_FALSE(sawStatus(QStringLiteral("No veloMiners Found")));
        const QStringList found = FoundIniLoggers(home.appPath());
        ASSERT_EQ(found.size(), vms::kSlots);
        EXPECT_EQ(found.mid(c.firstHandAddedLine), byHand) << "every logger added by hand stays";
        if (c.firstHandAddedLine > 0) {
            EXPECT_EQ(found[0], QStringLiteral("2|VX422|A00001|9600|::%1|0").arg(c.byHand + 31))
                << "a new key";
        } else {
            EXPECT_TRUE(frmOptions::instance().cmdUnload_FindVelominers->isEnabled());
        }
        EXPECT_FALSE(modPanelState::SearchRunning);
        UnloadVeloMinerForms();
        frmOptions::instance().setEnabled(true);
        modMessages::EnableOptionsControls();
    }
}

TEST_F(SearchTest, CancelAtTheWarningChangesNothing) {
    StoreLogger(1, QStringLiteral("2"), QStringLiteral("VX422"), QStringLiteral("A00001"),
                QStringLiteral("::7"), false);
    writeLoggers();
    const auto before = platform::ReadTextLines(home.appPath() + QStringLiteral("found.ini"));
    PortBench bench(home);
    ASSERT_TRUE(bench.add(2, JobLogger(QStringLiteral("A00001"), 9600)));
    choosePort(QStringLiteral("Com 2"));
    responder.queueButton(platform::Dialogs::vbCancel);

    frmOptions::instance().cmdUnload_FindVelominers->click();

    EXPECT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(platform::ReadTextLines(home.appPath() + QStringLiteral("found.ini")), before);
    EXPECT_EQ(vms::LoggerKey[1], QStringLiteral("::7"));
    EXPECT_TRUE(statuses().filter(QStringLiteral("Trying")).isEmpty());
    EXPECT_TRUE(frmOptions::instance().cmdUnload_FindVelominers->isEnabled());
}

TEST_F(SearchTest, AStoppedSearchKeepsEveryLogger) {
    storeFoundAndHandAdded();
    const auto before = platform::ReadTextLines(home.appPath() + QStringLiteral("found.ini"));
    PortBench bench(home);
    ASSERT_TRUE(bench.add(2, JobLogger(QStringLiteral("B00002"), 9600)));
    ASSERT_TRUE(bench.add(4, JobLogger(QStringLiteral("C00003"), 1200)));
    choosePort(QStringLiteral(" All Ports"));
    responder.queueButton(platform::Dialogs::vbOK);
    // The options window closes while port 4 is probed, after a logger answered on port 2.
    QObject::connect(&frmMessages::instance(), &QWidget::windowTitleChanged, &frmMessages::instance(),
                     [](const QString& title) {
                         if (title.endsWith(QStringLiteral("Com 4 : 19200 baud")))
                             modPanelState::CommsAbort = true;
                     });

    frmOptions::instance().cmdUnload_FindVelominers->click();

    EXPECT_EQ(platform::ReadTextLines(home.appPath() + QStringLiteral("found.ini")), before);
    EXPECT_EQ(vms::LoggerKey[1], QStringLiteral("::7"));
    EXPECT_EQ(vms::SerialNumber[1], QStringLiteral("A00001"));
    EXPECT_EQ(vms::LoggerKey[2], QStringLiteral("::3"));
    EXPECT_FALSE(modPanelState::SearchRunning);
    EXPECT_FALSE(VeloMinerForms[1]);
}

// A port list with no entry chosen (the port it named is gone) shows " All Ports", and the
// search probes every port; a search that could probe no port replaces no logger.
TEST_F(SearchTest, NoPortChosenSearchesEveryPortAndAProbeOfNoneKeepsEveryLogger) {
    struct Case {
        const char* name;
        bool loggerOnPort3;
        QStringList found;  // found.ini afterwards
        QStringList boxes;  // after the warning
    };
    const QString kept = QStringLiteral("2|VX422|A00001|9600|::7|0");
    const QString byHand = QStringLiteral("8|VX422|H00001|9600|::3|1");
    const Case cases[] = {
        {"ports 3 and 4 available", true, {QStringLiteral("3|VX422|C00003|9600|::11|0"), byHand}, {}},
        {"no port available",
         false,
         {kept, byHand},
         {QStringLiteral("critical|No veloMiners were found connected to this Computer.     ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps::PortAvailable.fill(false);
        vms::Reset();
        storeFoundAndHandAdded();
        PortBench bench(home);
        if (c.loggerOnPort3) {
            ASSERT_TRUE(bench.add(3, JobLogger(QStringLiteral("C00003"), 9600)));
            ASSERT_TRUE(bench.add(4, NoLogger()));
        } else {
            // The adapter is gone: ports are looked for again, and only fake lines exist,
            // none of them there.
            modOptions::AvailablePorts = QStringLiteral("0");
            platform::FakeSerialHub::instance().removeAll();
            platform::FakeSerialHub::instance().install();
        }
        ps::FillComPortList(false);
        QComboBox* list = frmOptions::instance().cbxUnload_Ports;
        list->setCurrentIndex(-1);
        list->setPlaceholderText(QStringLiteral(" All Ports"));
        responder.clear();
        responder.queueButton(platform::Dialogs::vbOK);

        frmOptions::instance().cmdUnload_FindVelominers->click();

        EXPECT_EQ(boxes().mid(1), c.boxes);
        EXPECT_EQ(FoundIniLoggers(home.appPath()), c.found);
        platform::FakeSerialHub::instance().uninstall();
        UnloadVeloMinerForms();
        frmOptions::instance().setEnabled(true);
        modMessages::EnableOptionsControls();
    }
}

// With Find Ports ticked the search looks for the ports again and refills the port list.
// A port that has come moves the entries after it; the port the user chose is the one
// probed, and the list still shows it afterwards.
TEST_F(SearchTest, ThePortChosenIsProbedWhenTheRefilledListMovesIt) {
    struct Case {
        const char* name;
        std::vector<int> before;  // the ports known when the user chose
        QString chosen;
        int probed;  // the only port whose logger hears the search
        QString shown;
        QStringList found;
    };
    const Case cases[] = {
        {"COM 3 and COM 5 known, COM 5 chosen, COM 2 comes",
         {3, 5},
         QStringLiteral(" Com 5"),
         5,
         QStringLiteral(" Com 5"),
         {QStringLiteral("5|VX422|E00005|9600|::11|0")}},
        {"COM 3 alone known and chosen, COM 2 and COM 5 come",
         {3},
         QStringLiteral("Com 3"),
         3,
         QStringLiteral(" Com 3"),
         {QStringLiteral("3|VX422|C00003|9600|::11|0")}},
        {"all ports chosen, COM 2 comes",
         {3, 5},
         QStringLiteral(" All Ports"),
         0,
         QStringLiteral(" All Ports"),
         {QStringLiteral("2|VX422|B00002|9600|::11|0"), QStringLiteral("3|VX422|C00003|9600|::12|0"),
          QStringLiteral("5|VX422|E00005|9600|::13|0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vms::Reset();
        modOptions::Icons = QStringLiteral("10");
        ASSERT_TRUE(modOptions::WriteOptions());
        QFile::remove(home.file(QStringLiteral("found.ini")));
        PortBench bench(home);
        std::map<int, sim::LoggerSim*> loggers;
        for (const auto& [port, serial] :
             std::map<int, const char*>{{2, "B00002"}, {3, "C00003"}, {5, "E00005"}}) {
            loggers[port] = bench.add(port, JobLogger(QLatin1String(serial), 9600));
            ASSERT_TRUE(loggers[port]);
        }
        // The other ports are not there, whatever this computer has.
        QByteArray map = home.readFile(QStringLiteral("comports.ini"));
        for (int port = 1; port <= ps::kPorts; ++port)
            if (!loggers.count(port))
                map += QStringLiteral("COM%1=%2/no-port-%1\r\n").arg(port).arg(home.root()).toLatin1();
        home.writeFile(QStringLiteral("comports.ini"), map);
        platform::SetComPortMapFolder(home.appPath());
        // Before: the ports known then, and the user's choice among them.
        ps::PortAvailable.fill(false);
        modOptions::AvailablePorts.clear();
        for (int port : c.before) {
            ps::PortAvailable[port] = true;
            modOptions::AvailablePorts += QString::number(port) + QLatin1Char(',');
        }
        modOptions::FindPorts = true;
        choosePort(c.chosen);
        frmOptions& options = frmOptions::instance();
        options.cbxUnload_VeloMiners->clear();  // no logger yet: no warning
        QComboBox* list = options.cbxUnload_Ports;
        ASSERT_EQ(list->currentText(), c.chosen);
        options.show();
        ShowPageOf(options.cmdUnload_FindVelominers);
        responder.clear();

        ASSERT_TRUE(testenv::Click(options.cmdUnload_FindVelominers));

        EXPECT_EQ(modOptions::AvailablePorts, QStringLiteral("2,3,5,"));
        EXPECT_EQ(list->currentText(), c.shown);
        EXPECT_EQ(FoundIniLoggers(home.appPath()), c.found);
        EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
        for (const auto& [port, logger] : loggers)
            EXPECT_EQ(logger->commandsReceived().isEmpty(), c.probed != 0 && port != c.probed) << port;
        UnloadVeloMinerForms();
        options.setEnabled(true);
        modMessages::EnableOptionsControls();
    }
}

// A logger the list holds on a serial link, written by kohaul-config or added by hand in
// the add window (an empty serial number, or "none"), or found earlier without a serial
// number, is listed once when a search finds it at its COM port: the logger found takes its
// record's place, with its key, and one added by hand with its description, save folder
// (none included), schedules and time-out. Another logger at that port (its serial number
// tells them apart) takes nobody's place.
TEST_F(SearchTest, ALoggerFoundAtTheComPortOfAStoredOneTakesItsPlace) {
    const QString folder = modAppPath::DefaultOutputDir();
    struct Case {
        const char* name;
        std::function<void()> store;
        QStringList found;  // found.ini afterwards
    };
    const Case cases[] = {
        {"written by kohaul-config",
         [&] {
             ASSERT_EQ(
                 RunConfig(home.appPath(),
                           {QStringLiteral("link=3;model=VX422;description=River_Weir;schedules=AB;csv=A;"
                                           "timeout=25"),
                            QStringLiteral("link=5;model=VX722 Series 2;description=Pond_5;schedules=X;"
                                           "html=X;csv=X;ulast=X"),
                            QStringLiteral("link=127.0.0.1:7700;model=VX43;description=Town_Hall")}),
                 QString());
             writeLoggersRead();
         },
         {QStringLiteral("3|VX422|A00003|9600|River_Weir||::11|1|25|110000000000"),
          QStringLiteral("5|VX722 Series 2|none|2400|Pond_5||::12|1|10|000010000000"),
          QStringLiteral("127.0.0.1:7700|VX43|||Town_Hall||::13|1|10|000000000000")}},
        {"added by hand in the add window",
         [&] {
             addByHand(QStringLiteral("VX422"), QString(), QStringLiteral("3"), QString());
             addByHand(QStringLiteral("VX722"), QStringLiteral("Series 2"), QStringLiteral("5"),
                       QStringLiteral("Pond_5"));
         },
         {QStringLiteral("3|VX422|A00003|9600||") + folder + QStringLiteral("|::11|1|10|000000000000"),
          QStringLiteral("5|VX722 Series 2|none|2400|Pond_5|") + folder +
              QStringLiteral("|::12|1|10|000010000000")}},
        {"found earlier without a serial number, and another logger added by hand at a port",
         [&] {
             StoreLogger(1, QStringLiteral("5"), QStringLiteral("VX722 Series 2"), QStringLiteral("none"),
                         QStringLiteral("::7"), false);
             StoreLogger(2, QStringLiteral("3"), QStringLiteral("VX422"), QStringLiteral("H00001"),
                         QStringLiteral("::3"), true);
             writeLoggers();
         },
         {QStringLiteral("3|VX422|A00003|9600||") + folder + QStringLiteral("|::11|0|10|000000000000"),
          QStringLiteral("5|VX722 Series 2|none|2400||") + folder + QStringLiteral("|::7|0|10|000000000000"),
          QStringLiteral("3|VX422|H00001|9600|||::3|1|10|000000000000")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshProgram();
        PortBench bench(home);
        ASSERT_TRUE(bench.add(3, JobLogger(QStringLiteral("A00003"), 9600)));
        ASSERT_TRUE(bench.add(5, OlderLogger(2400)));
        c.store();
        choosePort(QStringLiteral(" All Ports"));
        responder.clear();
        responder.queueButton(platform::Dialogs::vbOK);
        frmOptions& options = frmOptions::instance();
        options.show();
        ShowPageOf(options.cmdUnload_FindVelominers);

        ASSERT_TRUE(testenv::Click(options.cmdUnload_FindVelominers));

        EXPECT_EQ(FoundIniSettings(home.appPath()), c.found);
        EXPECT_EQ(options.cbxUnload_VeloMiners->count(), c.found.size()) << "each logger listed once";
        // The windows the search opens show what it stored.
        for (int slot = 1; slot <= 2; ++slot) {
            ASSERT_TRUE(VeloMinerForms[slot]);
            EXPECT_EQ(VeloMinerForms[slot]->txtDescription->text(), c.found[slot - 1].section('|', 4, 4));
        }
        UnloadVeloMinerForms();
    }
}

// A locked logger whose password prompt is cancelled is left out and gives its number back:
// each logger found after it is stored with its own identification and typed password, and
// its window shows the schedules of its own series.
TEST_F(SearchTest, ALoggerLeftOutAtItsPasswordPromptTakesNoOtherLoggersPlace) {
    PortBench bench(home);
    sim::Scenario locked = JobLogger(QStringLiteral("998877"), 9600);
    locked.password = QStringLiteral("s3cret");
    ASSERT_TRUE(bench.add(2, locked));
    ASSERT_TRUE(bench.add(4, JobLogger(QStringLiteral("004711"), 19200)));
    sim::Scenario older = OlderLogger(4800);
    older.password = QStringLiteral("k3y7");
    ASSERT_TRUE(bench.add(6, older));
    choosePort(QStringLiteral(" All Ports"));
    responder.queueCancel();
    responder.queueText(QStringLiteral("k3y7"));
    frmOptions& options = frmOptions::instance();
    options.show();
    ShowPageOf(options.cmdUnload_FindVelominers);

    ASSERT_TRUE(testenv::Click(options.cmdUnload_FindVelominers));

    ASSERT_EQ(responder.boxes().size(), 2u);
    EXPECT_EQ(responder.boxes()[1].kind, platform::Dialogs::Kind::PasswordBox);
    EXPECT_EQ(FoundIniLoggers(home.appPath()),
              (QStringList{QStringLiteral("4|VX422|004711|19200|::11|0"),
                           QStringLiteral("6|VX722 Series 2|none|4800|::12|0")}));
    EXPECT_EQ(vms::LoggerPassword[1], QString());
    EXPECT_EQ(vms::LoggerPassword[2], QStringLiteral("k3y7"));
    ASSERT_TRUE(VeloMinerForms[1] && VeloMinerForms[2]);
    EXPECT_FALSE(VeloMinerForms[1]->fraVX422Schedules->isHidden());
    EXPECT_TRUE(VeloMinerForms[1]->fraVX722Schedules->isHidden());
    EXPECT_FALSE(VeloMinerForms[2]->fraVX722Schedules->isHidden());
    EXPECT_EQ(VeloMinerForms[2]->windowTitle(),
              QStringLiteral(" Found this VX722 with a EXU on Com 6 @ 4800,N,8,1,SWFC"));
}

// While a search runs, Find, Add and Delete stay disabled whatever the lock box does, so
// Find cannot start a second search inside it; after the search they follow the box.
TEST_F(SearchTest, FindAddAndDeleteStayDisabledWhileASearchRuns) {
    storeFoundAndHandAdded();
    PortBench bench(home);
    ASSERT_TRUE(bench.add(3, NoLogger()));
    choosePort(QStringLiteral("Com 3"));
    responder.queueButton(platform::Dialogs::vbOK);
    frmOptions& options = frmOptions::instance();
    options.show();
    const QList<QPushButton*> locked{options.cmdUnload_FindVelominers, options.cmdUnload_Add,
                                     options.cmdUnload_Delete};
    const auto enabled = [&] {
        QList<bool> states;
        for (QPushButton* b : locked)
            states << b->isEnabled();
        return states;
    };
    QList<QList<bool>> during;
    bool clicked = false;
    QObject::connect(&frmMessages::instance(), &QWidget::windowTitleChanged, &frmMessages::instance(),
                     [&](const QString& title) {
                         if (clicked || !title.endsWith(QStringLiteral("Com 3 : 19200 baud"))) return;
                         clicked = true;
                         ShowPageOf(options.chkLockControls);
                         for (int i = 0; i < 2; ++i) {
                             testenv::Click(options.chkLockControls);
                             during << enabled();
                         }
                         ShowPageOf(options.cmdUnload_FindVelominers);
                         testenv::Click(options.cmdUnload_FindVelominers);
                     });

    ShowPageOf(options.cmdUnload_FindVelominers);
    ASSERT_TRUE(testenv::Click(options.cmdUnload_FindVelominers));

    ASSERT_TRUE(clicked);
    EXPECT_EQ(during, (QList<QList<bool>>{{false, false, false}, {false, false, false}}));
    EXPECT_EQ(boxes().filter(QStringLiteral("No veloMiners were found")).size(), 1) << "one search";
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
    ShowPageOf(options.chkLockControls);
    ASSERT_TRUE(testenv::Click(options.chkLockControls));
    EXPECT_EQ(enabled(), (QList<bool>{false, false, false}));
    ASSERT_TRUE(testenv::Click(options.chkLockControls));
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
}

// A found logger's key is made as Add makes one: above every key in use, whatever the
// counter in options.ini says.
TEST_F(SearchTest, AFoundLoggerNeverGetsAKeyInUse) {
    for (const char* counter : {"1", "not a number"}) {
        SCOPED_TRACE(counter);
        vms::Reset();
        StoreLogger(1, QStringLiteral("8"), QStringLiteral("VX422"), QStringLiteral("H00001"),
                    QStringLiteral("::2"), true);
        writeLoggers();
        modOptions::Icons = QLatin1String(counter);
        ASSERT_TRUE(modOptions::WriteOptions());
        PortBench bench(home);
        ASSERT_TRUE(bench.add(3, JobLogger(QStringLiteral("C00003"), 9600)));
        choosePort(QStringLiteral("Com 3"));
        responder.clear();
        responder.queueButton(platform::Dialogs::vbOK);

        frmOptions::instance().cmdUnload_FindVelominers->click();

        EXPECT_EQ(FoundIniLoggers(home.appPath()),
                  (QStringList{QStringLiteral("3|VX422|C00003|9600|::3|0"),
                               QStringLiteral("8|VX422|H00001|9600|::2|1")}));
        EXPECT_EQ(modOptions::ReadOption(QStringLiteral("Options"), QStringLiteral("Icons")),
                  QStringLiteral("3"));
        UnloadVeloMinerForms();
        frmOptions::instance().setEnabled(true);
        modMessages::EnableOptionsControls();
        ps::PortAvailable.fill(false);
    }
}

}  // namespace
