/*
 * Tests the language chooser dialogue. Fetching its instance is expected to turn on UseLangFile,
 * and the window should offer English as its only choice, in a tool window centred on the screen.
 * Each time the combo box text is edited, it should be copied into modOptions::Language. When the
 * dialogue is closed by Ok, the close box or Escape, the text should be copied again and the
 * dialogue unloaded. Every closing case starts from reset globals, and the test ends by checking
 * that options.ini was never written.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "library/modOptions.h"
#include "options/panel/frmLanguage.h"
#include "tests/library/DialogueTestSupport.h"

namespace {

using dialoguetest::DialogueTest;

using LanguageChooser = DialogueTest;

TEST_F(LanguageChooser, OpeningSwitchesToTheLanguageTableAndOffersEnglish) {
    frmLanguage& f = frmLanguage::instance();
    EXPECT_TRUE(modOptions::UseLangFile);
    EXPECT_EQ(f.windowTitle(), QStringLiteral(" KoHaul Setup"));
    EXPECT_EQ(f.lblLanguage->text(), QStringLiteral("Select a Language"));
    EXPECT_EQ(f.cmdLanguage->text(), QStringLiteral("Ok"));
    EXPECT_EQ(f.cbxLanguage->count(), 1);
    EXPECT_EQ(f.cbxLanguage->currentText(), QStringLiteral("English"));
    EXPECT_EQ(f.windowType(), Qt::Tool) << "no task-bar button";
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // A tolerance of two pixels allows for rounding when the frame's centre is compared with the
    // available screen area's centre.
    EXPECT_LE((f.frameGeometry().center() - screenCentre).manhattanLength(), 2) << "centred on the screen";
}

TEST_F(LanguageChooser, TheTextBecomesTheLanguageAsItIsTypedAndAgainOnClosing) {
    struct Case {
        const char* name;
        std::function<void(frmLanguage&)> close;
    };
    const Case cases[] = {
        {"Ok", [](frmLanguage& f) { f.cmdLanguage->click(); }},
        {"close box", [](frmLanguage& f) { f.close(); }},
        {"Escape", [](frmLanguage& f) { f.reject(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // UseLangFile and Language are reset each round, so the assertions below can only pass if
        // the dialogue itself sets them again.
        modOptions::UseLangFile = false;
        modOptions::Language = QStringLiteral("Deutsch");
        frmLanguage& f = frmLanguage::instance();
        f.show();
        EXPECT_TRUE(modOptions::UseLangFile) << "set before anything is chosen";

        QLineEdit* edit = f.cbxLanguage->lineEdit();
        edit->clear();
        edit->insert(QStringLiteral("F"));
        EXPECT_EQ(modOptions::Language, QStringLiteral("F"));
        edit->insert(QStringLiteral("r"));
        EXPECT_EQ(modOptions::Language, QStringLiteral("Fr"));
        // Overwriting the value here means the check after closing passes only if closing copies
        // the edit text once more.
        modOptions::Language = QStringLiteral("changed elsewhere");

        c.close(f);
        EXPECT_EQ(modOptions::Language, QStringLiteral("Fr"));
        EXPECT_FALSE(f.isVisible());
        // Unloading happens after the close returns, so events are pumped until isLoaded is false;
        // the next round then gets a new instance.
        EXPECT_TRUE(testenv::PumpUntil([] { return !frmLanguage::isLoaded(); })) << "closing unloads it";
    }
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("options.ini")))) << "nothing is written";
}

}  // namespace
