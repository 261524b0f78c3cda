/*
 * Tests the options window's logger-list buttons View, Add, Delete and Unload against a found.ini
 * that each test builds in its own install folder. The fixture's open() writes one record and one
 * e-mail list per link, reads found.ini into the program and loads frmOptions. The responder
 * answers message boxes from a queue and records them, and the end handler collects exit codes
 * instead of ending the process. The tests check window captions and cascade positions, locking
 * and re-enabling of the options window, how Delete renumbers slots and rewrites files, the
 * fifty-logger limit on Add, and how Unload saves and starts kohaul.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <optional>
#include <vector>

#include "library/modAppPath.h"
#include "library/modEmailList.h"
#include "library/modFoundIni.h"
#include "library/modIdentify.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/ProgramLauncher.h"
#include "tests/common/TestEnv.h"
#include "tests/library/LinkTestSupport.h"
#include "tests/library/SettingsTestSupport.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;

// The trailing spaces belong to the message text, and the box text is compared exactly.
const QString kLimitText = QStringLiteral("You can only have 50 veloMiners in the list at once.     ");
const QString kNoLoggerText = QStringLiteral(
    "There are no veloMiners configured for KoHaul. Click Find to automatically search for veloMiners "
    "connected "
    "this computer, or click Add to manually add a veloMiner.     ");

// A logger's link: the first eight fields of its record.
struct Link {
    // A serial link uses baud, parity, data bits and stop bits. A modem link uses the phone
    // number, init string and modem baud. A TCP link leaves every field after the serial number
    // empty.
    QString port, model, serial, baudOrPhone, parityOrInit, dataBitsOrModemBaud, stopBits, flow;
};

// Three link kinds give three caption forms in the View test: "on Com 3 @ ..." for serial, "via
// Modem on Com 4" for modem, and "at host:port" for TCP.
const Link kSerial{"3", "VX422", "004711", "9600", "None", "8", "1", "SWFC"};
const Link kModem{"4", "VX722 Series 2", "1234", "5551234", "ATZ", "9600", "", "NOFC"};
const Link kTcp{"10.1.2.3:3001", "VX72 Series 1", "77", "", "", "", "", ""};

// Its own install folder with the program's state reset (settingstest); the end of the
// program is recorded.
class ListButtons : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Recording the code rather than ending the process lets the Escape-on-options test check
        // ends == {0}.
        platform::SetEndHandler([this](int code) { ends.push_back(code); });
    }
    void TearDown() override {
        // The handler is cleared before the base teardown so that no later end pushes into this
        // destroyed fixture's vector.
        platform::SetEndHandler(nullptr);
        SettingsTest::TearDown();
    }

    // found.ini with one logger per link, described "Logger n" (or as given), key "::n",
    // each with its e-mail list; read into the program and the options window opened over it.
    frmOptions& open(const std::vector<Link>& links, const QStringList& descriptions = {}) {
        // For links {kSerial, kModem} the result is
        // "1veloMinerSettings=3,VX422,...\r\n2veloMinerSettings=4,VX722 Series 2,...\r\n", plus
        // emaillist1.ini and emaillist2.ini.
        QByteArray found;
        for (size_t i = 0; i < links.size(); ++i) {
            // n is the 1-based slot, used as the line prefix, in the key "::n" and in the e-mail
            // list's file name.
            const int n = static_cast<int>(i) + 1;
            // The remaining fields come from a job-logger template built with an empty argument;
            // only the first eight and fields 72, 74 and 76 are overwritten.
            QStringList fields = settingstest::JobLoggerFields(QString());
            const Link& l = links[i];
            const QStringList head{l.port,        l.model,        l.serial,
                                   l.baudOrPhone, l.parityOrInit, l.dataBitsOrModemBaud,
                                   l.stopBits,    l.flow};
            for (int f = 0; f < head.size(); ++f)
                fields[f] = head[f];
            fields[72] = QStringLiteral("0");
            // When fewer descriptions than links are given, the remaining slots fall back to
            // "Logger n".
            fields[74] = i < static_cast<size_t>(descriptions.size()) ? descriptions[static_cast<int>(i)]
                                                                      : QStringLiteral("Logger %1").arg(n);
            fields[76] = QStringLiteral("::%1").arg(n);
            found += QStringLiteral("%1veloMinerSettings=").arg(n).toUtf8() +
                     settingstest::Record(fields).toUtf8() + "\r\n";
            home.writeFile(QStringLiteral("emaillist%1.ini").arg(n), "0:tech@example.org\r\n");
        }
        home.writeFile(QStringLiteral("found.ini"), found);
        // ReadFoundIni must run before Load so that the list is filled from the file just written.
        modFoundIni::ReadFoundIni();
        return frmOptions::Load();
    }

    QStringList listEntries() const {
        QStringList entries;
        // The entries are read through the singleton, which is the same window open() returned.
        const QComboBox* list = frmOptions::instance().cbxUnload_VeloMiners;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        return entries;
    }

    // The settings window of the slot, closed again after the checks.
    static void closeWindow(int slot) {
        // The QPointer is null if the slot's window has already been deleted. processEvents lets
        // the close and the options window's re-enabling happen before the caller's checks.
        if (QPointer<frmVeloMiners> w = VeloMinerForms[slot]) w->close();
        QApplication::processEvents();
    }

    dlg::ScriptedResponder responder;
    std::vector<int> ends;
};

int Step(int times) {
    // Integer division gives 500 / 15 = 33, so Step(1) = 33 and Step(3) = 99 pixels, the offset of
    // the k-th cascaded settings window from the options window.
    return 500 / 15 * times;
}

// What a window manager does as a dialogue closes: the focus goes back to the dialogue's
// owner, before anything the program asks for afterwards. Lives as long as the dialogue.
class FocusBackToOwner : public QObject {
public:
    // Parenting to the dialogue deletes the filter along with it.
    explicit FocusBackToOwner(QWidget* dialog) : QObject(dialog) { dialog->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QWidget* owner = static_cast<QWidget*>(watched)->parentWidget();
        // On Hide, the owner's top-level window is activated first; returning false lets the hide
        // go on unchanged.
        if (event->type() == QEvent::Hide && owner) owner->window()->activateWindow();
        return false;
    }
};

TEST_F(ListButtons, ViewOpensTheSelectedLoggersWindowCaptionedByItsLink) {
    frmOptions& f = open({kSerial, kModem, kTcp});

    // Nothing selected: nothing opens and the current logger stays.
    f.setVeloMinerListIndex(-1);
    // 7 is a sentinel: it must survive a View press made with nothing selected.
    vms::CurrentVeloMiner = 7;
    f.cmdUnload_View->click();
    EXPECT_EQ(vms::CurrentVeloMiner, 7);
    EXPECT_EQ(modMessages::CountVisibleVeloMinerForms(), 0);

    const struct {
        int slot;
        QString caption, model;
        bool jobGrid;
    } cases[] = {
        {1, " VX422 on Com 3 @ 9600,None,8,1,SWFC", "Model : VX422", true},
        {2, " VX722 Series 2 via Modem on Com 4", "Model : VX722 Series 2", false},
        {3, " VX72 Series 1 at 10.1.2.3:3001", "Model : VX72 Series 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        f.setVeloMinerListIndex(c.slot - 1);
        f.cmdUnload_View->click();
        const QPointer<frmVeloMiners> w = VeloMinerForms[c.slot];
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->Tag, c.slot);
        EXPECT_EQ(vms::CurrentVeloMiner, c.slot);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(w->lblModel->text(), c.model);
        EXPECT_EQ(!w->fraVX422Schedules->isHidden(), c.jobGrid);
        EXPECT_EQ(!w->fraVX722Schedules->isHidden(), !c.jobGrid);
        // The first window sits Step(1) = 33 pixels right of and below the options window.
        EXPECT_EQ(w->pos(), f.pos() + QPoint(Step(1), Step(1)));
        // The options window is locked while a settings window is open.
        EXPECT_FALSE(f.isEnabled());
        EXPECT_FALSE(f.cmdUnload_View->isEnabled());

        // Each press makes a new window for the slot.
        f.setEnabled(true);
        f.cmdUnload_View->setEnabled(true);
        f.cmdUnload_View->click();
        EXPECT_NE(VeloMinerForms[c.slot].data(), w.data());
        // Both the new window and the replaced first window are closed, and events are pumped,
        // before checking that the options window is usable again.
        closeWindow(c.slot);
        if (w) w->close();
        QApplication::processEvents();
        EXPECT_TRUE(f.isEnabled());
        EXPECT_TRUE(f.cmdUnload_View->isEnabled());
    }
}

TEST_F(ListButtons, FoundLoggersOpenInACascadeCaptionedAsFound) {
    frmOptions& f = open({kSerial, kSerial, kSerial});
    // Index 0 is empty because the slots are 1-based.
    const QString found[] = {"", "VX422", "VX72 with Display", "VX722 with a EXU"};
    for (int k = 1; k <= 3; ++k)
        modIdentify::FoundModel[k] = found[k];

    f.ShowingFoundVeloMiners = true;
    for (int k = 1; k <= 3; ++k) {
        f.setVeloMinerListIndex(k - 1);
        // The slot is called directly because a real button press would not reach a disabled
        // window.
        f.cmdUnload_View_Click();  // the search presses it while the window is locked
    }
    f.ShowingFoundVeloMiners = false;

    EXPECT_EQ(modMessages::CountVisibleVeloMinerForms(), 3);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const QPointer<frmVeloMiners> w = VeloMinerForms[k];
        ASSERT_TRUE(w);
        // The expected caption shows parity as "N", although the stored link has "None".
        EXPECT_EQ(w->windowTitle(), " Found this " + found[k] + " on Com 3 @ 9600,N,8,1,SWFC");
        // Window k is expected at Step(k): 33, 66 and 99 pixels.
        EXPECT_EQ(w->pos(), f.pos() + QPoint(Step(k), Step(k)));
    }
}

// The manual logger window's OK has filled slot 3 and presses View.
TEST_F(ListButtons, ViewAfterAnAddOpensTheNewLoggerAndPutsItsEntryInItsPlace) {
    frmOptions& f = open({kSerial, kModem, kTcp});
    // Removing the third entry leaves the list as it was before slot 3 was filled, so the test can
    // see View put it back.
    f.cbxUnload_VeloMiners->removeItem(2);
    ASSERT_EQ(listEntries(), (QStringList{"Logger 1", "Logger 2"}));
    f.setVeloMinerListIndex(1);
    vms::AddedByHand[3] = 0;

    // With AddingVeloMiner set, View is expected to open the slot named by ListOwner (3), not the
    // selected index 1, and to mark that slot as added by hand.
    modFoundIni::AddingVeloMiner = true;
    modEmailList::ListOwner = 3;
    f.cmdUnload_View_Click();

    EXPECT_EQ(listEntries(), (QStringList{"Logger 1", "Logger 2", "Logger 3"}));
    EXPECT_EQ(f.cbxUnload_VeloMiners->currentIndex(), 0);
    EXPECT_EQ(vms::AddedByHand[3], 1);
    EXPECT_EQ(vms::CurrentVeloMiner, 3);
    ASSERT_TRUE(VeloMinerForms[3]);
    EXPECT_TRUE(VeloMinerForms[3]->isVisible());
    EXPECT_EQ(VeloMinerForms[3]->windowTitle(), QStringLiteral(" VX72 Series 1 at 10.1.2.3:3001"));
    EXPECT_FALSE(VeloMinerForms[2]) << "the selected logger is not the one opened";
}

// Escape does what Cancel does in each window: after Add and Escape, View opens the logger
// selected and Delete removes it, and the list and found.ini agree.
TEST_F(ListButtons, AfterAddAndEscapeViewAndDeleteActOnTheSelectedLogger) {
    // River is a TCP logger on the loopback address, and Hill is a serial logger.
    const Link river{"127.0.0.1:45551", "VX422", "004711", "", "", "", "", ""};
    const Link hill{"3", "VX722 Series 2", "", "9600", "N", "8", "1", "SWFC"};
    frmOptions& f = open({river, hill}, {"River_Station", "Hill_Farm"});
    f.show();
    f.setVeloMinerListIndex(0);

    ASSERT_TRUE(testenv::Click(f.cmdUnload_Add));
    QPointer<frmAddVeloMiner> add;
    // The add window is found among the top-level widgets because the click does not return it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = dynamic_cast<frmAddVeloMiner*>(w); a && a->isVisible()) add = a;
    ASSERT_TRUE(add);
    ASSERT_TRUE(testenv::Press(add, Qt::Key_Escape));
    QApplication::processEvents();
    // After Escape the add window may already be deleted, so either state passes.
    EXPECT_TRUE(!add || !add->isVisible());
    EXPECT_FALSE(modFoundIni::AddingVeloMiner);
    EXPECT_FALSE(modMaintenanceState::AddFormOpen);

    f.cbxUnload_VeloMiners->setFocus();
    // Down moves the selection from index 0 to Hill_Farm at index 1.
    ASSERT_TRUE(testenv::Press(&f, Qt::Key_Down));
    ASSERT_EQ(f.cbxUnload_VeloMiners->currentText(), QStringLiteral("Hill_Farm"));
    ASSERT_TRUE(testenv::Click(f.cmdUnload_View));
    // Slot 2 opens and slot 1 does not, so the cancelled add left View acting on the selection.
    EXPECT_FALSE(VeloMinerForms[1]);
    ASSERT_TRUE(VeloMinerForms[2]);
    EXPECT_EQ(VeloMinerForms[2]->txtDescription->text(), QStringLiteral("Hill_Farm"));
    EXPECT_EQ(listEntries(), (QStringList{"River_Station", "Hill_Farm"}));

    // Escape on the logger's window is its Cancel: the options window is given back.
    ASSERT_TRUE(testenv::Press(VeloMinerForms[2], Qt::Key_Escape));
    QApplication::processEvents();
    EXPECT_EQ(modMessages::CountVisibleVeloMinerForms(), 0);
    ASSERT_TRUE(f.isEnabled());

    f.cbxUnload_VeloMiners->setFocus();
    ASSERT_TRUE(testenv::Press(&f, Qt::Key_Down));
    ASSERT_EQ(f.cbxUnload_VeloMiners->currentText(), QStringLiteral("Hill_Farm"));
    // The Yes answer is queued before the click because the confirmation box is asked for during
    // the click.
    responder.queueButton(dlg::vbYes);
    ASSERT_TRUE(testenv::Click(f.cmdUnload_Delete));
    EXPECT_EQ(listEntries(), QStringList{"River_Station"});
    const QString foundIni = QString::fromUtf8(home.readFile("found.ini"));
    // One CRLF means only River's record is left.
    EXPECT_EQ(foundIni.count("\r\n"), 1);
    EXPECT_TRUE(foundIni.startsWith("1veloMinerSettings=127.0.0.1:45551,VX422,004711,"))
        << foundIni.toStdString();

    // Escape on the options window is its Cancel, which ends the program.
    ASSERT_TRUE(testenv::Press(&f, Qt::Key_Escape));
    EXPECT_EQ(ends, std::vector<int>{0});
}

// Add and Ok open the new logger's window while the manual logger window still holds the
// program. A window manager gives the focus back to a dialogue's owner when the dialogue
// closes (done here as the window manager does it); the window the user's Ok opened comes to
// the front after that, as the active window, not the options window behind it.
TEST_F(ListButtons, TheWindowAnAddOpensIsTheActiveOne) {
    // With one logger present, the added logger takes slot 2.
    frmOptions& f = open({kTcp});
    f.show();
    f.activateWindow();
    // Activation is not immediate, so events are pumped until the options window is active.
    ASSERT_TRUE(testenv::PumpUntil([&] { return QApplication::activeWindow() == &f; }));

    ASSERT_TRUE(testenv::Click(f.cmdUnload_Add));
    QPointer<frmAddVeloMiner> add;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = dynamic_cast<frmAddVeloMiner*>(w); a && a->isVisible()) add = a;
    ASSERT_TRUE(add);
    // The filter hands focus to the options window as the add window hides, before the new
    // logger's window is raised.
    new FocusBackToOwner(add);
    add->txtSerial->setFocus();
    // Return in the serial field acts as the add window's Ok and is expected to fill and open slot
    // 2.
    ASSERT_TRUE(testenv::Press(add, Qt::Key_Return));
    const QPointer<frmVeloMiners> added = VeloMinerForms[2];
    ASSERT_TRUE(added);
    // The failure message names whichever window ended up active.
    EXPECT_TRUE(testenv::PumpUntil([&] { return QApplication::activeWindow() == added; }))
        << "active: "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString()
                                         : "none");
}

TEST_F(ListButtons, ViewFromTheCommandLineOpensItsLoggerOnceThenTheListAgain) {
    frmOptions& f = open({kSerial, kModem, kTcp});
    f.setVeloMinerListIndex(0);
    // The command-line flag makes the first View open CurrentVeloMiner (3) instead of the selected
    // slot 1 and then clears the flag; the second View opens slot 1 from the list.
    vms::CurrentVeloMiner = 3;
    modPanelState::VeloMinerFromCommandLine = true;

    f.cmdUnload_View_Click();
    EXPECT_TRUE(VeloMinerForms[3]);
    EXPECT_FALSE(modPanelState::VeloMinerFromCommandLine);
    f.cmdUnload_View_Click();
    EXPECT_TRUE(VeloMinerForms[1]);
}

TEST_F(ListButtons, DeleteRemovesTheSelectedLoggerAndItsEmailListOnly) {
    frmOptions& f = open({kSerial, kModem, kTcp});

    // Nothing selected: no question, nothing changes.
    f.setVeloMinerListIndex(-1);
    // With nothing selected, no confirmation box is shown.
    f.cmdUnload_Delete->click();
    EXPECT_TRUE(responder.boxes().empty());

    // No keeps everything.
    f.setVeloMinerListIndex(1);
    // Answering No must leave both the list entry and emaillist2.ini in place.
    responder.queueButton(dlg::vbNo);
    f.cmdUnload_Delete->click();
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(listEntries().size(), 3);
    EXPECT_TRUE(QFile::exists(home.file("emaillist2.ini")));

    responder.queueButton(dlg::vbYes);
    f.cmdUnload_Delete->click();
    // Deleting slot 2 moves Logger 3 down into slot 2, taking its description and key with it;
    // slot 3's record is emptied.
    EXPECT_EQ(listEntries(), (QStringList{"Logger 1", "Logger 3"}));
    EXPECT_EQ(f.cbxUnload_VeloMiners->currentIndex(), 0);
    const QString foundIni = QString::fromUtf8(home.readFile("found.ini"));
    EXPECT_EQ(foundIni.count("\r\n"), 2);
    EXPECT_TRUE(foundIni.startsWith("1veloMinerSettings=3,VX422,"));
    // The second remaining line now holds the TCP link that was in slot 3.
    EXPECT_TRUE(foundIni.contains("\r\n2veloMinerSettings=10.1.2.3:3001,")) << foundIni.toStdString();
    EXPECT_EQ(vms::Description[2], QStringLiteral("Logger 3"));
    EXPECT_EQ(vms::LoggerKey[2], QStringLiteral("::3"));
    EXPECT_TRUE(vms::SettingsRecords[3].isEmpty());
    EXPECT_FALSE(QFile::exists(home.file("emaillist2.ini")));
    EXPECT_TRUE(QFile::exists(home.file("emaillist1.ini")));
    // emaillist3.ini survives because its name follows the key "::3", which the moved logger
    // keeps.
    EXPECT_TRUE(QFile::exists(home.file("emaillist3.ini"))) << "named after the moved logger's own key";
}

TEST_F(ListButtons, AddStopsAtFiftyLoggers) {
    // Fifty is the limit and forty-nine leaves room for one more. Each round resets the program
    // and the app path because open() writes into the same folder.
    for (const int loggers : {50, 49}) {
        SCOPED_TRACE(loggers);
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        responder.clear();
        frmOptions& f = open(std::vector<Link>(static_cast<size_t>(loggers), kSerial));
        ASSERT_EQ(f.cbxUnload_VeloMiners->count(), loggers);
        const QByteArray foundBefore = home.readFile("found.ini");

        f.cmdUnload_Add->click();
        if (loggers == 50) {
            ASSERT_EQ(responder.boxes().size(), 1u);
            const dlg::Box& box = responder.boxes()[0];
            EXPECT_EQ(box.text, kLimitText);
            EXPECT_EQ(box.title, QStringLiteral(" veloMiner KoHaul"));
            EXPECT_EQ(box.flags, dlg::vbOKOnly | dlg::vbExclamation);
            // Add stays enabled after the refusal.
            EXPECT_TRUE(f.cmdUnload_Add->isEnabled());
        } else {
            // 49 loggers leave room for one more: the manual setup window opens, in add mode.
            EXPECT_TRUE(responder.boxes().empty());
            bool open = false;
            for (QWidget* w : QApplication::topLevelWidgets())
                open = open || (dynamic_cast<frmAddVeloMiner*>(w) && w->isVisible());
            EXPECT_TRUE(open);
            EXPECT_TRUE(modFoundIni::AddingVeloMiner);
            UnloadAddVeloMiner();
        }
        // Nothing was added, and no flag of an add survives the window.
        EXPECT_EQ(f.cbxUnload_VeloMiners->count(), loggers);
        // found.ini is compared byte for byte, so even a rewrite with the same content must not
        // add anything.
        EXPECT_EQ(home.readFile("found.ini"), foundBefore);
        EXPECT_FALSE(modFoundIni::AddingVeloMiner);
        EXPECT_FALSE(modPanelState::NewVeloMiner);
    }
}

TEST_F(ListButtons, UnloadSavesBothFilesAndStartsKohaulFromTheInstallFolder) {
    // Present is a file with owner execute permission, NotAProgram is the same file without it,
    // and Missing has no file at all.
    enum class Kohaul { Present, Missing, NotAProgram };
    const struct {
        Kohaul kohaul;
        QString box;  // "" for none
    } cases[] = {
        {Kohaul::Present, ""},
        // Looked for beside the running program first, then in the install folder.
        {Kohaul::Missing, "The program kohaul was found neither in " +
                              QCoreApplication::applicationDirPath() +
                              "/ nor in the install folder %1.     "},
        {Kohaul::NotAProgram,
         "The file %1kohaul could not be started: it is not a program this computer can run.     "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kohaul));
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        responder.clear();
        frmOptions& f = open({kSerial, kTcp});
        // The files are removed so that their existence afterwards proves Unload wrote them.
        QFile::remove(home.file("options.ini"));
        QFile::remove(home.file("found.ini"));
        QFile::remove(home.file("kohaul"));
        if (c.kohaul != Kohaul::Missing) {
            home.writeFile("kohaul", "not a program\n");
            if (c.kohaul == Kohaul::Present)
                QFile::setPermissions(home.file("kohaul"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A program that cannot run is refused by the system itself, so only the
        // working start is recorded.
        std::optional<platform::RecordedLauncher> launcher;
        // The recorder exists only for Present, so the other cases really try to start the file
        // and fail with a box.
        if (c.kohaul == Kohaul::Present) launcher.emplace();

        f.cmdUnload_Unload->click();

        EXPECT_TRUE(QFile::exists(home.file("options.ini")));
        EXPECT_TRUE(QFile::exists(home.file("found.ini")));
        if (c.box.isEmpty()) {
            EXPECT_TRUE(responder.boxes().empty());
            ASSERT_EQ(launcher->launches().size(), 1u);
            const platform::Launch& l = launcher->launches()[0];
            EXPECT_EQ(l.program, home.file("kohaul"));
            EXPECT_TRUE(l.arguments.isEmpty());
            // kohaul is expected to run with no arguments, with the install folder as its working
            // folder.
            EXPECT_EQ(l.workingFolder, modAppPath::AppPath);
        } else {
            ASSERT_EQ(responder.boxes().size(), 1u);
            EXPECT_EQ(responder.boxes()[0].text, c.box.arg(modAppPath::AppPath));
            EXPECT_EQ(responder.boxes()[0].iconName(), "critical");
        }
    }
}

TEST_F(ListButtons, UnloadWithEveryLoggerDeletedSaysThereIsNoneAndStartsNothing) {
    frmOptions& f = open({kSerial, kModem});
    // An empty kohaul file exists, so the only reason not to start anything is the empty list; the
    // recorder would catch any launch.
    home.writeFile("kohaul", "");
    platform::RecordedLauncher launcher;
    for (int i = 0; i < 2; ++i) {
        // Deleting index 0 twice with Yes removes both loggers.
        f.setVeloMinerListIndex(0);
        responder.queueButton(dlg::vbYes);
        f.cmdUnload_Delete->click();
    }
    ASSERT_EQ(f.cbxUnload_VeloMiners->count(), 0);
    // options.ini is removed here so that its absence after Unload shows the no-logger path writes
    // nothing.
    QFile::remove(home.file("options.ini"));
    responder.clear();

    f.cmdUnload_Unload->click();
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, kNoLoggerText);
    EXPECT_EQ(responder.boxes()[0].title, QStringLiteral(" veloMiner KoHaul"));
    EXPECT_EQ(responder.boxes()[0].iconName(), "information");
    EXPECT_TRUE(launcher.launches().empty());
    EXPECT_FALSE(QFile::exists(home.file("options.ini"))) << "nothing is written";
}

TEST_F(ListButtons, LockedControlsStayLockedWhenASettingsWindowGivesTheWindowBack) {
    // LockControls is set before open() so that the window loads with Add and Delete disabled.
    modOptions::LockControls = true;
    frmOptions& f = open({kSerial});
    EXPECT_FALSE(f.cmdUnload_Add->isEnabled());
    EXPECT_FALSE(f.cmdUnload_Delete->isEnabled());

    f.setVeloMinerListIndex(0);
    f.cmdUnload_View->click();
    ASSERT_TRUE(VeloMinerForms[1]);
    EXPECT_FALSE(f.isEnabled());
    closeWindow(1);
    // Closing the settings window re-enables the options window and the unlocked buttons, while
    // Add, Delete and Find stay disabled.
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(f.cmdUnload_View->isEnabled());
    EXPECT_TRUE(f.cmdUnload_Unload->isEnabled());
    EXPECT_TRUE(f.cmdTerminal->isEnabled());
    EXPECT_FALSE(f.cmdUnload_Add->isEnabled());
    EXPECT_FALSE(f.cmdUnload_Delete->isEnabled());
    EXPECT_FALSE(f.cmdUnload_FindVelominers->isEnabled());
}

}  // namespace
