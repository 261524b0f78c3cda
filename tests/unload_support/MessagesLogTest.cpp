/*
 * Tests how modMessages shows messages and how modLanguage reads the language file. ShowMessage
 * sends each message to the unload window's caption behind an arrow, to a message box chosen by
 * kind and ShowMessages, and to a log file in the home folder. The Messages fixture turns log
 * saving on before each test, and ShowWindow makes the window count as loaded so that the caption
 * is set. Further tests check when the log moves to its backup, how stored passwords are hidden,
 * when the status line pauses, and how language entries are parsed. The boxes recorder, log() and
 * home come from UnloadTest.
 */
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>

#include "platform/Clock.h"
#include "tests/unload_support/UnloadTestSupport.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modVeloMinerSettings.h"

namespace {

using namespace unloadtest;
using modMessages::ShowMessage;

class Messages : public UnloadTest {
protected:
    // A LogFileSize of 100 kilobytes keeps the few lines each test writes well below the point
    // where the log is moved to its backup; only the rotation test lowers it.
    Messages() {
        modOptions::SaveLogFile = true;
        modOptions::LogFileSize = 100;
    }
    // The unload window loaded, so the status line has a caption to go to.
    frmSmart& ShowWindow() {
        modMessages::SmartVisible = true;
        return frmSmart::instance();
    }
};

TEST_F(Messages, KindAndShowMessagesDecideTheBox) {
    frmSmart& window = ShowWindow();
    // An icon of nullptr means no box is expected, and errorShown is the expected value of
    // modMessages::ErrorShown. The table shows that kind 0 sets ErrorShown even with boxes off,
    // kind 1 never opens a box, kind 2 shows an information icon, and an unknown kind such as 7
    // shows a box without an icon.
    struct Case {
        int kind;
        bool showMessages;
        const char* icon;  // nullptr: no box
        bool errorShown;
    };
    const Case cases[] = {
        {0, true, "critical", true}, {0, false, nullptr, true},       {1, true, nullptr, false},
        {1, false, nullptr, false},  {2, true, "information", false}, {2, false, nullptr, false},
        {7, true, "none", false},
    };
    // The counter gives each case its own text ("Message 1", "Message 2", ...), so the log check
    // matches this case's line and not one from an earlier case, because the log keeps growing
    // across the loop.
    int line = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " boxes " << c.showMessages);
        // The recorder and the flag are reset for each case because the fixture is built once for
        // the whole loop.
        boxes.clear();
        modMessages::ErrorShown = false;
        modOptions::ShowMessages = c.showMessages;
        const QString text = QStringLiteral("Message %1").arg(++line);
        // The arguments are the English screen text, the language screen text, the English box
        // text and the language box text. The caption shows the first one here, so the second is
        // not used.
        ShowMessage(text, QStringLiteral("Nachricht"), QString(), QString(), c.kind);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("-> ") + text);
        EXPECT_EQ(modMessages::ErrorShown, c.errorShown);
        EXPECT_TRUE(log().contains(QStringLiteral(": ") + text + QStringLiteral("\r\n")));
        if (!c.icon) {
            EXPECT_TRUE(boxes.boxes().empty());
            continue;
        }
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const auto& box = boxes.boxes()[0];
        EXPECT_EQ(box.title, QStringLiteral(" veloMiner KoHaul"));
        // With an empty box text the box falls back to the message and appends a period and five
        // spaces, so "Message 1" becomes "Message 1.     ".
        EXPECT_EQ(box.text, text + QStringLiteral(".     ")) << "an empty box text repeats the message";
        EXPECT_EQ(box.iconName(), QLatin1String(c.icon));
        EXPECT_EQ(box.buttonNames(), QStringLiteral("OK"));
    }
}

// With LanguageInUse set, the caption takes the second argument and the box takes the fourth,
// while the log keeps the first, English text. No language text reaches the log.
TEST_F(Messages, LanguageTextsGoToTheScreenAndEnglishToTheLog) {
    frmSmart& window = ShowWindow();
    modOptions::ShowMessages = true;
    modLanguage::LanguageInUse = true;
    ShowMessage(QStringLiteral("Connection Failed"), QStringLiteral("Verbindung fehlgeschlagen"),
                QStringLiteral("Connection Failed (box)"), QStringLiteral("Keine Verbindung"), 0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("-> Verbindung fehlgeschlagen"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Keine Verbindung.     "));
    EXPECT_TRUE(log().endsWith(QStringLiteral(": Connection Failed\r\n")));
    EXPECT_FALSE(log().contains(QStringLiteral("Verbindung")));
}

// A log is moved only when it is longer than LogFileSize × 1024 bytes. Exactly 1024 bytes with a
// size of 1 stays, and the first message is appended to it. That makes the file longer, so the
// second message moves it to the backup before writing.
TEST_F(Messages, LogMovesToTheBackupOnlyWhenLongerThanItsSizeInKilobytes) {
    modOptions::LogFileSize = 1;
    const QByteArray full(1024, 'x');
    home.writeFile(QStringLiteral("kohaul.log"), full);
    ShowMessage(QStringLiteral("first"), QString(), QString(), QString(), 1);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("kohaul.log.bak")))) << "exactly 1 KiB stays";
    const QByteArray grown = home.readFile(QStringLiteral("kohaul.log"));
    EXPECT_TRUE(grown.startsWith(full));
    EXPECT_TRUE(grown.endsWith(": first\r\n"));

    // An existing backup shows that the move replaces it and does not keep it or append to it.
    home.writeFile(QStringLiteral("kohaul.log.bak"), "older backup");
    ShowMessage(QStringLiteral("second"), QString(), QString(), QString(), 1);
    EXPECT_EQ(home.readFile(QStringLiteral("kohaul.log.bak")), grown);
    const QString fresh = log();
    EXPECT_TRUE(fresh.endsWith(QStringLiteral(": second\r\n")));
    // A single CR LF proves the new log holds only the second message's line.
    EXPECT_EQ(fresh.count(QStringLiteral("\r\n")), 1);
}

// A log that cannot be written is reported once, naming it, and never counts as an error
// that cuts an unload short.
TEST_F(Messages, NoLogWhenSwitchedOffAndOneReportOfALogThatCannotBeWritten) {
    // With SaveLogFile off, no log file is even created.
    modOptions::SaveLogFile = false;
    ShowMessage(QStringLiteral("quiet"), QString(), QString(), QString(), 1);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("kohaul.log"))));

    modOptions::SaveLogFile = true;
    modOptions::ShowMessages = true;
    // A folder at the log's path makes every write fail. The box text ends with the system's
    // message for EISDIR.
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("kohaul.log"))));  // a folder in its place
    // Three failing writes give a single box, so the failure is reported only once.
    for (int i = 0; i < 3; ++i)
        ShowMessage(QStringLiteral("status"), QString(), QString(), QString(), 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Log File Failure : ") +
                                         home.file(QStringLiteral("kohaul.log")) + QStringLiteral(" (") +
                                         QString::fromLocal8Bit(std::strerror(EISDIR)) +
                                         QStringLiteral(").     "));
    EXPECT_EQ(boxes.boxes()[0].iconName(), QStringLiteral("critical"));
    // The box uses the critical icon, yet ErrorShown stays false, unlike a kind 0 message.
    EXPECT_FALSE(modMessages::ErrorShown);
}

// Both the logger password table and the options passwords are hidden as four stars in the
// caption, the box and the log alike.
TEST_F(Messages, StoredPasswordsNeverReachCaptionBoxOrLog) {
    frmSmart& window = ShowWindow();
    modOptions::ShowMessages = true;
    modVeloMinerSettings::LoggerPassword[7] = QStringLiteral("Gate7key");
    modOptions::FTPPassword = QStringLiteral("ftp-Pass");
    ShowMessage(QStringLiteral("Sent Gate7key, then ftp-Pass"), QStringLiteral("x"), QString(), QString(), 2);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("-> Sent ****, then ****"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Sent ****, then ****.     "));
    EXPECT_TRUE(log().contains(QStringLiteral(": Sent ****, then ****")));
    EXPECT_FALSE(log().contains(QStringLiteral("Gate7key")));
}

// Passwords shorter than four characters are left alone. A match counts only as a whole token,
// bounded by the ends of the text or by characters that are neither letters nor digits, and
// matching is case sensitive. In "said G&te!!" the first "G&te!" is followed by "!", so it becomes
// "said ****!".
TEST_F(Messages, OnlyWholeTokensOfPasswordsOfFourOrMoreCharactersAreHidden) {
    struct Case {
        const char* password;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // Too short to tell from numbers and words.
        {"1", "Trying 9600 baud on Com 1 ...", "Trying 9600 baud on Com 1 ..."},
        {"960", "Trying 960 baud", "Trying 960 baud"},
        // Part of a longer number or word.
        {"9600", "Trying 19600 baud, 96000 too", "Trying 19600 baud, 96000 too"},
        {"Gate7key", "Gate7keys xGate7key Gate7key2", "Gate7keys xGate7key Gate7key2"},
        // A whole token, at either end or between characters that are not letters or digits.
        {"9600", "Trying 9600 baud", "Trying **** baud"},
        {"Gate7key", "Gate7key", "****"},
        {"Gate7key", "Echo:Gate7key,Gate7key_(Gate7key)", "Echo:****,****_(****)"},
        {"pw 42x", "Logger said pw 42x.", "Logger said ****."},
        {"G&te!", "said G&te!!", "said ****!"},
        // Letter case counts.
        {"Gate7key", "GATE7KEY", "GATE7KEY"},
        {"", "nothing stored", "nothing stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Slot 50 is reused, so each case replaces the previous case's password.
        modVeloMinerSettings::LoggerPassword[50] = QLatin1String(c.password);
        EXPECT_EQ(modMessages::HideSecrets(QLatin1String(c.text)), QLatin1String(c.expected));
    }

    // The longest password first, so one that holds another is hidden whole.
    modVeloMinerSettings::LoggerPassword[50] = QStringLiteral("abcd");
    // "abcd-efgh" contains "abcd" as a whole token, bounded by "-". If "abcd" were masked first,
    // the text would read "****-efgh" and the longer password would no longer match.
    modOptions::SMTPPassword = QStringLiteral("abcd-efgh");
    EXPECT_EQ(modMessages::HideSecrets(QStringLiteral("abcd-efgh, abcd")), QStringLiteral("****, ****"));
}

// LogTimeText gives the date, a space and then the time. The part before the last space is the
// stamp's date. Using that date as a password must mask it in the message but not in the line's
// own stamp, so exactly one "****" appears.
TEST_F(Messages, TheLogLinesStampIsNeverMasked) {
    frmSmart& window = ShowWindow();
    // A password that equals the date of the stamp, and one that is a port number.
    const QString stamp = modMessages::LogTimeText();
    const QString date = stamp.left(stamp.lastIndexOf(QLatin1Char(' ')));
    // At least four characters are needed, because shorter passwords are never masked and the
    // check would prove nothing.
    ASSERT_GE(date.size(), 4);
    modVeloMinerSettings::LoggerPassword[1] = date;
    // The password "1" has one character and is never masked, so "Com 1" survives in the caption
    // and the log.
    modVeloMinerSettings::LoggerPassword[2] = QStringLiteral("1");
    ShowMessage(QStringLiteral("Logger clock reads ") + date, QStringLiteral("x"), QString(), QString(), 1);
    ShowMessage(QStringLiteral("Trying 9600 baud on Com 1 ..."), QString(), QString(), QString(), 1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("-> Trying 9600 baud on Com 1 ..."));
    const QStringList lines = log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": Logger clock reads ****"))) << lines[0].toStdString();
    EXPECT_EQ(lines[0].count(QStringLiteral("****")), 1) << "the stamp keeps its date";
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": Trying 9600 baud on Com 1 ...")));

    // A line handed in whole is masked only after its stamp.
    modVeloMinerSettings::LoggerPassword[1] = QStringLiteral("2026");
    // AppendToLogFile takes a line that already carries a stamp. The digits inside the stamp stay,
    // while the same digits in the file name after the stamp's ": " are masked.
    modMessages::AppendToLogFile(QStringLiteral("1/2/2026 12:00:00: The language file 2026.txt is missing"));
    EXPECT_TRUE(
        log().endsWith(QStringLiteral("\r\n1/2/2026 12:00:00: The language file ****.txt is missing\r\n")));
}

// TimeScaleScope 0.2 turns the 500 ms pause into 100 ms. Under 50 ms means no pause, and at least
// 99 ms means one. The pause happens only when the window is loaded and no port search runs, but
// the caption is still updated during a search.
TEST_F(Messages, StatusLinePausesOnlyWhileTheWindowIsLoadedAndNoSearchRuns) {
    const TimeScaleScope slower(0.2);  // a 500 ms pause becomes 100 ms, easy to tell from none
    auto timed = [](const QString& text) {
        const platform::Stopwatch watch;
        modMessages::ShowStatus(text);
        return watch.elapsedMs();
    };
    EXPECT_LT(timed(QStringLiteral("no window")), 50);
    EXPECT_FALSE(frmSmart::isLoaded());
    frmSmart& window = ShowWindow();
    EXPECT_GE(timed(QStringLiteral("loaded")), 99);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("-> loaded"));
    modRS232::PortSearchRunning = true;
    EXPECT_LT(timed(QStringLiteral("searching")), 50);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("-> searching"));
}

// Entries take the form "number:field:field:text". Lines containing "#" anywhere, lines with too
// few fields and lines without a colon are skipped, and numbers 0 and above 2000 are refused. Tabs
// and trailing spaces are removed from the text, so "\tA\tB  " gives "AB". A repeated number
// appends to its entry, so entry 12 becomes "Verbindung" plus " und mehr".
TEST_F(Messages, LanguageFileFillsEntriesUpTo2000) {
    modOptions::Language = QStringLiteral("Deutsch");
    home.writeFile(QStringLiteral("Deutsch.txt"),
                   "Font1=Arial\r\n"
                   "12:1:10:Verbindung\r\n"
                   "1010:2:8:Zeit: abgelaufen\r\n"
                   "# 13:1:10:Kommentar\r\n"
                   "14:1:10:mit # darin\r\n"
                   "1:x\r\n"
                   "15 ohne Doppelpunkt\r\n"
                   "\t16:1:10:A\tB  \r\n"
                   "12:1:10: und mehr\r\n"
                   "2001:1:10:zu gross\r\n"
                   "0:1:10:null\r\n");
    modLanguage::LanguageInUse = true;
    EXPECT_TRUE(modLanguage::LoadLanguageFile());
    EXPECT_EQ(modLanguage::GetLangText(12), QStringLiteral("Verbindung und mehr")) << "a repeated entry adds";
    EXPECT_EQ(modLanguage::GetLangText(1010), QStringLiteral("Zeit: abgelaufen"));
    EXPECT_EQ(modLanguage::GetLangText(13), QString());
    EXPECT_EQ(modLanguage::GetLangText(14), QString());
    EXPECT_EQ(modLanguage::GetLangText(15), QString());
    EXPECT_EQ(modLanguage::GetLangText(16), QStringLiteral("AB"));
    EXPECT_EQ(modLanguage::GetLangText(2001), QString());
    EXPECT_EQ(modLanguage::GetLangText(0), QString());
    EXPECT_TRUE(modLanguage::LanguageInUse);

    // A missing file must not stall the start: English texts, and the log says why.
    modOptions::Language = QStringLiteral("Klingon");
    // A missing file returns false, clears LanguageInUse, opens no box and names the file in the
    // log.
    EXPECT_FALSE(modLanguage::LoadLanguageFile());
    EXPECT_FALSE(modLanguage::LanguageInUse);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(log().contains(QStringLiteral("Klingon.txt")));

    // The language file lies in the install folder: a name that leads out of it is refused
    // as a missing file is, though the file it names exists.
    const QByteArray outside = "12:1:10:von draussen\r\n";
    // A real file is written one folder above the install folder and another in a subfolder. A
    // relative parent path, a subfolder path and an absolute path are all refused even though the
    // files exist.
    QFile out(QDir(home.appPath()).absoluteFilePath(QStringLiteral("../Deutsch.txt")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(outside) == outside.size());
    out.close();
    QDir().mkpath(home.file(QStringLiteral("sub")));
    home.writeFile(QStringLiteral("sub/Deutsch.txt"), outside);
    for (const QString& name : {QStringLiteral("../Deutsch"), QStringLiteral("sub/Deutsch"),
                                QDir(home.appPath()).absoluteFilePath(QStringLiteral("sub/Deutsch"))}) {
        SCOPED_TRACE(name.toStdString());
        modLanguage::LanguageInUse = true;
        modOptions::Language = name;
        EXPECT_FALSE(modLanguage::LoadLanguageFile());
        EXPECT_FALSE(modLanguage::LanguageInUse);
        // A refused load leaves the earlier table untouched, so entry 12 still holds the text from
        // the first load.
        EXPECT_EQ(modLanguage::GetLangText(12), QStringLiteral("Verbindung und mehr"));
        EXPECT_TRUE(
            log().contains(QStringLiteral(": The language ") + name +
                           QStringLiteral(" names no file of the install folder; English texts are used")));
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
