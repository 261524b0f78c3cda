// The logger window's desktop icons: the icon dialogue, and the launchers it leaves on a
// temporary desktop, read back as a desktop reads them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmIcon.h"
#include "tests/common/LauncherFile.h"
#include "tests/options_loggers/ButtonsTestSupport.h"

namespace {

namespace dlg = platform::Dialogs;
using buttonstest::Fields;

// Hidden files are listed too, so a stray dot-file left on the desktop would fail the exact-list
// checks.
QStringList DesktopFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

class DesktopIcons : public buttonstest::LoggerButtonsTest {
protected:
    void SetUp() override {
        buttonstest::LoggerButtonsTest::SetUp();
        // kohaul as the control panel finds it here: none lies beside the test, so the
        // install folder's.
        home.writeFile(QStringLiteral("kohaul"), "#!/bin/sh\n");
        QFile::setPermissions(home.file(QStringLiteral("kohaul")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Presses Create Icon in the window of slot 1, and drives the dialogue with `choose`.
    void createIcon(const std::function<void(frmIcon&)>& choose) {
        QPointer<frmVeloMiners> window = open(1);
        ASSERT_TRUE(window);
        // Another logger was handled last; the icon is named by this window's own.
        modJobs::VeloMinerLabel = QStringLiteral("VX722 via Modem on Com 9");
        onModal<frmIcon>(choose, [&] { window->cmdCreateIcon->click(); });
        // The window is dismissed so that the next case opens a fresh one.
        window->cmdCancel->click();
    }
};

// Unload kind: "Unload / Program" chosen, then Ok.
void Unload(frmIcon& d) {
    d.optUnload->click();
    d.cmdOk->click();
}

// Each case builds the logger from the default test logger, drives the icon dialogue, and checks
// the one launcher file that results. It reads Name, Exec, Path, Type and the file mode, as a
// desktop would.
TEST_F(DesktopIcons, LauncherStartsKohaulWithTheKeyOrTheCommandsAsOneArgument) {
    const struct Case {
        const char* name;
        Fields logger;
        std::function<void(frmIcon&)> choose;
        QString file;      // the launcher's file name in the desktop folder
        QString name_;     // its Name
        QString argument;  // kohaul's one argument
    } cases[] = {
        {"serial logger, no description, unload",
         {{74, ""}},
         Unload,
         "VX422 on Com 3.desktop",
         "VX422 on Com 3",
         "::7"},
        {"modem logger",
         {{74, ""}, {0, "4"}, {3, "5551234"}, {6, ""}},
         Unload,
         "VX422 via Modem on Com 4.desktop",
         "VX422 via Modem on Com 4",
         "::7"},
        {"network logger",
         {{74, ""}, {0, "10.0.0.5:23"}},
         Unload,
         "VX422 at 10_0_0_5-23.desktop",
         "VX422 at 10_0_0_5-23",
         "::7"},
        {"described logger, commands with the terminal",
         {},
         [](frmIcon& d) {
             d.txtCommand->setText(QStringLiteral("RUNPROG"));
             d.chkTerminal->click();
             d.cmdOk->click();
         },
         "Send RUNPROG to North_Weir.desktop",
         "Send RUNPROG to North_Weir",
         "::7 %RUNPROG%"},
        {"commands pasted on two lines, taken as one with a word",
         {},
         [this](frmIcon& d) {
             QApplication::clipboard()->setText(QStringLiteral("RUN\r\nPROG\n"));
             d.txtCommand->setFocus();
             testenv::Key(d.txtCommand, Qt::Key_V, QString(), Qt::ControlModifier);
             ASSERT_EQ(responder.boxes().size(), 1u);
             EXPECT_EQ(responder.boxes()[0].text,
                       QStringLiteral("The pasted text was taken into the command box without a line break, "
                                      "which it cannot hold.     "));
             responder.clear();
             d.cmdOk->click();
         },
         "Send RUNPROG to North_Weir.desktop",
         "Send RUNPROG to North_Weir",
         "::7 %RUNPROG"},
        {"commands without the terminal, a name of the user's with every special character",
         {},
         [](frmIcon& d) {
             d.txtName->setText(QStringLiteral("Weir \"A\" 50% \\ $HOME `id`"));
             d.txtCommand->setText(QStringLiteral("SET \"x\" 5% $HOME `id` \\ ;rm"));
             d.cmdOk->click();
         },
         "Weir \"A\" 50% _ $HOME `id`.desktop",
         "Weir \"A\" 50% \\ $HOME `id`",
         "::7 %SET \"x\" 5% $HOME `id` \\ ;rm"},
        {"terminal ticked, then unload chosen",
         {},
         [](frmIcon& d) {
             d.txtCommand->setText(QStringLiteral("RUNPROG"));
             d.chkTerminal->click();
             Unload(d);
         },
         "North_Weir.desktop",
         "North_Weir",
         "::7"},
        {"a name that is no file name",
         {},
         [](frmIcon& d) {
             d.txtName->setText(QStringLiteral("..\tWeir/2"));
             Unload(d);
         },
         "_Weir_2.desktop",
         "..\tWeir/2",
         "::7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Each case starts with no desktop folder, so making the icon must also create the folder.
        QDir(home.desktop()).removeRecursively();
        store({c.logger});

        createIcon(c.choose);

        ASSERT_EQ(DesktopFiles(home.desktop()), QStringList{c.file});
        const QString path = home.desktop() + QLatin1Char('/') + c.file;
        const auto entry = testenv::ReadLauncher(path);
        EXPECT_EQ(entry.value(QStringLiteral("Name")), c.name_);
        EXPECT_EQ(testenv::ExecArguments(entry.value(QStringLiteral("Exec"))),
                  (QStringList{home.appPath() + QStringLiteral("kohaul"), c.argument}));
        EXPECT_EQ(entry.value(QStringLiteral("Path")), home.appPath());
        EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Only the permission bits are compared: read, write and execute for the owner, read and
        // execute for others.
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        // A placed icon raises no message box.
        EXPECT_TRUE(responder.boxes().empty());
    }
}

TEST_F(DesktopIcons, TheLoggerIsSavedBeforeTheDialogueAndTheCloseBoxMakesNoIcon) {
    store({{}});
    QPointer<frmVeloMiners> window = open(1);
    ASSERT_TRUE(window);
    window->txtDescription->setText(QStringLiteral("Weir_2"));
    onModal<frmIcon>(
        [&](frmIcon& d) {
            // The description typed in the window must already be in found.ini while the dialogue
            // is up.
            EXPECT_EQ(foundField(1, 74), QStringLiteral("Weir_2")) << "on disk before an icon points at it";
            d.txtCommand->setText(QStringLiteral("RUNPROG"));
            // Closing through the close box must leave IconCancelled set and no launcher behind.
            d.close();
        },
        [&] { window->cmdCreateIcon->click(); });
    EXPECT_TRUE(frmIcon::IconCancelled);
    EXPECT_TRUE(DesktopFiles(home.desktop()).isEmpty());
    EXPECT_TRUE(responder.boxes().empty());
}

TEST_F(DesktopIcons, AnIconThatCannotBePlacedIsSaid) {
    store({{}});
    QDir(home.desktop()).removeRecursively();
    QFile blocker(home.desktop());
    // A plain file where the folder would be means the desktop folder cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the desktop folder would be
    blocker.close();
    createIcon(Unload);
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text,
              QStringLiteral("The icon North_Weir could not be placed on the desktop.     "));
    EXPECT_EQ(responder.boxes()[0].icon(), dlg::vbExclamation);
}

// An icon would start nothing without a kohaul: the box names where it was looked for.
TEST_F(DesktopIcons, WithoutKohaulNoIconIsMadeAndTheBoxSaysWhereItWasLookedFor) {
    store({{}});
    // With the fake kohaul gone, the box lists the application's folder first and then the install
    // folder. appPath already ends in a slash.
    QFile::remove(home.file(QStringLiteral("kohaul")));
    createIcon(Unload);
    EXPECT_TRUE(DesktopFiles(home.desktop()).isEmpty());
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, QStringLiteral("The program kohaul was found neither in ") +
                                             QCoreApplication::applicationDirPath() +
                                             QStringLiteral("/ nor in the install folder ") + home.appPath() +
                                             QStringLiteral(".     "));
    EXPECT_EQ(responder.boxes()[0].icon(), dlg::vbCritical);
}

TEST_F(DesktopIcons, OkWaitsForACommandOrTheUnloadKind) {
    // Built without a logger window. IconType, IconCancelled and IconTerminalSuffix are statics
    // that the dialogue sets.
    frmIcon d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral(" Create Icon"));
    EXPECT_TRUE(d.optCommand->isChecked());
    EXPECT_EQ(frmIcon::IconType, IconKind::Command);
    EXPECT_TRUE(frmIcon::IconCancelled);
    EXPECT_TRUE(d.txtCommand->isEnabled() && d.chkTerminal->isEnabled());
    EXPECT_FALSE(d.cmdOk->isEnabled());

    d.txtCommand->setText(QStringLiteral("STATUS"));
    EXPECT_TRUE(d.cmdOk->isEnabled());
    d.txtCommand->clear();
    EXPECT_FALSE(d.cmdOk->isEnabled());

    d.chkTerminal->click();
    EXPECT_EQ(frmIcon::IconTerminalSuffix, QStringLiteral("%"));
    d.chkTerminal->click();
    EXPECT_EQ(frmIcon::IconTerminalSuffix, QString());

    // Unload needs no command, so Ok is enabled at once and both command controls are disabled.
    d.optUnload->click();
    EXPECT_EQ(frmIcon::IconType, IconKind::Data);
    EXPECT_TRUE(d.cmdOk->isEnabled());
    EXPECT_FALSE(d.txtCommand->isEnabled() || d.chkTerminal->isEnabled());

    // Back on Command with the box still empty, Ok is disabled again.
    d.optCommand->click();
    EXPECT_FALSE(d.cmdOk->isEnabled()) << "no command typed";
    EXPECT_TRUE(d.txtCommand->isEnabled());
}

TEST_F(DesktopIcons, CaptionsComeFromTheLanguageTable) {
    modLanguage::LanguageInUse = true;
    const std::pair<int, const char*> texts[] = {
        {563, " Symbol anlegen"}, {564, "Name"},     {565, "Art"}, {566, "Befehl(e) ->"},
        {567, "Abholen"},         {568, "Terminal"}, {569, "OK"}};
    // Entries 563 to 569 are set in the same order as the captions read below, so the two lists
    // compare one to one.
    for (const auto& [entry, text] : texts)
        modLanguage::SetLangText(entry, QString::fromUtf8(text));
    frmIcon d;
    const QStringList shown{d.windowTitle(),      d.lblName->text(),   d.fraIconType->title(),
                            d.optCommand->text(), d.optUnload->text(), d.chkTerminal->text(),
                            d.cmdOk->text()};
    QStringList expected;
    for (const auto& [entry, text] : texts)
        expected << QString::fromUtf8(text);
    EXPECT_EQ(shown, expected);
}

}  // namespace
