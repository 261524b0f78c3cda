/*
 * Tests the language table that LoadLanguageFile builds from the file named by
 * modOptions::Language in the install folder, and how SetCaptionFromLang puts its texts and fonts
 * on widgets. Each test writes the file into the SettingsTest fixture's home folder, loads it,
 * then asks GetLangText, GetLangFontName and GetLangFontSize about single entries. A missing file,
 * or a name that reaches outside the install folder, is expected to give one critical box and to
 * end through the end handler with modPanelState::kExitNotDone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "tests/library/SettingsTestSupport.h"

using namespace modLanguage;
using settingstest::SettingsTest;

namespace {

// Lines read entry:font:size:text, and FontN= lines name the fonts; the file mixes CRLF and bare
// LF line ends and holds lines to be skipped, out-of-range entries and repeated entries, each
// checked in the table below.
const char kLanguageFile[] =
    "# Deutsch\r\n"
    "Font1=Courier New\r\n"
    "Font2=Arial\r\n"
    "12:2:10:Connection Failed\r\n"
    "5:1:8:Com 1: busy\r\n"
    "7:1:9:not # this one\r\n"
    "1:x\r\n"
    "no colon here at all\r\n"
    "\t 20 : 3 :1x2: A\tB \r\n"
    "0:1:8:zero\r\n"
    "1001:1:8:too far\r\n"
    "30:1:1:first\r\n"
    "30:2:2: second\r\n"
    "31:2:12\r\n"
    "32:1:7:late font\r\n"
    "32:2:3\r\n"
    "33:2  \r\n"
    "Font1=Times\r\n"
    "98:2:14:Unload\n"
    "99:1:8:Logger\n";

}  // namespace

TEST_F(SettingsTest, TheLanguageFileFillsTextsFontsAndSizes) {
    modOptions::Language = QStringLiteral("Deutsch");
    home.writeFile(QStringLiteral("Deutsch.txt"), kLanguageFile);
    LoadLanguageFile();

    struct Case {
        int entry;
        QString text, font;
        int size;
    };
    // Entry 30 traces the repeat rule: "first" and " second" join as "first second", the size
    // fields "1" and "2" join as 12, and the second line's font field 2 gives Arial; entry 32
    // joins 7 and 3 into 73 but keeps Times from its first line; entries 1000 and 500 were never
    // written and read as empty.
    const Case cases[] = {
        {12, "Connection Failed", "Arial", 10},
        {5, "Com 1: busy", "Times", 8},  // the later Font1 line wins
        {7, "", "", 0},                  // a line holding "#" is a comment
        {1, "", "", 0},                  // shorter than 5 characters
        {20, " AB", "", 12},             // tabs out, blanks trimmed; "3" has no font line
        {0, "", "", 0},
        {1000, "", "", 0},
        {1001, "", "", 0},
        {30, "first second", "Arial", 12},  // a second line appends and adds its digits
        {31, "", "", 12},                   // two colons: only the size, no font
        {32, "late font", "Times", 73},     // a later line without a text keeps the font
        {33, "", "", 0},                    // one colon: nothing
        {500, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(GetLangText(c.entry), c.text);
        EXPECT_EQ(GetLangFontName(c.entry), c.font);
        EXPECT_EQ(GetLangFontSize(c.entry), c.size);
    }

    // A control takes the first entry's font; a window only its caption, and the controls
    // in a window or a frame keep their own fonts.
    QWidget window;
    auto* button = new QPushButton(&window);
    auto* edit = new QLineEdit(&window);
    auto* frame = new QGroupBox(&window);
    auto* inFrame = new QLineEdit(frame);
    const QFont before = edit->font();
    // Entry 98 gives "Unload", then the separator, then entry 99's "Logger"; the button's font
    // comes from the first entry alone, font 2 at size 14.
    SetCaptionFromLang(button, 98, QStringLiteral(" : "), 99, QString());
    EXPECT_EQ(button->text(), QStringLiteral("Unload : Logger"));
    EXPECT_EQ(button->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(button->font().pointSize(), 14);
    // Entry 0 has no text, so the separator "skipped" that follows it is expected to vanish, while
    // the " - " before it stays.
    SetCaptionFromLang(&window, 99, QStringLiteral(" - "), 0, QStringLiteral("skipped"), 12,
                       QStringLiteral("!"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Logger - Connection Failed!"));
    // A frame takes both its title and its font from entry 12, size 10, but its child edit is
    // checked below to keep its own font.
    SetCaptionFromLang(frame, 12, QString());
    EXPECT_EQ(frame->title(), QStringLiteral("Connection Failed"));
    EXPECT_EQ(frame->font().pointSize(), 10);
    for (const QWidget* control :
         {static_cast<QWidget*>(&window), static_cast<QWidget*>(edit), static_cast<QWidget*>(inFrame)}) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_EQ(control->font().family(), before.family());
        EXPECT_EQ(control->font().pointSize(), before.pointSize());
    }
    // Setting the frame's font must not reach the button, which keeps its 14 points.
    EXPECT_EQ(button->font().pointSize(), 14);
}

TEST_F(SettingsTest, ALanguageFileInTheOldOneByteCodePageIsReadToo) {
    modOptions::Language = QStringLiteral("Deutsch");
    // These bytes are in the one-byte code page, not UTF-8; the loader is expected to notice this
    // and give the same text as the UTF-8 file written below.
    home.writeFile(QStringLiteral("Deutsch.txt"),
                   "Font1=Arial\r\n40:1:9:Schlie\xdf"
                   "en \xfc"
                   "ber\r\n");
    LoadLanguageFile();
    EXPECT_EQ(GetLangText(40), QStringLiteral("Schließen über"));
    // Had the reload kept the old table, entry 40 would read twice over, because a repeated entry
    // appends its text.
    home.writeFile(QStringLiteral("Deutsch.txt"), QStringLiteral("40:1:9:Schließen über\r\n").toUtf8());
    LoadLanguageFile();
    EXPECT_EQ(GetLangText(40), QStringLiteral("Schließen über")) << "a reload starts from an empty table";
}

TEST_F(SettingsTest, AMissingLanguageFileIsReportedAndEndsTheProgram) {
    modOptions::Language = QStringLiteral("Klingon");
    platform::Dialogs::ScriptedResponder responder;
    int endCode = -1;
    // Catching the end code in the handler keeps the process running; the handler is set back to
    // nullptr right after, so no lambda still holds this test's local once the test is done.
    platform::SetEndHandler([&](int code) { endCode = code; });
    LoadLanguageFile();
    platform::SetEndHandler(nullptr);

    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, QStringLiteral("The file ") + home.appPath() +
                                             QStringLiteral("Klingon.txt could not be found.     "));
    EXPECT_EQ(responder.boxes()[0].title, QStringLiteral(" KoHaul"));
    EXPECT_EQ(responder.boxes()[0].flags, platform::Dialogs::vbCritical);
    EXPECT_EQ(endCode, modPanelState::kExitNotDone);

    // A name that leads out of the install folder is refused, and said to, though the file it
    // names exists.
    QDir().mkpath(home.file(QStringLiteral("sub")));
    // Real files lie at every path tried, in a subfolder and one level above the install folder,
    // so the refusals below cannot come from a missing file.
    home.writeFile(QStringLiteral("sub/Deutsch.txt"), "12:1:10:von draussen\r\n");
    {
        QFile outside(home.appPath() + QStringLiteral("../secret.txt"));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("12:1:10:von draussen\r\n");
    }
    // The names tried are a path that loops back into the subfolder, a plain subfolder path, the
    // absolute path of the same file and a parent-folder escape; each one must be refused.
    for (const QString& name : {QStringLiteral("sub/../sub/Deutsch"), QStringLiteral("sub/Deutsch"),
                                home.file(QStringLiteral("sub/Deutsch")), QStringLiteral("../secret")}) {
        SCOPED_TRACE(name.toStdString());
        modOptions::Language = name;
        platform::Dialogs::ScriptedResponder refused;
        endCode = -1;
        platform::SetEndHandler([&](int code) { endCode = code; });
        LoadLanguageFile();
        platform::SetEndHandler(nullptr);
        ASSERT_EQ(refused.boxes().size(), 1u);
        EXPECT_EQ(
            refused.boxes()[0].text,
            QStringLiteral("The language ") + name + QStringLiteral(" names no file of the install folder ") +
                home.appPath() +
                QStringLiteral(": a language file must be a file of the install folder itself, named by its "
                               "name alone (Language=Deutsch reads Deutsch.txt there).     "));
        EXPECT_EQ(endCode, modPanelState::kExitNotDone);
        // The refused files' text must never reach the table.
        EXPECT_NE(GetLangText(12), QStringLiteral("von draussen"));
    }
}
