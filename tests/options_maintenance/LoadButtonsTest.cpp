// The logger window's load buttons around their operations: each works on its own window's
// logger, locks that window's buttons while it runs, closes the link it opened, and a clear
// runs only when its connection reached the logger.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <vector>

#include "library/frmTaskbar.h"
#include "library/modFoundIni.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/maintenance/modLoad.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/OutputFolder.h"
#include "platform/PathWalk.h"
#include "platform/TextFile.h"
#include "tests/library/DialogueTestSupport.h"
#include "tests/sim/TcpTransport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;

constexpr int kPasswordField = 73;

// The manual setup window that is open, if any.
frmAddVeloMiner* ShownManualWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* add = dynamic_cast<frmAddVeloMiner*>(w); add && add->isVisible()) return add;
    return nullptr;
}

class LoadButtons : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        modOptions::ShowLoadMessages = true;
    }

    // An older-series logger behind a TCP port, configured in the slot.
    std::unique_ptr<sim::TcpTransport> tcpLogger(sim::LoggerSim& logger, int slot) {
        auto tcp = std::make_unique<sim::TcpTransport>(&logger);
        EXPECT_TRUE(tcp->listen());
        vms::Model[slot] = QStringLiteral("VX722");
        vms::PortOrAddress[slot] = QStringLiteral("127.0.0.1:") + QString::number(tcp->port());
        vms::IpAddress[slot] = QStringLiteral("127.0.0.1");
        vms::IpPort[slot] = QString::number(tcp->port());
        return tcp;
    }
    // A serial logger on COM `port`, configured in the slot.
    static void serialLogger(int slot, int port) {
        vms::Model[slot] = QStringLiteral("VX722");
        vms::PortOrAddress[slot] = QString::number(port);
        vms::BaudOrPhone[slot] = QStringLiteral("9600");
        vms::ParityOrModemInit[slot] = QStringLiteral("None");
        vms::DataBitsOrModemBaud[slot] = QStringLiteral("8");
        vms::StopBits[slot] = QStringLiteral("1");
        vms::FlowControl[slot] = QStringLiteral("NOFC");
    }
};

// With two logger windows up, Program in the second sends to the second window's logger,
// locks that window's buttons while it runs (the other window's start nothing meanwhile),
// and closes its socket afterwards.
TEST_F(LoadButtons, ProgramWorksOnItsOwnWindowsLoggerAndClosesItsLink) {
    sim::LoggerSim first(sim::Scenario::forModel(QStringLiteral("VX722")));
    sim::LoggerSim second(sim::Scenario::forModel(QStringLiteral("VX722")));
    auto firstTcp = tcpLogger(first, 1);
    auto secondTcp = tcpLogger(second, 2);
    const QPointer<frmVeloMiners> one = ShowVeloMinerForm(1);
    const QPointer<frmVeloMiners> two = ShowVeloMinerForm(2);
    ASSERT_TRUE(one && two);

    home.writeFile(QStringLiteral("prog.cmd"), "1V\r\n12SC\r\n");
    bool checkedDuringRun = false;
    responder.onBox = [&](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.kind == dlg::Kind::OpenFile)
            return dlg::Answer{dlg::vbOK, home.file(QStringLiteral("prog.cmd")), false};
        if (box.buttons() == dlg::vbYesNo) {
            // The question comes while the operation runs.
            EXPECT_FALSE(two->cmdProgram->isEnabled());
            EXPECT_FALSE(two->cmdOk->isEnabled());
            EXPECT_TRUE(one->cmdProgram->isEnabled());
            // The other window's button starts nothing while this operation holds the link.
            if (!checkedDuringRun) one->cmdProgram->click();
            checkedDuringRun = true;
            return dlg::Answer{dlg::vbYes, {}, false};
        }
        return std::nullopt;
    };

    two->cmdProgram->click();

    EXPECT_TRUE(checkedDuringRun);
    EXPECT_TRUE(testenv::PumpUntil([&] { return secondTcp->connectionCount() == 0; }))
        << "the logger's socket stays open after the operation";
    EXPECT_EQ(vms::CurrentVeloMiner, 2);
    EXPECT_EQ(second.programs().memoryProgram, (QList<QByteArray>{"1V", "12SC"}));
    EXPECT_TRUE(first.commandsReceived().isEmpty());
    EXPECT_TRUE(two->cmdProgram->isEnabled());
    EXPECT_TRUE(two->cmdCard->isEnabled());
}

// With two logger windows up, an operation holds its window's logger while it waits: Run,
// Set Com and the folder button of the other window, clicked while logger 2 holds back its
// answer, move nothing under it. The password typed for logger 2 is stored in its own
// record only, the clear reaches logger 2 alone, and its box names it. Once the operation
// has ended, Set Com of the other window opens that logger's dialog again.
TEST_F(LoadButtons, AnOperationActsOnlyOnItsOwnLoggerWhateverTheOtherWindowClicks) {
    sim::LoggerSim first(sim::Scenario::forModel(QStringLiteral("VX422")));
    sim::Scenario lockedScenario = sim::Scenario::forModel(QStringLiteral("VX722"));
    lockedScenario.password = QStringLiteral("Pw7x3");
    sim::LoggerSim second(lockedScenario);
    second.setLocked(true);
    auto firstTcp = tcpLogger(first, 1);
    auto secondTcp = tcpLogger(second, 2);
    vms::Model[1] = QStringLiteral("VX422");
    vms::LoggerPassword[1] = QStringLiteral("first9");
    vms::LoggerKey[1] = QStringLiteral("::3");
    vms::LoggerKey[2] = QStringLiteral("::8");
    for (int slot = 1; slot <= 2; ++slot)
        vms::SettingsRecords[slot] = vms::BuildVeloMinerRecord(slot);
    ASSERT_TRUE(modFoundIni::WriteFoundIni());
    const QList<QStringList> before = dialoguetest::FoundIniRecords(home.appPath());
    ASSERT_EQ(before.size(), 2);
    const QPointer<frmVeloMiners> one = ShowVeloMinerForm(1);
    const QPointer<frmVeloMiners> two = ShowVeloMinerForm(2);
    ASSERT_TRUE(one && two);
    const QString secondLabel = QStringLiteral("VX722 at 127.0.0.1:") + QString::number(secondTcp->port());

    // Logger 2 answers its first identification only after the other window's buttons have
    // been clicked, so the operation is still waiting for it.
    QObject scope;
    bool clicked = false;
    const sim::CommandTable::Entry test0 = *second.commands().find(sim::CommandLine::parse("TEST0"));
    second.commands().addWord("TEST0", sim::Access::Always, [&](sim::LoggerSim& logger, const auto&) {
        QTimer::singleShot(0, &scope, [&] {
            // A dialogue a click opens would hold the test: it is closed at once.
            QTimer::singleShot(0, &scope, [] {
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            });
            one->tsVelominers->setCurrentWidget(one->fraUnloadOptions);
            EXPECT_TRUE(testenv::Click(one->cmdRun));
            EXPECT_TRUE(testenv::Click(one->cmdEditDiskList));
            one->tsVelominers->setCurrentWidget(one->fraDescription);
            EXPECT_TRUE(testenv::Click(one->cmdSetCom));
            EXPECT_EQ(vms::CurrentVeloMiner, 2);
            EXPECT_FALSE(ShownManualWindow()) << "no change dialog while the operation runs";
            clicked = true;
            logger.commands().addWord("TEST0", test0.access, test0.handler);
            logger.feed("TEST0\r");
        });
    });
    responder.onBox = [](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.kind == dlg::Kind::PasswordBox) return dlg::Answer{dlg::vbOK, QStringLiteral("Pw7x3"), false};
        if (box.buttons() == dlg::vbYesNo) return dlg::Answer{dlg::vbYes, {}, false};
        return std::nullopt;
    };

    two->tsVelominers->setCurrentWidget(two->fraLoadOptions);
    ASSERT_TRUE(testenv::Click(two->cmdProgramClear));

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(second.commandsReceived().contains("CALARMS CSCANS"));
    EXPECT_TRUE(first.commandsReceived().isEmpty());
    EXPECT_EQ(vms::CurrentVeloMiner, 2);
    QStringList results;
    for (const auto& box : responder.boxes())
        if (box.kind == dlg::Kind::MessageBox && box.buttons() == dlg::vbOKOnly) results << box.text;
    EXPECT_EQ(results, QStringList{QStringLiteral("Programs successfully deleted from the ") + secondLabel +
                                   QStringLiteral(".     ")});
    const QList<QStringList> after = dialoguetest::FoundIniRecords(home.appPath());
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], before[0]);
    QStringList secondAfter = after[1];
    QStringList secondBefore = before[1];
    secondAfter.removeAt(kPasswordField);
    secondBefore.removeAt(kPasswordField);
    EXPECT_EQ(secondAfter, secondBefore) << "only logger 2's password changed";
    modFoundIni::ReadFoundIni();
    for (int slot = 1; slot <= 2; ++slot)
        vms::ParseVeloMinerSettings(slot);
    EXPECT_EQ(vms::LoggerPassword[1], QStringLiteral("first9"));
    EXPECT_EQ(vms::LoggerPassword[2], QStringLiteral("Pw7x3"));

    ASSERT_TRUE(testenv::Click(one->cmdSetCom));
    const QPointer<frmAddVeloMiner> change = ShownManualWindow();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->txtPassword->text(), QStringLiteral("first9"));
    ASSERT_TRUE(testenv::Press(change, Qt::Key_Escape));
}

// The model sheet greys the flash buttons of a logger without flash (series 1 and 2): every
// load button given back after an operation keeps them greyed, so Flash can never send the
// flash erase to such a logger.
TEST_F(LoadButtons, FlashStaysGreyedForALoggerWithoutFlashAfterEveryOperation) {
    struct Case {
        const char* model;
        bool flash;
    };
    const Case cases[] = {{"VX722 Series 2", false}, {"VX727 Series 1", false}, {"VX937 Series 3", true}};
    // Every chooser is cancelled: the operation ends before any link is opened.
    responder.onBox = [](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.kind == dlg::Kind::OpenFile) return dlg::Answer{dlg::vbCancel, {}, true};
        return std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        serialLogger(1, 4);
        vms::Model[1] = QLatin1String(c.model);
        vms::CurrentVeloMiner = 1;
        const QPointer<frmVeloMiners> window = ShowVeloMinerForm(1);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->cmdFlash->isEnabled(), c.flash);
        for (QPushButton* button : {window->cmdProgram, window->cmdCard, window->cmdFlash}) {
            if (!button->isEnabled()) continue;
            button->click();
            EXPECT_TRUE(window->cmdProgram->isEnabled()) << "the buttons were given back";
            EXPECT_EQ(window->cmdFlash->isEnabled(), c.flash);
            EXPECT_EQ(window->cmdFlashClear->isEnabled(), c.flash);
        }
        UnloadVeloMinerForm(1);
    }
}

// The window may be closed while its operation waits for an answer: the operation ends on
// the values it started with and nothing touches the window afterwards. The options window
// stays held until the operation has ended (its buttons would move the logger or the link
// under it).
TEST_F(LoadButtons, AWindowClosedDuringItsOperationIsNotTouchedAgain) {
    sim::LoggerSim logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    auto tcp = tcpLogger(logger, 1);
    QPointer<frmVeloMiners> window = ShowVeloMinerForm(1);
    ASSERT_TRUE(window);
    home.writeFile(QStringLiteral("prog.cmd"), "1V\r\n");
    responder.onBox = [&](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.kind == dlg::Kind::OpenFile)
            return dlg::Answer{dlg::vbOK, home.file(QStringLiteral("prog.cmd")), false};
        if (box.buttons() == dlg::vbYesNo) {
            if (window) window->close();
            EXPECT_FALSE(frmOptions::instance().isEnabled());
            return dlg::Answer{dlg::vbYes, {}, false};
        }
        return std::nullopt;
    };

    window->cmdProgram->click();

    EXPECT_TRUE(testenv::PumpUntil([&] { return tcp->connectionCount() == 0; }));
    EXPECT_FALSE(window);
    EXPECT_TRUE(frmOptions::instance().isEnabled());
    EXPECT_EQ(logger.programs().memoryProgram, QList<QByteArray>{"1V"});
}

// A clear for a logger in a slot above 16 tests its COM port, never its slot; an Ethernet
// logger's clear needs no port. A clear whose connection fails sends nothing and leaves
// the "delete" wording of the warnings off.
TEST_F(LoadButtons, ClearsRunOnlyWhenTheirConnectionReachedTheLogger) {
    SimLogger serial(sim::Scenario::forModel(QStringLiteral("VX722")), home);
    ASSERT_TRUE(serial.mapToComPort(4));
    serialLogger(20, 4);
    const QPointer<frmVeloMiners> window = ShowVeloMinerForm(20);
    ASSERT_TRUE(window);
    responder.onBox = [](const dlg::Box& box) -> std::optional<dlg::Answer> {
        if (box.buttons() == dlg::vbYesNo) return dlg::Answer{dlg::vbYes, {}, false};
        return std::nullopt;
    };
    window->cmdProgramClear->click();
    EXPECT_TRUE(serial.logger.commandsReceived().contains("CALARMS CSCANS"));
    EXPECT_FALSE(modLoad::ClearingPrograms);
    EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());

    sim::LoggerSim network(sim::Scenario::forModel(QStringLiteral("VX722")));
    auto tcp = tcpLogger(network, 3);
    const QPointer<frmVeloMiners> third = ShowVeloMinerForm(3);
    ASSERT_TRUE(third);
    third->cmdProgramClear->click();
    EXPECT_TRUE(network.commandsReceived().contains("CALARMS CSCANS"));
    EXPECT_TRUE(testenv::PumpUntil([&] { return tcp->connectionCount() == 0; }));

    // Nothing answers on COM 5.
    serialLogger(5, 5);
    const QPointer<frmVeloMiners> unreachable = ShowVeloMinerForm(5);
    ASSERT_TRUE(unreachable);
    responder.clear();
    unreachable->cmdProgramClear->click();
    EXPECT_FALSE(modLoad::ClearingPrograms);
    for (const auto& box : responder.boxes())
        EXPECT_FALSE(box.text.startsWith(QStringLiteral("WARNING"))) << box.text.toStdString();
    EXPECT_TRUE(unreachable->cmdProgramClear->isEnabled());
    EXPECT_TRUE(unreachable->cmdOk->isEnabled());
}

// The chooser opens in the install folder, which others may write to: a program file chosen
// there that is another user's link (to a secret of the user's), or that is reached through
// another user's link on the way, is refused and named, never read, and so is a file too
// large to be a program; whichever button chose it, the logger hears nothing.
TEST_F(LoadButtons, AChosenFileNotTheUsersToSendIsRefusedBeforeTheLoggerHearsAnything) {
    sim::LoggerSim logger(sim::Scenario::forModel(QStringLiteral("VX722")));
    auto tcp = tcpLogger(logger, 1);
    const QString secret = home.home() + QStringLiteral("/secret.txt");
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RA1S\r\nthe user's secret\r\n");
    }
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString planted = QStringLiteral(
        "\r\rAnother user put what stands at its name, or on the way to it: "
        "nothing of it was read, and nothing was sent to the veloMiner.");
    struct Case {
        const char* what;
        QString path;
        QString reason;
        QString note;
    };
    std::vector<Case> cases;
    const QString large = home.file(QStringLiteral("large.cmd"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray line = "RA1S\r\n";
        for (qint64 n = 0; n <= platform::kMostSettingsFileBytes / line.size(); ++n)
            file.write(line);
    }
    cases.push_back({"a file too large", large, platform::TooLargeReason(), QString()});
    // Another user's links: only root can give one to them.
    if (::geteuid() == 0) {
        const QString link = home.file(QStringLiteral("prog.txt"));
        ASSERT_TRUE(QFile::link(secret, link));
        ASSERT_TRUE(testenv::GiveToOtherUser(link));
        cases.push_back({"another user's link at its name", link, platform::kNotOwnRefused, planted});
        const QString shared = home.file(QStringLiteral("programs"));
        ASSERT_TRUE(QFile::link(home.home(), shared));
        ASSERT_TRUE(testenv::GiveToOtherUser(shared));
        cases.push_back({"another user's link on the way", shared + QStringLiteral("/secret.txt"),
                         platform::OthersLinkOnTheWay(shared), planted});
    }
    const QPointer<frmVeloMiners> window = ShowVeloMinerForm(1);
    ASSERT_TRUE(window);
    for (const Case& c : cases) {
        for (QPushButton* button : {window->cmdProgram, window->cmdCard, window->cmdFlash}) {
            SCOPED_TRACE(std::string(c.what) + ", " + button->objectName().toStdString());
            responder.clear();
            responder.onBox = [&c](const dlg::Box& box) -> std::optional<dlg::Answer> {
                if (box.kind == dlg::Kind::OpenFile) return dlg::Answer{dlg::vbOK, c.path, false};
                return std::nullopt;
            };

            button->click();

            QStringList shown;
            for (const dlg::Box& box : responder.boxes())
                if (box.kind == dlg::Kind::MessageBox) shown << box.iconName() + QLatin1Char('|') + box.text;
            EXPECT_EQ(shown, (QStringList{
                                 QStringLiteral("none|") + c.reason + QStringLiteral(" : ") + c.path + c.note,
                                 QStringLiteral("critical|There was an error opening the File.     ")}));
            EXPECT_TRUE(logger.received().isEmpty()) << logger.received().toStdString();
            EXPECT_EQ(tcp->connectionCount(), 0);
            EXPECT_TRUE(button->isEnabled()) << "the buttons were given back";
        }
    }
}

}  // namespace
