#include <gtest/gtest.h>

#include <QProgressBar>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "library/modComPortSearch.h"
#include "library/modFoundIni.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "platform/FakeSerial.h"
#include "platform/TextFile.h"
#include "tests/library/DialogueTestSupport.h"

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
    void writeLoggers() {
        ASSERT_TRUE(modFoundIni::WriteFoundIni());
        modFoundIni::ReadFoundIni();
        frmOptions& options = frmOptions::instance();
        options.cbxUnload_VeloMiners->clear();
        modFoundIni::RebuildVeloMinerList();
        options.setVeloMinerListIndex(0);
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
        StoreLogger(1, QStringLiteral("2"), QStringLiteral("VX422"), QStringLiteral("A00001"),
                    QStringLiteral("::7"), false);
        StoreLogger(2, QStringLiteral("8"), QStringLiteral("VX422"), QStringLiteral("H00001"),
                    QStringLiteral("::3"), true);
        writeLoggers();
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
    StoreLogger(1, QStringLiteral("2"), QStringLiteral("VX422"), QStringLiteral("A00001"),
                QStringLiteral("::7"), false);
    StoreLogger(2, QStringLiteral("8"), QStringLiteral("VX422"), QStringLiteral("H00001"),
                QStringLiteral("::3"), true);
    writeLoggers();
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

}  // namespace
