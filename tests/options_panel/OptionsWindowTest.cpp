/*
 * Drives the options window through its public widgets and checks what it shows, what it writes to
 * options.ini and found.ini, which message boxes it raises and whether the end of the program is
 * requested. The fixture gives each case a fresh install folder. It writes both files from the
 * default option list and reads them back through the option and found-list readers before the
 * window is loaded, so every case sees the window as a start-up builds it. A scripted responder
 * answers and records the message boxes, and the end handler records exit codes instead of ending
 * the process. Typing, pasting and menu actions are sent as key and context-menu events, so each
 * box's own input filtering runs as it does for a user.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScrollArea>
#include <QSignalBlocker>
#include <functional>
#include <map>
#include <vector>

#include "library/modAppPath.h"
#include "library/modComPortSearch.h"
#include "library/modFoundIni.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "options/panel/frmOptions.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "platform/OutputFolder.h"
#include "platform/ProgramLauncher.h"
#include "platform/SmallFile.h"
#include "tests/common/TestEnv.h"
#include "tests/library/LinkTestSupport.h"
#include "tests/library/SettingsTestSupport.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

namespace dlg = platform::Dialogs;
namespace opt = modOptions;
using Lines = std::map<QString, QString>;

// options.ini as a first start writes it, in its order.
const std::vector<std::pair<QString, QString>>& DefaultOptions() {
    // A function-local static, so the list is built once and every case shares it. store() writes
    // these lines and reads these keys in this order, so a key added here is written and read in
    // every test.
    static const std::vector<std::pair<QString, QString>> lines{
        {"UseLangFile", "0"},
        {"Language", ""},
        {"AvailablePorts", "0"},
        {"ModemTimeout", "45"},
        {"OptionsTop", "0"},
        {"OptionsLeft", "0"},
        {"LastSearch", "0"},
        {"SiteID", ""},
        {"RunKoHaulOnStartup", "1"},
        {"ShowDir", "1"},
        {"SaveToDesktop", "0"},
        {"DesktopDir", ""},
        {"SaveToOneFile", "0"},
        {"UnloadAll", "0"},
        {"ShowKoHaulOnStartup", "1"},
        {"HideKoHaulAfterUnload", "0"},
        {"ExitAfterUnload", "1"},
        {"LastUveloMiner", "0"},
        {"ShowMessages", "1"},
        {"ShowLoadMessages", "1"},
        {"SaveLogFile", "1"},
        {"LogFileSize", "100"},
        {"FindPorts", "1"},
        {"SMTPServerName", ""},
        {"SMTPPort", "25"},
        {"SMTPServerRequiresAuthentication", "0"},
        {"SMTPAuthenticationType", "PLAIN"},
        {"SMTPSender", ""},
        {"SMTPUserName", ""},
        {"SMTPPassword", ""},
        {"SMTPTimeout", ""},
        {"FTPServername", ""},
        {"FTPUserName", ""},
        {"FTPPassword", ""},
        {"FTPTimeout", ""},
        {"Icons", "1"},
        {"LockControls", "0"},
    };
    // The returned reference stays valid for the whole run because the vector is a function-local
    // static.
    return lines;
}

// The ways a case leaves the window: the OK button, the Cancel button, the window's own close (the
// title bar's close box), or Apply followed by Cancel.
enum class Close { Ok, Cancel, CloseBox, ApplyThenCancel };

// The options window in a program started from an install folder of its own: options.ini
// and found.ini written, read as the start-up reads them, the window opened. The end of
// the program is recorded instead of made.
class OptionsWindow : public ::testing::Test {
protected:
    // Every test starts from a reset program with the end handler installed, so a test body may
    // load the window at once.
    void SetUp() override { resetProgram(); }
    void TearDown() override {
        // Resets the program before the handler is cleared, while ends still exists to record
        // anything the reset ends.
        linktest::ResetProgram();
        // The handler captures this fixture, so it is removed here; a later test or the process
        // exit must not push into a destroyed ends vector.
        platform::SetEndHandler(nullptr);
    }

    // Called by SetUp and again at the start of each loop case, so many cases in one test share no
    // options, found list, recorded boxes or recorded ends.
    void resetProgram() {
        linktest::ResetProgram();
        // The app path must name the temporary home before any option or list file is read or
        // written, because those files are found under it.
        modAppPath::SetAppPath(home.appPath());
        ends.clear();
        responder.clear();
        // Records the code instead of ending, so a case can assert that closing produced exactly
        // one end with code 0.
        platform::SetEndHandler([this](int code) { ends.push_back(code); });
    }

    // The window opened afresh, every box of it open to typing, and its box of that name.
    QLineEdit* openWithBox(const char* name) {
        // Storing SaveToDesktop and authentication as True enables the desktop folder, user name
        // and password boxes, so every named box takes typing.
        resetProgram();
        store({{"SaveToDesktop", "True"}, {"SMTPServerRequiresAuthentication", "True"}});
        frmOptions& f = frmOptions::Load();
        f.show();
        // Returns nullptr when no line edit has that object name; each caller asserts on it before
        // use.
        return f.findChild<QLineEdit*>(QLatin1String(name));
    }

    // options.ini from the defaults with `changed` in place of their lines; found.ini with
    // `loggers` loggers. Both are read into the program.
    void store(const Lines& changed, int loggers = 1) {
        // The file is built line by line in the default order with CRLF endings; a key of changed
        // that is not among the defaults is never written, because only the defaults are walked.
        QByteArray text;
        for (const auto& [key, value] : DefaultOptions()) {
            const auto it = changed.find(key);
            // For example changed {SMTPPort: "2525"} gives the line "SMTPPort=2525\r\n" in the
            // place SMTPPort has among the defaults.
            text += (key + QLatin1Char('=') + (it == changed.end() ? value : it->second)).toUtf8() + "\r\n";
        }
        home.writeFile(QStringLiteral("options.ini"), text);
        QByteArray found;
        for (int n = 1; n <= loggers; ++n) {
            // Each record starts from the support library's field list for an empty argument, and
            // only fields 74 and 76 are changed, so each logger gets its own name and its own
            // "::n" value.
            QStringList fields = settingstest::JobLoggerFields(QString());
            fields[74] = QStringLiteral("Logger %1").arg(n);
            fields[76] = QStringLiteral("::%1").arg(n);
            // Lines are numbered from 1, so two loggers give the keys 1veloMinerSettings and
            // 2veloMinerSettings.
            found += QStringLiteral("%1veloMinerSettings=").arg(n).toUtf8() +
                     settingstest::Record(fields).toUtf8() + "\r\n";
        }
        // Zero loggers removes the file instead of writing an empty one, so the no-logger cases
        // see no list at all.
        if (loggers == 0)
            QFile::remove(home.file(QStringLiteral("found.ini")));
        else
            home.writeFile(QStringLiteral("found.ini"), found);
        // Each default key is read from the Options section after the file is written, which loads
        // the values into the program's option variables before any window is loaded.
        for (const auto& [key, value] : DefaultOptions())
            opt::ReadOption(QStringLiteral("Options"), key);
        // The found list is read last, and the window's logger list is filled from these records
        // when it loads.
        modFoundIni::ReadFoundIni();
    }

    // The value options.ini now holds for the key.
    QString written(const QString& key) const {
        // Reads the file afresh on each call, so the value is what the window last wrote, not what
        // the option variables hold.
        const QStringList lines =
            QString::fromUtf8(home.readFile(QStringLiteral("options.ini"))).split("\r\n");
        for (const QString& line : lines)
            if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
        // No written value takes this text, so a key absent from the file fails its comparison
        // visibly.
        return QStringLiteral("<missing>");
    }

    // Static, because it acts only on the window it is given.
    static void close(frmOptions& f, Close how) {
        switch (how) {
            case Close::Ok:
                f.cmdOk->click();
                break;
            case Close::Cancel:
                f.cmdCancel->click();
                break;
            case Close::CloseBox:
                // close() goes through the window's close event, the same way the title bar's
                // close box does.
                f.close();
                break;
            case Close::ApplyThenCancel:
                // Apply writes the files, then Cancel closes; the Apply-then-Cancel case expects
                // the file to end with the values it had before the window opened, so Cancel
                // undoes what Apply wrote.
                f.cmdApply->click();
                f.cmdCancel->click();
                break;
        }
    }

    // The temporary install folder; written(), readFile() and the window's writing all use its
    // files.
    testenv::TempHome home;
    // Records each message box the program raises and answers the questions queued on it;
    // resetProgram() clears it.
    dlg::ScriptedResponder responder;
    // The codes passed to the end handler, in order.
    std::vector<int> ends;
};

using testenv::Key;

// Typing as a user types: the old text selected and deleted, then key by key, each refused
// when the box cannot hold it.
void Type(QLineEdit* box, const QString& text) {
    // Selecting all and deleting first replaces the old text, so an empty argument just empties
    // the box.
    box->selectAll();
    Key(box, Qt::Key_Delete);
    // Each character goes as its own key event, so the box can refuse it alone; typing "1a2.5"
    // into the size box leaves "12.5".
    for (const QChar c : text)
        Key(box, Qt::Key_unknown, QString(c));
}

// A click that changes the tick.
void Tick(QCheckBox* box, bool on) {
    // Clicks only when the state differs, so the toggle handlers run once and a box already in the
    // wanted state runs nothing.
    if (box->isChecked() != on) box->click();
}

// Each case loads the window over the defaults with its own lines and two loggers, optionally
// checks the opened window, edits, and closes one way. It then checks that exactly one end with
// code 0 was requested, both abort flags were raised, the listed keys were written, and the boxes
// shown begin with the listed texts.
TEST_F(OptionsWindow, EachWayOfClosingWritesWhatItKeepsAndEndsTheProgram) {
    // Only the keys in written are compared; the other lines of options.ini are not checked.
    struct Case {
        const char* name;
        Lines stored;
        std::function<void(frmOptions&)> check;  // what the opened window shows
        std::function<void(frmOptions&)> edit;   // what the user does before closing
        Close close;
        Lines written;
        QStringList boxes;  // the boxes shown, as their texts' starts
    };
    // The cases run in order in one fixture, so the checks after the loop read the file the last
    // case, the password one, left behind.
    const Case cases[] = {
        {"empty time-outs become 5",
         {{"SMTPTimeout", ""}, {"FTPTimeout", ""}},
         [](frmOptions& f) {
             // An empty stored time-out opens as 5, and OK then writes 5 for both.
             EXPECT_EQ(f.txtSMTPTimeout->text(), "5");
             EXPECT_EQ(f.txtFTPTimeout->text(), "5");
         },
         nullptr,
         Close::Ok,
         {{"SMTPTimeout", "5"}, {"FTPTimeout", "5"}},
         {}},
        {"authentication takes LOGIN",
         {{"SMTPServerRequiresAuthentication", "True"}, {"SMTPAuthenticationType", "PLAIN"}},
         [](frmOptions& f) {
             // With authentication required and PLAIN stored, the window selects LOGIN, enables
             // only LOGIN among the types, and OK writes LOGIN.
             EXPECT_TRUE(f.optSMTPLOGIN->isChecked());
             EXPECT_TRUE(f.optSMTPLOGIN->isEnabled());
             EXPECT_FALSE(f.optSMTPPLAIN->isEnabled());
             EXPECT_FALSE(f.optSMTPCRMMD5->isEnabled());
             EXPECT_TRUE(f.txtSMTPUserName->isEnabled());
         },
         nullptr,
         Close::Ok,
         {{"SMTPAuthenticationType", "LOGIN"}, {"SMTPServerRequiresAuthentication", "True"}},
         {}},
        {"without authentication the stored type shows, disabled",
         {{"SMTPServerRequiresAuthentication", "False"}, {"SMTPAuthenticationType", "CRM-MD5"}},
         [](frmOptions& f) {
             // Without authentication the stored CRM-MD5 stays selected, but the type and both
             // credential boxes are disabled, and OK writes the stored type back unchanged.
             EXPECT_TRUE(f.optSMTPCRMMD5->isChecked());
             EXPECT_FALSE(f.optSMTPCRMMD5->isEnabled());
             EXPECT_FALSE(f.txtSMTPUserName->isEnabled());
             EXPECT_FALSE(f.txtSMTPPassword->isEnabled());
         },
         nullptr,
         Close::Ok,
         {{"SMTPAuthenticationType", "CRM-MD5"}},
         {}},
        {"both start-up switches off: OK keeps the unload on",
         {{"ShowKoHaulOnStartup", "False"}, {"RunKoHaulOnStartup", "False"}},
         [](frmOptions& f) {
             // With both start-up switches stored off, the window ticks the run switch and locks
             // it; OK writes that tick, while the Cancel case that follows leaves the stored
             // False.
             EXPECT_TRUE(f.chkRunKoHaulOnStartup->isChecked());
             EXPECT_FALSE(f.chkRunKoHaulOnStartup->isEnabled());
         },
         nullptr,
         Close::Ok,
         {{"RunKoHaulOnStartup", "True"}, {"ShowKoHaulOnStartup", "False"}},
         {}},
        {"both start-up switches off: Cancel keeps the file's",
         {{"ShowKoHaulOnStartup", "False"}, {"RunKoHaulOnStartup", "False"}},
         nullptr,
         nullptr,
         Close::Cancel,
         {{"RunKoHaulOnStartup", "False"}},
         {}},
        {"a folder with a blank shows without it; OK stores that",
         {{"DesktopDir", "My Data"}, {"SaveToDesktop", "True"}},
         [](frmOptions& f) {
             // The blank of the stored folder is gone as the window opens; the box is enabled
             // because SaveToDesktop is True in this case.
             EXPECT_EQ(f.txtDesktopDir->text(), "MyData");
             EXPECT_TRUE(f.txtDesktopDir->isEnabled());
         },
         nullptr,
         Close::Ok,
         {{"DesktopDir", "MyData"}},
         {}},
        {"a folder with a blank: Cancel keeps the file's",
         {{"DesktopDir", "My Data"}},
         [](frmOptions& f) { EXPECT_FALSE(f.txtDesktopDir->isEnabled()); },
         nullptr,
         Close::Cancel,
         {{"DesktopDir", "My Data"}},
         {}},
        {"folder 0 is emptied on the Options page",
         {{"DesktopDir", "0"}},
         [](frmOptions& f) {
             // The folder "0" shows as stored until the Options page becomes current; that empties
             // it and counts as a change, which enables Apply.
             EXPECT_EQ(f.txtDesktopDir->text(), "0");
             f.tsOptions->setCurrentWidget(f.fraOptions);
             EXPECT_EQ(f.txtDesktopDir->text(), "");
             EXPECT_TRUE(f.cmdApply->isEnabled());
         },
         nullptr,
         Close::Ok,
         {{"DesktopDir", ""}},
         {}},
        {"Apply then Cancel: the file as it was",
         {{"SMTPServerName", "mail.example.org"}, {"UnloadAll", "False"}, {"LogFileSize", "100"}},
         nullptr,
         [](frmOptions& f) {
             // Three kinds of change (a typed name, a tick, a typed number) are applied and then
             // cancelled.
             Type(f.txtSMTPServerName, "relay.example.org");
             Tick(f.chkUnloadAll, true);
             Type(f.txtSize, "250");
         },
         Close::ApplyThenCancel,
         {{"SMTPServerName", "mail.example.org"}, {"UnloadAll", "False"}, {"LogFileSize", "100"}},
         {}},
        {"typed server names keep - and _; a blank is refused as it is typed",
         {{"SMTPPort", "25"}},
         nullptr,
         [](frmOptions& f) {
             // The hyphen and underscore stay in the server name, while the blank in the FTP name
             // and the x in the port are refused key by key.
             Type(f.txtSMTPServerName, "mail-relay_1.example.org");
             Type(f.txtFTPServername, "ftp host.example.org");
             Type(f.txtSMTPPort, "2x525");
             Type(f.txtSMTPSender, "kohaul@example.org");
             EXPECT_EQ(f.txtFTPServername->text(), "ftphost.example.org");
             EXPECT_EQ(f.txtSMTPPort->text(), "2525");
         },
         Close::Ok,
         {{"SMTPServerName", "mail-relay_1.example.org"},
          {"FTPServername", "ftphost.example.org"},
          {"SMTPPort", "2525"},
          {"SMTPSender", "kohaul@example.org"}},
         {}},
        {"a stored server name with a blank is taken without it, and the user is told",
         {{"SMTPServerName", "mail relay.example.org"}, {"SMTPPort", "25 "}},
         [](frmOptions& f) { EXPECT_EQ(f.txtSMTPServerName->text(), "mail relay.example.org"); },
         nullptr,
         Close::Ok,
         {{"SMTPServerName", "mailrelay.example.org"}, {"SMTPPort", "25"}},
         {"A server name, address or port holds only"}},
        {"a stored FTP server with its port keeps it through OK, as the unload takes it",
         {{"FTPServername", "127.0.0.1:2201"}},
         nullptr,
         nullptr,
         Close::Ok,
         {{"FTPServername", "127.0.0.1:2201"}},
         {}},
        {"the close box keeps what the controls stored, unfiltered, and the list choice as it was",
         {{"SMTPServerName", "mail relay"}, {"LastUveloMiner", "0"}},
         nullptr,
         [](frmOptions& f) {
             // The tick stores ShowDir at once, so the close box writes it; the list pick is not
             // stored by the close box, which writes LastUveloMiner as 0.
             Tick(f.chkShowDir, false);
             f.setVeloMinerListIndex(1);
         },
         Close::CloseBox,
         {{"SMTPServerName", "mail relay"}, {"ShowDir", "False"}, {"LastUveloMiner", "0"}},
         {}},
        {"OK stores the chosen logger and the Site ID",
         {{"LastUveloMiner", "0"}, {"SiteID", "North"}},
         [](frmOptions& f) {
             // The stored choice 0 and the stored Site ID show on opening.
             EXPECT_EQ(f.cbxUnload_VeloMiners->currentIndex(), 0);
             EXPECT_EQ(f.txtFTPSiteID->text(), "North");
         },
         [](frmOptions& f) {
             // Picks the second logger; OK writes its place 1 and the typed Site ID.
             f.setVeloMinerListIndex(1);
             Type(f.txtFTPSiteID, "South");
         },
         Close::Ok,
         {{"LastUveloMiner", "1"}, {"SiteID", "South"}},
         {}},
        {"a stored logger choice the list lacks: the first",
         {{"LastUveloMiner", "7"}},
         [](frmOptions& f) { EXPECT_EQ(f.cbxUnload_VeloMiners->currentIndex(), 0); },
         nullptr,
         Close::Ok,
         {{"LastUveloMiner", "0"}},
         {}},
        {"passwords are shown as stars and written protected",
         {{"SMTPPassword", "s3cret"}, {"SMTPServerRequiresAuthentication", "True"}},
         [](frmOptions& f) {
             // text() gives the password as stored while displayText() shows one star per
             // character, six for "s3cret"; the written form is checked after the loop.
             EXPECT_EQ(f.txtSMTPPassword->text(), "s3cret");
             EXPECT_EQ(f.txtSMTPPassword->displayText(), "******");
         },
         nullptr,
         Close::Ok,
         {},
         {}},
    };
    // Each case reloads the program, so no option, box or end of the one before it reaches the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgram();
        // Two loggers, so the list place 1 exists for the cases that pick it.
        store(c.stored, 2);
        frmOptions& f = frmOptions::Load();
        f.show();
        // Filling the controls from the options while opening must not count as a change.
        EXPECT_FALSE(f.cmdApply->isEnabled()) << "the opening ends with Apply disabled";
        if (c.check) c.check(f);
        if (c.edit) c.edit(f);
        close(f, c.close);

        // Every way of closing, Cancel and the close box included, requests one end with code 0.
        EXPECT_EQ(ends, std::vector<int>{0});
        EXPECT_FALSE(f.isVisible());
        // The abort flags are raised by every close as well.
        EXPECT_TRUE(modPanelState::AbortRequested);
        EXPECT_TRUE(modPanelState::CommsAbort);
        for (const auto& [key, value] : c.written)
            EXPECT_EQ(written(key), value) << key.toStdString();
        QStringList shown;
        // Only the texts are compared; the order is the order in which the boxes were shown.
        for (const auto& box : responder.boxes())
            shown << box.text;
        // ASSERT, so the indexed comparison below never reads past the shorter list.
        ASSERT_EQ(shown.size(), c.boxes.size()) << shown.join(" / ").toStdString();
        for (int i = 0; i < c.boxes.size(); ++i)
            EXPECT_TRUE(shown[i].startsWith(c.boxes[i])) << shown[i].toStdString();
    }
    // The password is not in the file as typed.
    EXPECT_FALSE(home.readFile(QStringLiteral("options.ini")).contains("s3cret"));
    // The stored form carries the prefix enc1: and not the typed text; this reads the file the
    // password case left.
    EXPECT_TRUE(written("SMTPPassword").startsWith("enc1:"));
}

// Each case opens the window over available ports 1 and 3, acts on one control, checks the option
// variables it set at once and the controls linked to it, then compares Apply's state with
// applyEnabled.
TEST_F(OptionsWindow, TheControlsStoreTheirOptionsAndSetTheControlsLinkedToThem) {
    struct Case {
        const char* name;
        std::function<void(frmOptions&)> act;
        std::function<void(frmOptions&)> check;
        // Most actions are changes, so Apply is expected enabled unless a case says otherwise.
        bool applyEnabled = true;
    };
    const Case cases[] = {
        {"typing in the size box keeps a number", [](frmOptions& f) { Type(f.txtSize, "1a2.5"); },
         [](frmOptions& f) {
             // The letter is refused by its key; LogFileSize follows the box as a number while
             // typing.
             EXPECT_EQ(f.txtSize->text(), "12.5");
             EXPECT_EQ(opt::LogFileSize, 12.5);
         }},
        {"a size set by the program loses what is no number",
         [](frmOptions& f) { f.txtSize->setText("3 kB"); },
         [](frmOptions& f) {
             // Text set by code is filtered too: "3 kB" becomes "3" and the caret moves to the end
             // of the kept text, place 1.
             EXPECT_EQ(f.txtSize->text(), "3");
             EXPECT_EQ(f.txtSize->cursorPosition(), 1);
             EXPECT_EQ(opt::LogFileSize, 3);
         }},
        {"an empty size box, or one that is no number, keeps the size",
         [](frmOptions& f) {
             // Emptying the box and setting a text that parses as no number both leave LogFileSize
             // at its stored 100, though "1.2.3" stays shown; clearing the tick stores SaveLogFile
             // as false without touching the size.
             Type(f.txtSize, "");
             EXPECT_EQ(opt::LogFileSize, 100);
             f.txtSize->setText("1.2.3");
             EXPECT_EQ(opt::LogFileSize, 100);
             Tick(f.chkSaveLogFile, false);
         },
         [](frmOptions& f) {
             EXPECT_EQ(f.txtSize->text(), "1.2.3");
             EXPECT_EQ(opt::LogFileSize, 100);
             EXPECT_FALSE(opt::SaveLogFile);
         }},
        {"ticking Save a log file takes the size from the box",
         [](frmOptions& f) {
             Tick(f.chkSaveLogFile, false);
             // The blocker silences the box's change signals, so 64 reaches LogFileSize only
             // through the tick handler reading the box.
             const QSignalBlocker quiet(f.txtSize);
             f.txtSize->setText("64");
             Tick(f.chkSaveLogFile, true);
         },
         [](frmOptions&) {
             EXPECT_TRUE(opt::SaveLogFile);
             EXPECT_EQ(opt::LogFileSize, 64);
         }},
        {"the desktop folder is one folder name",
         [](frmOptions& f) {
             Tick(f.chkSaveToDesktop, true);
             // The blank, backslash, slash and colon are refused key by key, so one folder name is
             // left; while enabled the box's base colour is the application's normal one.
             Type(f.txtDesktopDir, "My Data\\2008/x:");
         },
         [](frmOptions& f) {
             EXPECT_EQ(f.txtDesktopDir->text(), "MyData2008x");
             EXPECT_EQ(opt::DesktopDir, "MyData2008x");
             EXPECT_TRUE(f.txtDesktopDir->isEnabled());
             EXPECT_EQ(f.txtDesktopDir->palette().color(QPalette::Base),
                       QApplication::palette().color(QPalette::Base));
         }},
        {"clearing Copy to desktop greys the folder",
         [](frmOptions& f) {
             // Clearing the tick disables the folder box and paints its base in the application
             // palette's button colour.
             Tick(f.chkSaveToDesktop, true);
             Tick(f.chkSaveToDesktop, false);
         },
         [](frmOptions& f) {
             EXPECT_FALSE(opt::SaveToDesktop);
             EXPECT_FALSE(f.txtDesktopDir->isEnabled());
             EXPECT_EQ(f.txtDesktopDir->palette().color(QPalette::Base),
                       QApplication::palette().color(QPalette::Button));
         }},
        {"ticking Show KoHaul form frees the unload switch",
         [](frmOptions& f) {
             // Turning showing off forces the run switch on and locks it; turning showing back on
             // unticks it and frees it, which also stores RunKoHaulOnStartup as false.
             Tick(f.chkShowKoHaulOnStartup, false);
             EXPECT_TRUE(f.chkRunKoHaulOnStartup->isChecked());
             EXPECT_FALSE(f.chkRunKoHaulOnStartup->isEnabled());
             EXPECT_TRUE(opt::RunKoHaulOnStartup);
             Tick(f.chkShowKoHaulOnStartup, true);
         },
         [](frmOptions& f) {
             EXPECT_TRUE(opt::ShowKoHaulOnStartup);
             EXPECT_FALSE(f.chkRunKoHaulOnStartup->isChecked());
             EXPECT_TRUE(f.chkRunKoHaulOnStartup->isEnabled());
             EXPECT_FALSE(opt::RunKoHaulOnStartup);
         }},
        {"authentication on selects LOGIN; off selects none and keeps the type",
         [](frmOptions& f) {
             // Turning authentication on selects LOGIN and enables the credential boxes; turning
             // it off unchecks and disables all three types but keeps LOGIN as the stored type.
             Tick(f.chkSMTPServerRequiresAuthentication, true);
             EXPECT_TRUE(f.optSMTPLOGIN->isChecked());
             EXPECT_EQ(opt::SMTPAuthenticationType, "LOGIN");
             EXPECT_TRUE(f.txtSMTPUserName->isEnabled());
             EXPECT_TRUE(f.txtSMTPPassword->isEnabled());
             Tick(f.chkSMTPServerRequiresAuthentication, false);
         },
         [](frmOptions& f) {
             EXPECT_FALSE(opt::SMTPServerRequiresAuthentication);
             for (QRadioButton* o : {f.optSMTPPLAIN, f.optSMTPLOGIN, f.optSMTPCRMMD5}) {
                 EXPECT_FALSE(o->isChecked()) << o->objectName().toStdString();
                 EXPECT_FALSE(o->isEnabled()) << o->objectName().toStdString();
             }
             EXPECT_EQ(opt::SMTPAuthenticationType, "LOGIN");
             EXPECT_FALSE(f.txtSMTPUserName->isEnabled());
         }},
        {"either Site ID box shows in the other",
         [](frmOptions& f) {
             // Typing in either Site ID box copies the text into the other and into SiteID; Apply
             // is disabled by hand here, so the check at the end shows that typing in the second
             // box enables it again.
             Type(f.txtFTPSiteID, "Dam 3");
             EXPECT_EQ(f.txtSMTPSiteID->text(), "Dam 3");
             EXPECT_EQ(opt::SiteID, "Dam 3");
             f.cmdApply->setEnabled(false);
             Type(f.txtSMTPSiteID, "Weir");
         },
         [](frmOptions& f) {
             EXPECT_EQ(f.txtFTPSiteID->text(), "Weir");
             EXPECT_EQ(opt::SiteID, "Weir");
         }},
        {"locking disables Find, Add and Delete at once",
         [](frmOptions& f) {
             // Locking disables the three list buttons at once and unlocking enables them again.
             Tick(f.chkLockControls, true);
             for (QPushButton* b : {f.cmdUnload_Add, f.cmdUnload_Delete, f.cmdUnload_FindVelominers})
                 EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
             EXPECT_TRUE(opt::LockControls);
             Tick(f.chkLockControls, false);
         },
         [](frmOptions& f) {
             for (QPushButton* b : {f.cmdUnload_Add, f.cmdUnload_Delete, f.cmdUnload_FindVelominers})
                 EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
         }},
        {"the other boxes store as typed",
         [](frmOptions& f) {
             // The remaining ticks and boxes store their values as they are, blanks and commas
             // included.
             Tick(f.chkUnload_FindPorts, false);
             Tick(f.chkShowMessages, false);
             Tick(f.chkExitAfterUnload, false);
             Tick(f.chkSaveToOneFile, true);
             Tick(f.chkUnloadAll, true);
             Type(f.txtSMTPTimeout, "30");
             Type(f.txtFTPUserName, "field tech");
             Type(f.txtFTPPassword, "pa ss,word");
             Type(f.txtFTPTimeout, "7");
         },
         [](frmOptions&) {
             EXPECT_FALSE(opt::FindPorts);
             EXPECT_FALSE(opt::ShowMessages);
             EXPECT_FALSE(opt::ExitAfterUnload);
             EXPECT_TRUE(opt::SaveToOneFile);
             EXPECT_TRUE(opt::UnloadAll);
             EXPECT_EQ(opt::SMTPTimeout, "30");
             EXPECT_EQ(opt::FTPUserName, "field tech");
             EXPECT_EQ(opt::FTPPassword, "pa ss,word");
             EXPECT_EQ(opt::FTPTimeout, "7");
         }},
        {"a pick in the port list enables Apply",
         [](frmOptions& f) {
             // Both the index change and the activated signal, as a user's pick produces them.
             f.cbxUnload_Ports->setCurrentIndex(1);
             Q_EMIT f.cbxUnload_Ports->activated(1);
         },
         nullptr},
        {"a pick in the port list during a search leaves Apply",
         [](frmOptions& f) {
             // With a search running a pick does not enable Apply; the flag is set back at once so
             // later cases see no search.
             modPanelState::SearchRunning = true;
             Q_EMIT f.cbxUnload_Ports->activated(1);
             modPanelState::SearchRunning = false;
         },
         nullptr, false},
        {"a value set to what the control holds runs nothing",
         [](frmOptions& f) {
             // Each control is set to the value it already holds; that must not count as a change,
             // so Apply stays disabled.
             f.txtSMTPServerName->setText(f.txtSMTPServerName->text());
             f.chkShowDir->setChecked(f.chkShowDir->isChecked());
             f.optSMTPLOGIN->setChecked(f.optSMTPLOGIN->isChecked());
         },
         nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgram();
        // Ports 1 and 3 are marked available before the options are read, so the stored list
        // "1,3," fills the port list.
        modComPortSearch::PortAvailable[1] = true;
        modComPortSearch::PortAvailable[3] = true;
        store({{"AvailablePorts", "1,3,"}});
        frmOptions& f = frmOptions::Load();
        f.show();
        // ASSERT, because a case shows nothing if the opening already enabled Apply.
        ASSERT_FALSE(f.cmdApply->isEnabled());
        c.act(f);
        if (c.check) c.check(f);
        EXPECT_EQ(f.cmdApply->isEnabled(), c.applyEnabled);
    }
}

// Pasted text keeps what the box can hold, and a message names the box and what was
// left out; a key the box cannot hold is refused without a word.
TEST_F(OptionsWindow, PastedTextKeepsWhatTheBoxCanHoldAndSaysWhatWasLeftOut) {
    // before lands ahead of the paste: the port case types "4", then pastes "5 87", which gives
    // "4587".
    struct Case {
        const char* box;
        const char* before;  // typed first, the caret at its end
        const char* pasted;
        const char* shown;
        QString* option;  // nullptr: the log size, checked as its number
        const char* message;
    };
    // Each message ends in five blanks, as the box texts throughout these tests do; the last case
    // refuses the paste whole because no character of it can be kept.
    const Case cases[] = {
        {"txtDesktopDir", "", "My Data\\2008", "MyData2008", &opt::DesktopDir,
         "The pasted text was taken into the desktop folder box without a blank and \"\\\", which it "
         "cannot hold.     "},
        {"txtSMTPServerName", "", "smtp.example.org ", "smtp.example.org", &opt::SMTPServerName,
         "The pasted text was taken into the E-mail server name box without a blank, which it cannot "
         "hold.     "},
        {"txtSMTPPort", "4", "5 87", "4587", &opt::SMTPPort,
         "The pasted text was taken into the E-mail TCP port box without a blank, which it cannot "
         "hold.     "},
        {"txtSMTPSender", "", "Logger <hub@example.org>", "Loggerhub@example.org", &opt::SMTPSender,
         "The pasted text was taken into the Sender box without a blank, \"<\" and \">\", which it cannot "
         "hold.     "},
        {"txtSMTPUserName", "", "field tech", "fieldtech", &opt::SMTPUserName,
         "The pasted text was taken into the Account name box without a blank, which it cannot hold.     "},
        {"txtSMTPUserName", "", "field\x07tech\x1b", "fieldtech", &opt::SMTPUserName,
         "The pasted text was taken into the Account name box without the character U+0007 and the "
         "character U+001B, which it cannot hold.     "},
        // The port after ":" stays: the unload and the login test take it.
        {"txtFTPServername", "", "ftp files.example.org:2121/", "ftpfiles.example.org:2121",
         &opt::FTPServername,
         "The pasted text was taken into the FTP server name box without a blank and \"/\", which it cannot "
         "hold.     "},
        {"txtSize", "", "2 048 kB", "2048", nullptr,
         "The pasted text was taken into the log size box without a blank, \"k\" and \"B\", which it "
         "cannot hold.     "},
        {"txtDesktopDir", "Data", "\\ /", "Data", &opt::DesktopDir,
         "The pasted text was not taken: the desktop folder box cannot hold \"\\\", a blank and \"/\".     "},
    };
    // openWithBox reloads the program for each case, so only this paste's box is recorded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        QLineEdit* box = openWithBox(c.box);
        ASSERT_NE(box, nullptr);
        Type(box, QLatin1String(c.before));
        // The paste reads the system clipboard, so each case sets it first.
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        // Ctrl+V goes as a key event through the box's own paste handling.
        Key(box, Qt::Key_V, QString(), Qt::ControlModifier);
        EXPECT_EQ(box->text(), QLatin1String(c.shown));
        // After a paste the caret stands at the end of the kept text.
        EXPECT_EQ(box->cursorPosition(), box->text().size());
        // The option follows the kept text; the size case checks the number instead, 2048 from "2
        // 048 kB".
        if (c.option)
            EXPECT_EQ(*c.option, QLatin1String(c.shown));
        else
            EXPECT_EQ(opt::LogFileSize, 2048);
        // A paste that loses characters raises exactly one box, with the exclamation icon.
        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(responder.boxes()[0].iconName(), QStringLiteral("exclamation"));

        // A key of a character the box cannot hold does nothing and says nothing.
        responder.clear();
        // Every box listed refuses a blank, and a refused key raises no message.
        Key(box, Qt::Key_unknown, QStringLiteral(" "));
        EXPECT_EQ(box->text(), QLatin1String(c.shown));
        EXPECT_TRUE(responder.boxes().empty());
    }
}

// A paste longer than the value a box may hold is refused whole with a word, never cut to fit
// (the text box itself cuts a megabyte to 32767 characters without one). A refused paste
// leaves the box's undo as it was: Ctrl+Z then takes back what was typed before it.
TEST_F(OptionsWindow, APasteLongerThanTheBoxsValueIsRefusedWithAWordAndUndoStillWorks) {
    struct Case {
        const char* box;
        const char* name;
        QString pasted;
        // most is the count the refusal names; the FTP server name holds at most 261, so the 262
        // b's are one too many.
        int most;
    };
    // Each paste is one character past its limit or far past it; the boxes with no limit of their
    // own name 32767.
    const Case cases[] = {
        {"txtSMTPServerName", "E-mail server name", QString(1 << 20, QLatin1Char('a')), 253},
        {"txtFTPServername", "FTP server name", QString(262, QLatin1Char('b')), 261},
        {"txtSMTPSender", "Sender", QString(250, QLatin1Char('c')) + QStringLiteral("@x.org"), 254},
        {"txtSMTPPort", "E-mail TCP port", QStringLiteral("587025"), 5},
        {"txtDesktopDir", "desktop folder", QString(256, QLatin1Char('d')), 255},
        {"txtSize", "log size", QStringLiteral("1234567890123456"), 15},
        // A box of any text holds what a text box holds, never a megabyte cut to it.
        {"txtSMTPPassword", "e-mail password", QString(32768, QLatin1Char('e')), 32767},
        {"txtSMTPSiteID", "Site ID", QString(1 << 20, QLatin1Char('f')), 32767},
        {"txtSMTPTimeout", "e-mail time-out", QString(32768, QLatin1Char('9')), 32767},
        {"txtFTPUserName", "FTP user name", QString(32768, QLatin1Char('g')), 32767},
        {"txtFTPPassword", "FTP password", QString(32768, QLatin1Char('h')), 32767},
        {"txtFTPSiteID", "Site ID", QString(32768, QLatin1Char('i')), 32767},
        {"txtFTPTimeout", "FTP time-out", QString(32768, QLatin1Char('9')), 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        QLineEdit* box = openWithBox(c.box);
        ASSERT_NE(box, nullptr);
        // Cleared first, so Ctrl+Z afterwards returns to an empty box and not to a text the
        // opening put there.
        box->clear();
        // Typing "12" makes the undo step that the refused paste must leave in place.
        Type(box, QStringLiteral("12"));
        QApplication::clipboard()->setText(c.pasted);
        Key(box, Qt::Key_V, QString(), Qt::ControlModifier);
        // EXPECT_TRUE rather than EXPECT_EQ, so a failure prints only the length and not a
        // megabyte of text.
        EXPECT_TRUE(box->text() == QStringLiteral("12")) << box->text().size() << " characters";
        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(
            responder.boxes()[0].text,
            QStringLiteral("The pasted text was not taken: the %1 box holds at most %2 characters.     ")
                .arg(QLatin1String(c.name))
                .arg(c.most));
        // Ctrl+Z takes back the typing and leaves the box empty, which shows the refused paste
        // added no undo step.
        Key(box, Qt::Key_Z, QString(), Qt::ControlModifier);
        EXPECT_EQ(box->text(), QString()) << "the typing before the paste is taken back";
        responder.clear();

        // The box's menu pastes as the paste key does.
        QContextMenuEvent asked(QContextMenuEvent::Mouse, box->rect().center(),
                                box->mapToGlobal(box->rect().center()));
        QApplication::sendEvent(box, &asked);
        QMenu* menu = nullptr;
        // The menu is found as the visible top-level QMenu, because the box does not hand it out.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QMenu*>(window); shown && shown->isVisible()) menu = shown;
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text().startsWith(QStringLiteral("&Paste"))) action->trigger();
        menu->close();
        // The box is still empty from the undo, so an empty box means the menu's paste was
        // refused.
        EXPECT_TRUE(box->text().isEmpty()) << box->text().size() << " characters";
        EXPECT_EQ(responder.boxes().size(), 1u) << "the menu's paste is refused too";
        responder.clear();
    }
}

// The boxes of any text hold one line: a paste loses its line breaks with a word (the text box
// itself drops them without one). Apply stores what the box shows.
TEST_F(OptionsWindow, ABoxOfAnyTextSaysThatAPasteLostItsLineBreaks) {
    struct Case {
        const char* box;
        const char* name;
        const char* key;  // its line in options.ini
    };
    // The password boxes have no key, because their value is written protected and never appears
    // in the file as typed.
    const Case cases[] = {
        {"txtSMTPPassword", "e-mail password", nullptr},
        {"txtSMTPSiteID", "Site ID", "SiteID"},
        {"txtSMTPTimeout", "e-mail time-out", "SMTPTimeout"},
        {"txtFTPUserName", "FTP user name", "FTPUserName"},
        {"txtFTPPassword", "FTP password", nullptr},
        {"txtFTPSiteID", "Site ID", "SiteID"},
        {"txtFTPTimeout", "FTP time-out", "FTPTimeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        QLineEdit* box = openWithBox(c.box);
        ASSERT_NE(box, nullptr);
        box->clear();
        Type(box, QStringLiteral("12"));
        // Both CRLF and LF are removed: "12" followed by "ab\r\ncd\n" gives "12abcd".
        QApplication::clipboard()->setText(QStringLiteral("ab\r\ncd\n"));
        Key(box, Qt::Key_V, QString(), Qt::ControlModifier);
        EXPECT_EQ(box->text(), QStringLiteral("12abcd"));
        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].text,
                  QStringLiteral("The pasted text was taken into the %1 box without a "
                                 "line break, which it cannot hold.     ")
                      .arg(QLatin1String(c.name)));
        responder.clear();
        // The password boxes skip the Apply check.
        if (!c.key) continue;
        // instance() is the window openWithBox loaded.
        frmOptions::instance().cmdApply->click();
        // The value is matched together with its CRLF, so the line must end right after "12abcd".
        EXPECT_TRUE(home.readFile(QStringLiteral("options.ini")).contains(QByteArray(c.key) + "=12abcd\r\n"));
    }
}

TEST_F(OptionsWindow, ApplyWritesBothFilesAndStaysAvailableWhenTheyCannotBeWritten) {
    // The window is loaded but never shown; Apply writes all the same.
    store({{"SMTPSender", "old@example.org"}});
    frmOptions& f = frmOptions::Load();
    Type(f.txtSMTPSender, "new@example.org");
    f.cmdApply->click();
    EXPECT_EQ(written("SMTPSender"), "new@example.org");
    EXPECT_TRUE(QFile::exists(home.file("found.ini")));
    // Apply disables itself once both files are written, and requests no end.
    EXPECT_FALSE(f.cmdApply->isEnabled());
    EXPECT_TRUE(ends.empty()) << "Apply leaves the window open";

    // options.ini cannot be replaced: a box names it, and Apply stays to be tried again.
    Type(f.txtSMTPSender, "newer@example.org");
    // A directory at the file's name makes replacing options.ini fail.
    ASSERT_TRUE(QFile::remove(home.file("options.ini")));
    ASSERT_TRUE(QDir(home.appPath()).mkdir("options.ini"));
    f.cmdApply->click();
    ASSERT_EQ(responder.boxes().size(), 1u);
    // The one box names the file by its full path.
    EXPECT_TRUE(responder.boxes()[0].text.contains(home.file("options.ini")));
    // Apply stays enabled, so the user can try again.
    EXPECT_TRUE(f.cmdApply->isEnabled());
}

// A port outside 1 to 65535 is refused wherever the window would store it (OK, Apply, the
// close box), as the logger window refuses its port: a box says why, the window stays open
// on the port, and no file gets it, not even from another window's writing meanwhile.
TEST_F(OptionsWindow, APortOutside1To65535IsRefusedAndNeverStored) {
    const QString refusal = QStringLiteral(
        "The E-mail TCP port \"%1\" is no port number. Please enter a whole number from 1 to 65535.     ");
    // Every way the window would store the port, each with three values outside the range, on
    // either side of it.
    for (const Close how : {Close::Ok, Close::ApplyThenCancel, Close::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(how));
        for (const char* port : {"99999", "65536", "0"}) {
            SCOPED_TRACE(port);
            resetProgram();
            store({{"SMTPPort", "25"}});
            frmOptions& f = frmOptions::Load();
            f.show();
            // The Options page is made current first, so the check below shows that the refusal
            // turns to the e-mail page.
            f.tsOptions->setCurrentWidget(f.fraOptions);
            Type(f.txtSMTPPort, QLatin1String(port));
            // Another window writes the options meanwhile: the port it cannot use is not among
            // them (the last one typed on the way that it can use may be).
            ASSERT_TRUE(opt::WriteOptions());
            // Whatever that writing left is the value no refused close may change.
            const QString before = written("SMTPPort");
            EXPECT_NE(before, QLatin1String(port));

            // For ApplyThenCancel only Apply is clicked; the refusal keeps the window open, and
            // the case then goes on with OK below.
            if (how == Close::ApplyThenCancel)
                f.cmdApply->click();
            else
                close(f, how);

            ASSERT_EQ(responder.boxes().size(), 1u);
            EXPECT_EQ(responder.boxes()[0].text, refusal.arg(QLatin1String(port)));
            EXPECT_TRUE(ends.empty()) << "the window stays open";
            EXPECT_TRUE(f.isVisible());
            // The window turns to the e-mail page, where the port box is.
            EXPECT_EQ(f.tsOptions->currentWidget(), f.fraSMTP);
            EXPECT_EQ(written("SMTPPort"), before) << "nothing was written";

            // A port it can use is taken.
            responder.clear();
            // 65535, the top of the range, is taken by OK with no box and ends the program.
            Type(f.txtSMTPPort, QStringLiteral("65535"));
            f.cmdOk->click();
            EXPECT_TRUE(responder.boxes().empty());
            EXPECT_EQ(ends, std::vector<int>{0});
            EXPECT_EQ(written("SMTPPort"), "65535");
        }
    }
}

TEST_F(OptionsWindow, TheWindowOpensWhereItWasClosedAndKeepsAnUnmovedPositionExactly) {
    struct Case {
        const char* top;
        const char* left;
        QPoint at;
        const char* writtenTop;
        const char* writtenLeft;
    };
    // Rows: stored top and left, the position the window opens at, and what closing unmoved writes
    // back.
    const Case cases[] = {
        {"0", "0", {66, 66}, "1000", "1000"},
        {"0", "500", {33, 0}, "0", "500"},
        {"1500", "3000", {200, 100}, "1500", "3000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top + std::string(",") + c.left);
        resetProgram();
        store({{"OptionsTop", c.top}, {"OptionsLeft", c.left}});
        frmOptions& f = frmOptions::Load();
        // Stored values are 15 times the pixels: 3000 left and 1500 top open at x 200, y 100. Both
        // zero open at 66,66 (1000 / 15, cut) and write 1000 back; top zero with left 500 opens at
        // 33,0 and keeps 0 and 500.
        EXPECT_EQ(f.pos(), c.at);
        // The window is at least as wide and as tall as these sums divided by 15.
        EXPECT_GE(f.width(), 5750 / 15);
        EXPECT_GE(f.height(), (6030 + 340 + 450) / 15);
        EXPECT_EQ(f.windowTitle(), " veloMiner KoHaul Options");
        // An unmoved window writes the stored numbers back exactly, not its pixels times 15, which
        // for x 33 would be 495.
        f.close();
        EXPECT_EQ(written("OptionsTop"), c.writtenTop);
        EXPECT_EQ(written("OptionsLeft"), c.writtenLeft);
    }
    // A window moved by the user is stored where it is now.
    resetProgram();
    store({});
    frmOptions& f = frmOptions::Load();
    // move(120, 80) writes 80 × 15 = 1200 as top and 120 × 15 = 1800 as left.
    f.move(120, 80);
    f.close();
    EXPECT_EQ(written("OptionsTop"), "1200");
    EXPECT_EQ(written("OptionsLeft"), "1800");
}

TEST_F(OptionsWindow, ThePortChoiceIsStoredByItsPlaceInTheList) {
    struct Case {
        const char* lastSearch;
        int pick;  // -2: as the opening left it
        const char* shown;
        const char* written;
    };
    // The list holds All Ports, Com 1 and Com 3, so LastSearch 2 shows Com 3; 9 lies past the list
    // and falls back to place 0.
    const Case cases[] = {
        {"2", -2, " Com 3", "2"},
        {"0", -2, " All Ports", "0"},
        {"9", -2, " All Ports", "0"},  // an entry the list lacks
        {"0", 1, " Com 1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastSearch);
        resetProgram();
        modComPortSearch::PortAvailable[1] = true;
        modComPortSearch::PortAvailable[3] = true;
        store({{"AvailablePorts", "1,3,"}, {"LastSearch", c.lastSearch}});
        frmOptions& f = frmOptions::Load();
        if (c.pick != -2) f.cbxUnload_Ports->setCurrentIndex(c.pick);
        // With no current entry the list shows its placeholder text, so that is what is compared.
        const QString shown = f.cbxUnload_Ports->currentIndex() < 0 ? f.cbxUnload_Ports->placeholderText()
                                                                    : f.cbxUnload_Ports->currentText();
        EXPECT_EQ(shown, c.shown);
        // OK writes the place in the list, not the port number: Com 1 writes 1.
        f.cmdOk->click();
        EXPECT_EQ(written("LastSearch"), c.written);
    }
}

TEST_F(OptionsWindow, WithNoLoggerConfiguredTheOpeningOffersASearch) {
    struct Case {
        const char* name;
        int answer;
        QString commandLine;
        bool searched;
        bool ended;
    };
    // Only a search shows the window; No with a command line ends the program, and Yes with a
    // command line ends it after the search finds nothing.
    const Case cases[] = {
        {"Yes searches", dlg::vbYes, QString(), true, false},
        {"Yes searches, also for a command line", dlg::vbYes, QStringLiteral("::4"), true, false},
        {"No opens the window", dlg::vbNo, QString(), false, false},
        {"No with a command line ends the program", dlg::vbNo, QStringLiteral("::4"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgram();
        // The search finds no port: only fake lines exist, and none is there.
        platform::FakeSerialHub::instance().removeAll();
        platform::FakeSerialHub::instance().install();
        // Zero loggers removes found.ini, so the opening sees no logger configured.
        store({{"LockControls", "True"}}, 0);
        modPanelState::CommandLine = c.commandLine;
        // The answer is queued before Load, which asks the question as the window opens.
        responder.queueButton(c.answer);
        // instance() gives the window without opening it, so the press counter is connected before
        // Load runs.
        frmOptions& f = frmOptions::instance();
        int presses = 0;
        bool visibleWhenPressed = false;
        // Counts presses of the find button and records whether the window was visible then; a
        // search shows the window before it presses.
        QObject::connect(f.cmdUnload_FindVelominers, &QPushButton::clicked, &f, [&] {
            ++presses;
            visibleWhenPressed = f.isVisible();
        });
        frmOptions::Load();

        // A search that finds nothing says so; with a command line the program then ends.
        ASSERT_EQ(responder.boxes().size(), c.searched ? 2u : 1u);
        if (c.searched) {
            EXPECT_EQ(responder.boxes()[1].text,
                      QStringLiteral("No veloMiners were found connected to this Computer.     "));
        }
        // With a command line, a search that finds nothing ends the program.
        const bool searchEnded = c.searched && !c.commandLine.isEmpty();
        const dlg::Box& box = responder.boxes()[0];
        EXPECT_EQ(box.text,
                  "There are no veloMiners configured for KoHaul. Do you want to automatically search for "
                  "veloMiners connected to this computer now ?     ");
        EXPECT_EQ(box.title, " veloMiner KoHaul");
        EXPECT_EQ(box.iconName(), "question");
        EXPECT_EQ(box.buttons(), dlg::vbYesNo);

        EXPECT_EQ(presses, c.searched ? 1 : 0);
        EXPECT_EQ(visibleWhenPressed, c.searched);
        // No logger is configured, so none has the command line's key.
        EXPECT_EQ(ends, c.ended || searchEnded ? std::vector<int>{modPanelState::kExitNoSuchLogger}
                                               : std::vector<int>{});
        // OptionsShown is set unless the program ended during the opening.
        EXPECT_EQ(modPanelState::OptionsShown, !c.ended) << "the opening's end runs unless the program ended";
        // Apply is never left enabled by an opening that did not end the program.
        EXPECT_FALSE(f.cmdApply->isEnabled() && !c.ended);
        EXPECT_EQ(f.isVisible(), c.searched) << "only the search shows the window";
    }
    // The fake hub is emptied and uninstalled, so the rest of this test and later tests do not run
    // on it.
    platform::FakeSerialHub::instance().removeAll();
    platform::FakeSerialHub::instance().uninstall();
    // A configured logger: no question.
    resetProgram();
    // One logger in the list: Load asks nothing.
    store({}, 1);
    frmOptions::Load();
    EXPECT_TRUE(responder.boxes().empty());
}

TEST_F(OptionsWindow, TheTabsShowTheirPagesAndTheAboutPageNamesThisProgram) {
    store({});
    frmOptions& f = frmOptions::Load();
    // HelpContextID is 1100 on the first page and rises with the tab's place, 1100 to 1104.
    EXPECT_EQ(f.tsOptions->property("HelpContextID").toInt(), 1100);
    EXPECT_EQ(f.tsOptions->currentWidget(), f.fraVeloMiners);
    const QStringList captions{"&veloMiners", "&Email", "&FTP", "&Options", "&About"};
    const QList<QFrame*> frames{f.fraVeloMiners, f.fraSMTP, f.fraFTP, f.fraOptions, f.fraAbout};
    f.show();
    for (int tab = 0; tab < 5; ++tab) {
        f.tsOptions->setCurrentIndex(tab);
        EXPECT_EQ(f.tsOptions->tabText(tab), captions[tab]);
        EXPECT_EQ(f.tsOptions->property("HelpContextID").toInt(), 1100 + tab);
        // Only the current page's frame is visible; the other four are hidden.
        for (int other = 0; other < 5; ++other)
            EXPECT_EQ(frames[other]->isVisible(), other == tab) << tab << "/" << other;
    }
    // The About labels carry the version and description as fixed texts.
    EXPECT_EQ(f.lblAbout_Version->text(), "veloMiner KoHaul Version 2.37 (released 05/05/08)");
    EXPECT_TRUE(f.lblAbout_Description->text().startsWith(
        "This software works with the veloMiner range of data loggers designed and manufactured by Example "
        "Instruments."));
    EXPECT_TRUE(f.lblAbout_Credits->text().contains("https://example.org/velominer"));
    EXPECT_TRUE(f.lblAbout_Credits->text().contains("support@example.org"));
}

TEST_F(OptionsWindow, TheTabKeyVisitsEachPageInTheOrderOfItsDesign) {
    frmOptions& f = frmOptions::instance();
    const QStringList expected{"cbxUnload_VeloMiners",
                               "cmdUnload_View",
                               "cmdUnload_Delete",
                               "cmdUnload_Unload",
                               "cmdTerminal",
                               "smdShowLog",
                               "cmdUnload_Add",
                               "chkUnload_FindPorts",
                               "cmdUnload_FindVelominers",
                               "cbxUnload_Ports",
                               "txtSMTPServerName",
                               "txtSMTPPort",
                               "txtSMTPSender",
                               "chkSMTPServerRequiresAuthentication",
                               "optSMTPPLAIN",
                               "optSMTPLOGIN",
                               "optSMTPCRMMD5",
                               "txtSMTPUserName",
                               "txtSMTPPassword",
                               "txtSMTPSiteID",
                               "txtSMTPTimeout",
                               "cmdSMTPTestLogin",
                               "txtFTPServername",
                               "txtFTPUserName",
                               "txtFTPPassword",
                               "txtFTPSiteID",
                               "txtFTPTimeout",
                               "cmdFTPTestLogin",
                               "chkShowKoHaulOnStartup",
                               "chkRunKoHaulOnStartup",
                               "chkExitAfterUnload",
                               "chkShowMessages",
                               "chkShowDir",
                               "chkSaveToDesktop",
                               "txtDesktopDir",
                               "chkSaveToOneFile",
                               "chkUnloadAll",
                               "chkLockControls",
                               "chkSaveLogFile",
                               "txtSize",
                               "cmdOk",
                               "cmdCancel",
                               "cmdApply"};
    // Object names in the order the focus chain reaches them.
    QStringList visited;
    // The tab strip comes first; then the controls of the pages.
    const QWidget* strip = f.tsOptions->tabBar();
    // Walks the focus chain from the window until it comes round to the window again.
    for (QWidget* w = f.nextInFocusChain(); w != &f; w = w->nextInFocusChain()) {
        // The tab widget, its tab bar and the bar's children are left out, so only the pages'
        // controls and the buttons are compared.
        const bool ofTheStrip = w == f.tsOptions || w == strip || strip->isAncestorOf(w);
        // Only widgets that take focus by the Tab key count.
        if ((w->focusPolicy() & Qt::TabFocus) && !ofTheStrip) visited << w->objectName();
    }
    EXPECT_EQ(visited.join(' '), expected.join(' '));
}

// Each control of a page lies inside the page (or inside the text that scrolls on it), is
// at least as large as its contents need, and no two overlap.
TEST_F(OptionsWindow, EveryPageFitsItsControlsWithoutOverlap) {
    // Authentication on, so the credential controls of the e-mail page are visible and measured.
    store({{"SMTPServerRequiresAuthentication", "True"}});
    frmOptions& f = frmOptions::Load();
    f.show();
    for (int tab = 0; tab < f.tsOptions->count(); ++tab) {
        f.tsOptions->setCurrentIndex(tab);
        QWidget* page = f.tsOptions->widget(tab);
        // Events are processed so the new page's layout has sizes before it is measured.
        QCoreApplication::processEvents();
        QList<QWidget*> controls;
        // Counts visible named widgets that are not group boxes (which hold other controls) and
        // whose names do not start with "qt_", the prefix of Qt's internal widgets.
        for (QWidget* w : page->findChildren<QWidget*>())
            // The window's controls; Qt's own parts (a scroll bar) are not among them.
            if (w->isVisible() && !w->objectName().isEmpty() && !w->objectName().startsWith("qt_") &&
                !qobject_cast<QGroupBox*>(w))
                controls << w;
        ASSERT_FALSE(controls.isEmpty());
        for (QWidget* w : controls) {
            SCOPED_TRACE(w->objectName().toStdString());
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            const QScrollArea* scroller = nullptr;
            // Finds the nearest scroll area between the control and the page; its inner widget,
            // not the page, must then hold the control.
            for (QWidget* p = w->parentWidget(); p != page && !scroller; p = p->parentWidget())
                scroller = qobject_cast<QScrollArea*>(p);
            const QWidget* around = scroller ? scroller->widget() : page;
            EXPECT_TRUE(QRect(around->mapTo(page, QPoint(0, 0)), around->size()).contains(r))
                << "outside its page";
            EXPECT_GE(w->width(), w->minimumSizeHint().width());
            EXPECT_GE(w->height(), w->minimumSizeHint().height());
            // A wrapping label must be as tall as its text needs at its width.
            if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "lines cut off";
            }
            for (QWidget* other : controls)
                if (other != w && !w->isAncestorOf(other) && !other->isAncestorOf(w)) {
                    EXPECT_FALSE(r.intersects(QRect(other->mapTo(page, QPoint(0, 0)), other->size())))
                        << "overlaps " << other->objectName().toStdString();
                }
        }
    }
}

TEST_F(OptionsWindow, CaptionsComeFromTheLanguageTable) {
    // Entry 98 gives OK both its caption and a point size of 14, and Font1 names the family;
    // entries the window has no use for, and missing ones, show what the window does with them.
    home.writeFile("Test.txt",
                   "Font1=DejaVu Serif\r\n"
                   "98:1:14:Fertig\r\n"
                   "100:1:9:Anwenden\r\n"
                   "170:1:9:&Logger\r\n"
                   "171:1:9:&Post\r\n"
                   "174:1:9:&Info\r\n"
                   "186:1:9:Servername\r\n"
                   "503:1:9:Logger\r\n"
                   "550:1:9:Keine Logger. Suchen?\r\n"
                   "1000:1:9:(c)\r\n"
                   "213:1:9:vom\r\n");
    store({{"UseLangFile", "True"}, {"Language", "Test"}});
    // The table is loaded and marked in use by hand before the window loads its captions.
    modLanguage::LoadLanguageFile();
    modLanguage::LanguageInUse = true;
    frmOptions& f = frmOptions::Load();

    EXPECT_EQ(f.cmdOk->text(), "Fertig");
    EXPECT_EQ(f.cmdOk->font().family(), "DejaVu Serif");
    EXPECT_EQ(f.cmdOk->font().pointSize(), 14);
    // Cancel has no entry in the table, so its caption is empty rather than the designed English.
    EXPECT_EQ(f.cmdCancel->text(), "") << "an entry the file lacks gives an empty caption";
    EXPECT_EQ(f.cmdApply->text(), "Anwenden");
    EXPECT_EQ(f.lblSMTPServerName->text(), "Servername");
    EXPECT_EQ(f.fraCurrent->title(), "");
    // Entry 1000 stands right before the name.
    EXPECT_EQ(f.lblAbout_Version->text(), "(c)veloMiner KoHaul 2.37 (vom 05/05/08)");
    // Pages 3 and 4 have no entries in the table, so their captions are empty.
    const QStringList tabs{"&Logger", "&Post", "", "", "&Info"};
    for (int tab = 0; tab < 5; ++tab)
        EXPECT_EQ(f.tsOptions->tabText(tab), tabs[tab]);
    // Not in the table: the designed English.
    EXPECT_EQ(f.chkSaveLogFile->text(), "Save a log file");
    EXPECT_EQ(f.smdShowLog->text(), "Log");
    EXPECT_EQ(f.lblkB->text(), "kB");
    EXPECT_EQ(f.lblSMTPTimeout->text(), "Timeout (secs)");

    // The About page keeps the table's texts; a second run gives the same captions.
    const QString credits = f.lblAbout_Credits->text();
    f.tsOptions->setCurrentWidget(f.fraAbout);
    EXPECT_EQ(f.lblAbout_Credits->text(), credits);
    EXPECT_TRUE(credits.contains("https://example.org/velominer"));
    // A second run gives the same version text, so entry 1000 is not put in front twice.
    f.ApplyLanguage();
    EXPECT_EQ(f.lblAbout_Version->text(), "(c)veloMiner KoHaul 2.37 (vom 05/05/08)");
    EXPECT_EQ(f.cmdOk->text(), "Fertig");

    // The search question in the table's words.
    resetProgram();
    store({{"UseLangFile", "True"}, {"Language", "Test"}}, 0);
    modLanguage::LoadLanguageFile();
    modLanguage::LanguageInUse = true;
    // No is queued so the opening ends after the question without a search.
    responder.queueButton(dlg::vbNo);
    frmOptions::Load();
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "Keine Logger. Suchen?     ");
    EXPECT_EQ(responder.boxes()[0].title, " Logger");
}

TEST_F(OptionsWindow, TheLogButtonShowsKohaulsLogOrSaysThereIsNone) {
    store({});
    frmOptions& f = frmOptions::Load();
    // While it lives, the recorded launcher catches every request to open a file.
    platform::RecordedLauncher launcher;

    // With no log written yet, the button opens nothing and raises an information box naming the
    // log's path.
    f.smdShowLog->click();
    EXPECT_TRUE(launcher.launches().empty());
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text,
              "There is no log yet: KoHaul has not written " + home.file("kohaul.log") + ".     ");
    EXPECT_EQ(responder.boxes()[0].iconName(), "information");

    responder.clear();
    home.writeFile("kohaul.log", "05/05/2008 10:00:00: Unload complete\r\n");
    f.smdShowLog->click();
    EXPECT_TRUE(responder.boxes().empty());
    ASSERT_EQ(launcher.launches().size(), 1u);
    EXPECT_EQ(launcher.launches()[0].openedPath, home.file("kohaul.log"));
    // An empty program means the path goes to the desktop's own viewer.
    EXPECT_TRUE(launcher.launches()[0].program.isEmpty()) << "the desktop's viewer, no program of ours";
}

// The install folder may be shared: only the user's own plain file at kohaul.log is handed to
// the desktop (a link of the user's own leads to its file); another user's link there (to a
// launcher of theirs, which the desktop would run), a file of theirs or a pipe is named in a
// box with why, and nothing is opened.
TEST_F(OptionsWindow, TheLogButtonOpensOnlyTheUsersOwnLog) {
    store({});
    frmOptions& f = frmOptions::Load();
    const QString log = home.file("kohaul.log");
    // theirs and usersLog stand beside the install folder, in the temporary root.
    const QString theirs = home.root() + "/theirs.desktop";
    // "../" writes the file one level above the install folder.
    home.writeFile("../theirs.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/false\n");
    const QString usersLog = home.root() + "/my-kohaul.log";
    home.writeFile("../my-kohaul.log", "05/05/2008 10:00:00: Unload complete\r\n");
    struct Case {
        const char* what;
        std::function<void()> plant;
        QString why;  // empty: opened, as the file the link leads to
    };
    const QString others = QStringLiteral(
        "Another user put what stands at its name, or on the way to it: have it "
        "removed.");
    // The cases any user can plant: a link of the user's own, a pipe, and the user's own file in a
    // group-writable folder.
    std::vector<Case> cases = {
        {"the user's own link", [&] { ASSERT_TRUE(QFile::link(usersLog, log)); }, QString()},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0666), 0); },
         "(it is not a regular file): only a plain file of your own is opened."},
        // The desktop opens the path later: there another user could put theirs meanwhile.
        {"the user's own log in a folder its group may write to",
         [&] {
             home.writeFile("kohaul.log", "05/05/2008 10:00:00: Unload complete\r\n");
             ASSERT_EQ(::chmod(QFile::encodeName(home.appPath()).constData(), 0775), 0);
         },
         "(others may change the folder " + QDir(home.appPath()).canonicalPath() + " (chmod go-w " +
             QDir(home.appPath()).canonicalPath() +
             " makes it yours alone), so another user could put a file of theirs at its name before it is "
             "opened): only a plain file of your own is opened."},
    };
    // Only root can give a file or a link to another user.
    if (::geteuid() == 0) {
        // Only under root are the links and files of another user added.
        cases.push_back(
            {"another user's link to a launcher of theirs",
             [&] {
                 ASSERT_TRUE(QFile::link(theirs, log));
                 ASSERT_TRUE(testenv::GiveToOtherUser(log));
             },
             "(" + platform::kNotOwnRefused + "): only a plain file of your own is opened. " + others});
        cases.push_back({"another user's file",
                         [&] {
                             home.writeFile("kohaul.log", "not the user's log\r\n");
                             ASSERT_TRUE(testenv::GiveToOtherUser(log, 0666));
                         },
                         "(it belongs to " + platform::UserName(testenv::OtherUser()) +
                             ", not to you): only a plain file of your own is opened."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes whatever the previous case left at the log's name before planting.
        QFile::remove(log);
        // Stops this case if planting failed, rather than clicking on a missing or wrong log.
        ASSERT_NO_FATAL_FAILURE(c.plant());
        responder.clear();
        platform::RecordedLauncher launcher;

        f.smdShowLog->click();
        // The folder goes back to 0755 after each click, undoing the group-writable case before
        // the next one plants.
        ASSERT_EQ(::chmod(QFile::encodeName(home.appPath()).constData(), 0755), 0);

        if (c.why.isEmpty()) {
            EXPECT_TRUE(responder.boxes().empty());
            ASSERT_EQ(launcher.launches().size(), 1u);
            // A link of the user's own is opened as the file it leads to, not as the link's path.
            EXPECT_EQ(launcher.launches()[0].openedPath, usersLog);
        } else {
            EXPECT_TRUE(launcher.launches().empty());
            ASSERT_EQ(responder.boxes().size(), 1u);
            // Every refusal names the log's path, then why, then the five blanks.
            EXPECT_EQ(responder.boxes()[0].text, "The log " + log + " was not shown " + c.why + "     ");
            EXPECT_EQ(responder.boxes()[0].iconName(), "exclamation");
        }
    }
    QFile::remove(log);
}

// Opening and closing the options window writes options.ini and found.ini back: every
// logger and option read goes back as it was, and a file it could not read is not replaced.
TEST_F(OptionsWindow, OpeningAndClosingLosesNoLoggerAndNoOption) {
    // The names have no blank ("Logger1"), unlike those store() writes.
    const auto record = [](int n) {
        QStringList fields = settingstest::JobLoggerFields(QString());
        fields[74] = QStringLiteral("Logger%1").arg(n);
        fields[76] = QStringLiteral("::%1").arg(n);
        return settingstest::Record(fields);
    };
    // Takes the part after "veloMinerSettings=" on each non-empty line, so records are compared
    // regardless of the number in front of them.
    const auto records = [](const QByteArray& file) {
        QStringList found;
        for (const QString& line : QString::fromUtf8(file).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            found << line.section(QStringLiteral("veloMinerSettings="), 1);
        return found;
    };
    struct Case {
        const char* name;
        int loggers;               // lines of found.ini, numbered 1, 2, 3 ...
        QString longNumberedLine;  // a line put third with a number too long for its place
        Lines options;             // options.ini lines in place of the defaults
        Lines written;             // what options.ini holds after the closing
        QStringList boxes;         // the boxes' texts as they start
    };
    // A line numbered 99999, put third in place of the record numbered 3.
    const QString third = QStringLiteral("99999veloMinerSettings=") + record(99);
    const Case cases[] = {
        {"a line whose number is long keeps its logger", 4, third, {}, {}, {}},
        {"past fifty loggers, the others are kept unseen",
         55,
         QString(),
         {},
         {},
         {QStringLiteral("The veloMiner list ") + home.file("found.ini") +
          QStringLiteral(
              " holds 55 veloMiners; only the first 50 can be shown here. The other 5 veloMiners are "
              "kept")}},
        // kohaul reads the first fifty too: the box says the others are not unloaded either.
        {"one past fifty",
         51,
         QString(),
         {},
         {},
         {QStringLiteral("The veloMiner list ") + home.file("found.ini") +
          QStringLiteral(
              " holds 51 veloMiners; only the first 50 can be shown here. The other veloMiner is kept "
              "in the file as it is, but it is neither shown here nor unloaded by KoHaul.     ")}},
        {"two past fifty",
         52,
         QString(),
         {},
         {},
         {QStringLiteral("The veloMiner list ") + home.file("found.ini") +
          QStringLiteral(
              " holds 52 veloMiners; only the first 50 can be shown here. The other 2 veloMiners are "
              "kept in the file as they are, but they are neither shown here nor unloaded by "
              "KoHaul.     ")}},
        {"a value that holds another option's name",
         2,
         QString(),
         {{"SMTPServerName", "smtp.silicons.com"}, {"SiteID", "Icons and FindPorts"}, {"Icons", "7"}},
         {{"SMTPServerName", "smtp.silicons.com"}, {"SiteID", "Icons and FindPorts"}, {"Icons", "7"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgram();
        // Options are written with no found.ini; the list is written and read separately below.
        store(c.options, 0);
        QByteArray found;
        QStringList expected;
        for (int n = 1; n <= c.loggers; ++n) {
            // The third line is replaced by the long-numbered one when the case has it.
            const QString line = n == 3 && !c.longNumberedLine.isEmpty()
                                     ? c.longNumberedLine
                                     : QStringLiteral("%1veloMinerSettings=").arg(n) + record(n);
            found += line.toUtf8() + "\r\n";
            expected << line.section(QStringLiteral("veloMinerSettings="), 1);
        }
        home.writeFile("found.ini", found);
        modFoundIni::ReadFoundIni();
        frmOptions& f = frmOptions::Load();
        // At most 50 loggers are shown in the list, whatever the file holds.
        EXPECT_EQ(f.cbxUnload_VeloMiners->count(), std::min(c.loggers, 50));
        if (!c.longNumberedLine.isEmpty()) {
            // The long-numbered line is third, place 2, and shows as Logger99.
            EXPECT_EQ(f.cbxUnload_VeloMiners->itemText(2), "Logger99");
        }
        f.cmdOk->click();

        // Every record comes back in its order, those past fifty included, after OK.
        EXPECT_EQ(records(home.readFile("found.ini")), expected) << "every logger, in its order";
        for (const auto& [key, value] : c.written)
            EXPECT_EQ(written(key), value) << key.toStdString();
        QStringList boxes;
        for (const dlg::Box& box : responder.boxes())
            boxes << box.text;
        // The count is checked by EXPECT, so the loop below compares only as far as the shorter
        // list reaches.
        EXPECT_EQ(boxes.size(), c.boxes.size()) << boxes.join('|').toStdString();
        for (qsizetype i = 0; i < std::min(boxes.size(), c.boxes.size()); ++i)
            EXPECT_TRUE(boxes[i].startsWith(c.boxes[i])) << boxes[i].toStdString();
    }
}

TEST_F(OptionsWindow, AListThatCannotBeReadIsSaidSoAndNeverReplaced) {
    // No list file; the link planted below takes its place.
    store({}, 0);
    // A file whose reading fails, for root too: the process's own memory from address 0.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), home.file("found.ini")));
    modFoundIni::ReadFoundIni();
    frmOptions& f = frmOptions::Load();
    // Only the read failure is reported: although no logger was read, no search is offered.
    ASSERT_EQ(responder.boxes().size(), 1u) << "no search is offered";
    EXPECT_TRUE(responder.boxes()[0].text.startsWith(QStringLiteral("The veloMiner list ") +
                                                     home.file("found.ini") +
                                                     QStringLiteral(" could not be read (")))
        << responder.boxes()[0].text.toStdString();
    // The read failure uses the critical icon.
    EXPECT_EQ(responder.boxes()[0].iconName(), "critical");

    responder.clear();
    f.cmdOk->click();
    // Still a symbolic link: OK did not replace a list it could not read.
    EXPECT_TRUE(QFileInfo(home.file("found.ini")).isSymLink()) << "found.ini was replaced";
    ASSERT_EQ(responder.boxes().size(), 1u);
    // OK says the list was not written, and the program still ends with code 0.
    EXPECT_TRUE(responder.boxes()[0].text.contains(QStringLiteral("so it was not written")));
    EXPECT_EQ(ends, std::vector<int>{0});
}

}  // namespace
