// The logger window's Unload (kohaul started for this logger alone, with its key as the one
// argument), the save folder chooser and the e-mail list button.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <optional>

#include "library/modEmailList.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmUnloadLists.h"
#include "tests/common/TestEnv.h"
#include "tests/options_loggers/ButtonsTestSupport.h"

namespace {

namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;
using buttonstest::Fields;

// Adds to the shared buttons fixture two steps: one puts a kohaul script into the install folder,
// the other reads back what the script recorded.
class LoggerButtons : public buttonstest::LoggerButtonsTest {
protected:
    // kohaul in the install folder: a stand-in that writes the folder it runs in, the
    // number of its arguments and each argument on a line of its own into kohaul.argv.
    void placeKohaul() const {
        // The script writes into kohaul.tmp and renames it only when done, so kohaul.argv appears
        // complete in one step and kohaulRun never reads a half-written list.
        home.writeFile(QStringLiteral("kohaul"),
                       "#!/bin/sh\n"
                       "{ pwd; echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > kohaul.tmp\n"
                       "mv kohaul.tmp kohaul.argv\n");
        // The owner's execute permission is what lets the file be started; the not-a-program case
        // writes its text without this call.
        QFile::setPermissions(home.file(QStringLiteral("kohaul")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // What the stand-in wrote; empty when it did not run within a few seconds.
    QStringList kohaulRun() const {
        const QString path = home.file(QStringLiteral("kohaul.argv"));
        // Waits, with events processed, until the renamed file exists or the limit in the second
        // argument runs out, which gives the started process time to finish.
        testenv::PumpUntil([&] { return QFile::exists(path); }, 10000);
        // SkipEmptyParts drops the empty piece after the last newline, so "/x\n1\n::8\n" gives
        // three entries: folder, count and key.
        return QString::fromUtf8(home.readFile(QStringLiteral("kohaul.argv")))
            .split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(LoggerButtons, UnloadSavesTheWindowThenStartsKohaulWithTheLoggersKeyAlone) {
    enum class Kohaul { Present, Missing, NotAProgram };
    // One row per Unload outcome: whether kohaul is there and runnable, the description typed,
    // whether language texts are used, and the one message box expected, with its icon.
    const struct Case {
        const char* name;
        Kohaul kohaul;
        QString description;  // typed into the window before Unload
        bool language;
        QString box;  // %1 the install folder; empty: none
        int icon;
    } cases[] = {
        {"kohaul there", Kohaul::Present, "Weir_2", false, "", 0},
        // Looked for beside the running program, then in the install folder.
        {"kohaul missing", Kohaul::Missing, "Weir_2", false,
         "The program kohaul was found neither in %2/ nor in the install folder %1.     ", dlg::vbCritical},
        {"kohaul missing, language file", Kohaul::Missing, "Weir_2", true,
         "Die Datei %2/kohaul, %1kohaul fehlt.     ", dlg::vbCritical},
        {"kohaul no program", Kohaul::NotAProgram, "Weir_2", false,
         "The file %1kohaul could not be started: it is not a program this computer can run.     ",
         dlg::vbCritical},
        // The save is refused and says why: nothing is started on settings not stored.
        {"description refused", Kohaul::Present, "Weir 2", false,
         "The description \"Weir 2\" holds characters a description cannot hold: \" \". A description holds "
         "only the letters A to Z and a to z (without accents), the digits 0 to 9 and \"_\". Please change "
         "it; nothing was saved.     ",
         dlg::vbExclamation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown and SetUp around each case give it a fresh fixture, so no window, file or
        // global setting of one case reaches the next.
        TearDown();
        SetUp();
        responder.clear();
        // Two loggers are stored and the window opened is the second. Its field 76 holds "::8",
        // the argument kohaul is expected to receive.
        store({{}, {{76, "::8"}, {0, "5"}}});
        // Leftovers of earlier cases are removed, so the kohaul.argv checks below see this case's
        // run alone.
        for (const QString name : {"kohaul", "kohaul.argv"})
            QFile::remove(home.file(name));
        if (c.kohaul == Kohaul::Present) placeKohaul();
        if (c.kohaul == Kohaul::NotAProgram) home.writeFile(QStringLiteral("kohaul"), "not a program\n");
        QPointer<frmVeloMiners> window = open(2);
        ASSERT_TRUE(window);
        // options.ini is deleted after the window opened. Its presence afterwards shows that
        // Unload saved; its absence shows the save was refused.
        QFile::remove(home.file("options.ini"));
        window->txtDescription->setText(c.description);
        // Texts 531 and 532 are registered in every case but make up the message only when the
        // language flag is on, as in the German case.
        modLanguage::LanguageInUse = c.language;
        modLanguage::SetLangText(531, QStringLiteral("Die Datei"));
        modLanguage::SetLangText(532, QStringLiteral("fehlt"));

        window->cmdVeloMinersUnload->click();

        // Only "Weir_2" is accepted. "Weir 2" holds a blank, so the save is refused and field 74
        // keeps the stored "North_Weir".
        const bool saved = c.description == QLatin1String("Weir_2");
        EXPECT_EQ(QFile::exists(home.file("options.ini")), saved);
        EXPECT_EQ(foundField(2, 74), saved ? c.description : QStringLiteral("North_Weir"));
        if (c.box.isEmpty()) {
            EXPECT_TRUE(responder.boxes().empty());
        } else {
            ASSERT_EQ(responder.boxes().size(), 1u);
            // %1 becomes the install folder and %2 the running program's folder, so a message
            // naming both can be compared whole.
            EXPECT_EQ(responder.boxes()[0].text, QString(c.box)
                                                     .replace("%1", home.appPath())
                                                     .replace("%2", QCoreApplication::applicationDirPath()));
            EXPECT_EQ(responder.boxes()[0].icon(), c.icon);
        }
        // kohaul must have run only when it is present and the save succeeded. A refused save, a
        // missing file or a file that cannot run each leave no kohaul.argv.
        if (c.kohaul == Kohaul::Present && saved) {
            // Run in the install folder, with one argument: the key of the window's logger.
            EXPECT_EQ(kohaulRun(), (QStringList{QDir(home.appPath()).canonicalPath(), "1", "::8"}));
        } else {
            EXPECT_FALSE(QFile::exists(home.file("kohaul.argv")));
        }
        EXPECT_TRUE(window && window->isVisible()) << "the window stays open";
    }
}

TEST_F(LoggerButtons, SaveFolderTakesAnyFolderButTheRootAndNothingTheRecordCannotHold) {
    const struct Case {
        const char* name;
        std::optional<QString> chosen;  // nullopt: Cancel
        QString stored;                 // empty: unchanged
        bool refusedWithBox;
    } cases[] = {
        {"cancelled", std::nullopt, "", false},
        {"the root", "/", "", false},
        {"a folder", "/srv/site data", "/srv/site data/", false},
        {"a folder given with its slash", "/srv/site/", "/srv/site/", false},
        {"a share", "//server/share", "//server/share/", false},
        {"a \",\" in it", "/srv/a,b", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        responder.clear();
        // Logger 2 is on port 4, the "Com 4" that the chooser's title must name.
        store({{}, {{0, "4"}, {76, "::8"}}});
        QPointer<frmVeloMiners> window = open(2);
        ASSERT_TRUE(window);
        ASSERT_FALSE(window->cmdApply->isEnabled());
        // Another logger was handled last: the prompt still names this window's own.
        modJobs::VeloMinerLabel = QStringLiteral("VX722 at 10.0.0.9:23");
        if (c.chosen)
            responder.queueText(*c.chosen);
        else
            responder.queueCancel();

        window->cmdEditDiskList->click();

        ASSERT_GE(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].kind, dlg::Kind::ChooseFolder);
        EXPECT_EQ(responder.boxes()[0].title, QStringLiteral("Choose a Folder for the VX422 on Com 4"));
        EXPECT_EQ(responder.boxes().size(), c.refusedWithBox ? 2u : 1u);
        EXPECT_EQ(modEmailList::ListOwner, 2);
        // Cancelled and refused choices keep the stored "/data/veloMiner/". Accepted ones end in
        // exactly one slash: "/srv/site data" becomes "/srv/site data/", while "/srv/site/" stays
        // as given. The root is refused without a second box.
        const QString expected = c.stored.isEmpty() ? QStringLiteral("/data/veloMiner/") : c.stored;
        EXPECT_EQ(vms::OutputDir[2], expected);
        EXPECT_EQ(window->txtSaveFolder->text(), expected);
        EXPECT_EQ(window->cmdApply->isEnabled(), !c.stored.isEmpty());
        window->cmdCancel->click();
    }
}

TEST_F(LoggerButtons, ChosenFolderReachesFoundIniOnlyThroughOk) {
    store({{}});
    // Cancel runs first because both passes share one found.ini; an OK first would already have
    // stored "/srv/new/".
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QPointer<frmVeloMiners> window = open(1);
        ASSERT_TRUE(window);
        responder.queueText(QStringLiteral("/srv/new"));
        window->cmdEditDiskList->click();
        (ok ? window->cmdOk : window->cmdCancel)->click();
        EXPECT_EQ(foundField(1, 71), ok ? QStringLiteral("/srv/new/") : QStringLiteral("/data/veloMiner/"));
    }
}

TEST_F(LoggerButtons, EditListOpensTheListOfTheWindowsOwnLogger) {
    store({{}, {{76, "::8"}}});
    QPointer<frmVeloMiners> first = open(1);
    QPointer<frmVeloMiners> second = open(2);
    ASSERT_TRUE(first && second);
    // Both are set to logger 1 beforehand, so the checks inside show that window 2's button sets
    // them to its own logger.
    modEmailList::ListOwner = 1;
    vms::CurrentVeloMiner = 1;
    // The first function runs on the open editor and closes it, which ends the modal wait started
    // by the second function's click.
    onModal<frmUnloadLists>(
        [&](frmUnloadLists& editor) {
            EXPECT_EQ(modEmailList::ListType, QStringLiteral("Email"));
            EXPECT_EQ(modEmailList::ListOwner, 2);
            EXPECT_EQ(vms::CurrentVeloMiner, 2);
            EXPECT_FALSE(second->isEnabled()) << "its logger window waits for it";
            editor.close();
        },
        [&] { second->cmdEditEmailList->click(); });
    EXPECT_TRUE(second->isEnabled());
}

}  // namespace
