// Every window and dialogue of the control panel, opened as the program opens it, in each
// setting: every text readable, every window on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <functional>

#include "library/modAppPath.h"
#include "library/modFoundIni.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmEditMDB.h"
#include "options/loggers/frmIcon.h"
#include "options/loggers/frmRun.h"
#include "options/loggers/frmUnloadLists.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/maintenance/frmDelJob.h"
#include "options/maintenance/frmTerminal.h"
#include "options/panel/frmLanguage.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "tests/common/TestEnv.h"
#include "tests/library/PanelStateTestSupport.h"
#include "tests/library/SettingsTestSupport.h"
#include "tests/window_fit/WindowFitCheck.h"

namespace {

namespace vms = modVeloMinerSettings;
using windowfit::Setting;

// Where the windows were closed last, on a larger screen than this one: every stored place
// lies beyond its lower right corner.
const char* const kOptions[] = {
    "UseLangFile=0",
    "FindPorts=0",
    "AvailablePorts=0",
    "OptionsTop=16000",
    "OptionsLeft=19000",
    "MessagesTop=17000",
    "MessagesLeft=20000",
    "TerminalTop=16500",
    "TerminalLeft=19500",
    "TerminalWidth=9000",
    "TerminalHeight=7000",
    "TransmitHeight1=2000",
    "SMTPServerName=mail",
    "SMTPPort=25",
    "SMTPSender=logger@mail",
    "FTPServername=ftp",
    "FTPUserName=tech",
    "FTPPassword=secret",
    "Icons=9",
};

// A job-based logger in slot 1 and an older-series logger in slot 2.
QStringList Loggers() {
    // An empty argument gives the job-based logger's fields; the older logger is a copy with only
    // fields 0, 1 and 76 changed, so both share every other setting.
    QStringList job = settingstest::JobLoggerFields(QString());
    QStringList older = job;
    older[0] = QStringLiteral("5");
    older[1] = QStringLiteral("VX722 Series 2");
    older[76] = QStringLiteral("::8");
    return {settingstest::Record(job), settingstest::Record(older)};
}

// One run per Setting; font is declared first, so its FontScope is built before home and boxes and
// destroyed after them, the 14 pt font already in place when SetUp opens a window.
class PanelWindows : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override {
        // Reset first, then point the program at this test's own folder, so each test reads only
        // the files written below.
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        // Program ends are ignored, so a window that ends the program while loading does not stop
        // the test.
        platform::SetEndHandler([](int) {});
        QByteArray options;
        // Each option becomes a line ending in CR LF.
        for (const char* line : kOptions)
            options += QByteArray(line) + "\r\n";
        home.writeFile(QStringLiteral("options.ini"), options);
        QByteArray found;
        int n = 0;
        for (const QString& record : Loggers())
            found += QByteArray::number(++n) + "veloMinerSettings=" + record.toUtf8() + "\r\n";
        home.writeFile(QStringLiteral("found.ini"), found);
        // Only the key before '=' is passed, so each listed option is read back from the
        // options.ini just written, in its Options section.
        for (const char* line : kOptions)
            modOptions::ReadOption(QStringLiteral("Options"), QString::fromLatin1(line).section('=', 0, 0));
        modOptions::ReadTerminalSettings();
        modFoundIni::ReadFoundIni();
        // Only LongLanguage copies the language with doubled texts into the install folder and
        // loads it; the other settings keep the English texts.
        if (GetParam() == Setting::LongLanguage) {
            windowfit::CopyLongLanguage(home.appPath());
            modOptions::Language = windowfit::kLongLanguage;
            modLanguage::LanguageInUse = true;
            modLanguage::LoadLanguageFile();
        }
        // The options window is loaded in every test, after all settings are read, so it opens
        // with the stored places that lie off the screen.
        frmOptions::Load();
    }
    void TearDown() override {
        linktest::ResetProgram();
        // The end handler is removed only after the reset, so an end during the reset is still
        // ignored.
        platform::SetEndHandler(nullptr);
    }

    windowfit::FontScope font{GetParam()};
    testenv::TempHome home;
    platform::Dialogs::ScriptedResponder boxes;
};

TEST_P(PanelWindows, OptionsWindow) {
    windowfit::ExpectReadable(GetParam(), frmOptions::instance(), QStringLiteral("frmOptions"));
}

TEST_P(PanelWindows, MessagesWindow) {
    windowfit::ExpectReadable(GetParam(), frmMessages::instance(), QStringLiteral("frmMessages"));
}

TEST_P(PanelWindows, LanguageChooser) {
    windowfit::ExpectReadable(GetParam(), frmLanguage::instance(), QStringLiteral("frmLanguage"));
}

// Both series: their schedule grids differ.
TEST_P(PanelWindows, LoggerSettingsWindows) {
    // Slot 1 holds the job-based logger and slot 2 the older one; the first five characters of
    // each model keep the two picture names apart.
    for (int slot : {1, 2}) {
        QPointer<frmVeloMiners> window = ShowVeloMinerForm(slot);
        ASSERT_TRUE(window);
        windowfit::ExpectReadable(GetParam(), *window,
                                  QStringLiteral("frmVeloMiners-%1").arg(vms::Model[slot].left(5)));
        // Unloaded before the next slot is shown, so only one logger window is looked at at a
        // time.
        UnloadVeloMinerForm(slot);
    }
}

TEST_P(PanelWindows, LoggerWindowDialogues) {
    QPointer<frmVeloMiners> logger = ShowVeloMinerForm(1);
    ASSERT_TRUE(logger);

    // The list editor for slot 1 is unloaded right after its check, so it cannot overlap the
    // dialogues opened later.
    windowfit::ExpectReadable(GetParam(), LoadEmailListEditor(1), QStringLiteral("frmUnloadLists"));
    frmUnloadLists::unloadInstance();

    // Slot 1 is made current before the database editor is opened.
    vms::CurrentVeloMiner = 1;
    windowfit::ExpectReadable(GetParam(), frmEditMDB::instance(), QStringLiteral("frmEditMDB"));
    frmEditMDB::unloadInstance();

    {
        // Scoped so that the icon dialogue, built with the logger window as parent, is destroyed
        // before the run dialogues are built.
        frmIcon icon(logger);
        windowfit::ExpectReadable(GetParam(), icon, QStringLiteral("frmIcon"));
    }
    for (const RunAfter mode : {RunAfter::Program, RunAfter::Command}) {
        // The mode is set before each dialogue is built, so each mode gives its own dialogue and
        // its own picture name.
        frmRun::RunAfterMode = mode;
        frmRun run(logger);
        windowfit::ExpectReadable(
            GetParam(), run,
            mode == RunAfter::Program ? QStringLiteral("frmRun-program") : QStringLiteral("frmRun-command"));
    }
}

// Each link shows its own page.
TEST_P(PanelWindows, ManualLoggerWindow) {
    QPointer<frmAddVeloMiner> window = ShowAddVeloMiner(false);
    ASSERT_TRUE(window);
    for (QRadioButton* link : {window->optRS232, window->optDialup, window->optEthernet}) {
        // Checking an option button switches to its page; the button's object name keeps the
        // pictures of the three pages apart.
        link->setChecked(true);
        windowfit::ExpectReadable(GetParam(), *window,
                                  QStringLiteral("frmAddVeloMiner-") + link->objectName());
    }
    // The QPointer is null if the window was already destroyed, and deleting a null pointer does
    // nothing.
    delete window;
}

TEST_P(PanelWindows, JobChooser) {
    modJobs::VeloMinerLabel = QStringLiteral("VX422 on Com 3");
    frmDelJob& chooser = frmDelJob::instance();
    // The all-jobs entry plus two job names, one of them starting with '*', so the list shows each
    // kind of entry.
    chooser.ShowJobs({modJobs::kAllJobs, QStringLiteral("*FLOW_2024"), QStringLiteral("LEVEL")});
    windowfit::ExpectReadable(GetParam(), chooser, QStringLiteral("frmDelJob"));
}

TEST_P(PanelWindows, Terminal) {
    frmTerminal& terminal = frmTerminal::Open();
    auto* receivePane = terminal.findChild<QPlainTextEdit*>(QStringLiteral("txtReceive"));
    auto* sendPane = terminal.findChild<QPlainTextEdit*>(QStringLiteral("txtTransmit"));
    ASSERT_TRUE(receivePane && sendPane);
    // A command and its reply, so that a picture shows the columns of both panes.
    sendPane->setPlainText(QStringLiteral("STATUS\nDIR 4"));
    receivePane->setPlainText(
        QStringLiteral("STATUS\nVX422 SN 004711 V1.07.3aX 04/07/24 13:05:44\nDIR 4\n  4 FLOW_2024  1024"));
    windowfit::ExpectReadable(GetParam(), terminal, QStringLiteral("frmTerminal"));
    // Both panes write in one font whose glyphs are all one width, so that a reply lines up in
    // columns: judged by the glyphs as drawn, whatever fontconfig tags the font.
    EXPECT_EQ(sendPane->font().toString().toStdString(), receivePane->font().toString().toStdString());
    // Each printable ASCII character from '!' to '~' is measured against a blank. Any with another
    // advance is collected and named in the failure, so a monospaced font leaves otherWidth empty.
    for (QPlainTextEdit* pane : {receivePane, sendPane}) {
        const QFontMetricsF glyphs(pane->font(), pane);
        QString otherWidth;
        for (char c = '!'; c <= '~'; ++c)
            if (glyphs.horizontalAdvance(QLatin1Char(c)) != glyphs.horizontalAdvance(QLatin1Char(' ')))
                otherWidth += QLatin1Char(c);
        EXPECT_TRUE(otherWidth.isEmpty())
            << pane->objectName().toStdString() << " in " << QFontInfo(pane->font()).family().toStdString()
            << ": glyphs wider or narrower than a blank: " << otherWidth.toStdString();
    }
}

// Each test runs three times, its cases named English, LongLanguage and LargeFont by
// windowfit::TestName.
INSTANTIATE_TEST_SUITE_P(Settings, PanelWindows,
                         ::testing::Values(Setting::English, Setting::LongLanguage, Setting::LargeFont),
                         windowfit::TestName);

}  // namespace
