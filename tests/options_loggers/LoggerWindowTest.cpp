/*
 * Drives the logger settings window through the program's own start-up path and checks what it
 * shows and what it stores. Each test uses store to write options.ini and found.ini into a
 * temporary install folder; store also reads both back into the settings tables and loads the
 * options window, and ShowVeloMinerForm then opens the logger windows. Results are checked in
 * three places: the window's controls, the in-memory tables under modVeloMinerSettings, and the
 * file itself through foundField, which reads one comma field of one numbered line. The fixture
 * collects every end of the program in ends instead of letting the process exit, and the scripted
 * responder records each message box shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <functional>
#include <map>

#include "library/modAppPath.h"
#include "library/modFoundIni.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/maintenance/modAddVeloMiner.h"
#include "options/panel/frmOptions.h"
#include "platform/CheckBoxValue.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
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
using Fields = std::map<int, QString>;
using Options = std::map<QString, QString>;

// options.ini with working e-mail and FTP servers; a test changes single lines.
const Options& ServerOptions() {
    // Built once and returned by reference. Every server line has a value so the e-mail and FTP
    // boxes can be enabled, and a test blanks single lines through store's second argument to see
    // those boxes cleared.
    static const Options lines{
        {"UseLangFile", "0"},
        {"FindPorts", "0"},
        {"AvailablePorts", "0"},
        {"OptionsTop", "3000"},
        {"OptionsLeft", "4500"},
        {"SMTPServerName", "mail.example.org"},
        {"SMTPPort", "25"},
        {"SMTPSender", "logger@example.org"},
        {"SMTPServerRequiresAuthentication", "0"},
        {"SMTPUserName", "tech"},
        {"SMTPPassword", "secret"},
        {"FTPServername", "ftp.example.org"},
        {"FTPUserName", "tech"},
        {"FTPPassword", "secret"},
        {"Icons", "9"},
    };
    return lines;
}

// The 93 fields of a logger: the job-based test logger with the changed fields.
QStringList LoggerFields(const Fields& changed) {
    // Each key of changed must be an existing 0-based index of the list.
    QStringList fields = settingstest::JobLoggerFields(QString());
    for (const auto& [k, v] : changed)
        fields[k] = v;
    return fields;
}

// An older-series logger on COM 5: schedules A and X, HTML on B, Records empty.
Fields OlderLogger() {
    // Field 1 holds the model name and field 0 the port, here "5".
    Fields f{{1, "VX722 Series 2"}, {0, "5"}};
    // Fields 8 to 67 are zeroed first, so only the lines below switch anything on.
    for (int k = 8; k <= 67; ++k)
        f[k] = "0";
    f[79] = "0";          // no database
    f[8] = f[12] = "1";   // A, X
    f[45] = "1";          // HTML of B
    f[21] = f[33] = "0";  // its ULAST and CSV stored clear
    // Runs after the zero fill, so Records end empty rather than "0"; the older grid still shows
    // them as "0", as the modem case checks.
    for (int k = 56; k <= 67; ++k)
        f[k] = "";
    return f;
}

// A program started from an install folder of its own, with its options window opened
// (hidden) as the start-up opens it; the end of the program is recorded.
class LoggerWindow : public ::testing::Test {
protected:
    // The serial hub goes in first. Then the program state is reset and the install folder pointed
    // at the temporary home. The end handler collects exit codes, so a window that ends the
    // program leaves the test running.
    void SetUp() override {
        platform::FakeSerialHub::instance().install();
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        platform::SetEndHandler([this](int code) { ends.push_back(code); });
    }
    // Undoes SetUp: resets the program, drops the end handler and removes the serial hub.
    void TearDown() override {
        linktest::ResetProgram();
        platform::SetEndHandler(nullptr);
        platform::FakeSerialHub::instance().uninstall();
    }

    // options.ini and found.ini written and read as the start-up reads them.
    void store(const std::vector<Fields>& loggers, const Options& changed = {}) {
        // options.ini lines come out as key=value with CRLF, in std::map order, which is sorted by
        // key.
        QByteArray options;
        Options lines = ServerOptions();
        for (const auto& [k, v] : changed)
            lines[k] = v;
        for (const auto& [k, v] : lines)
            options += (k + QLatin1Char('=') + v).toUtf8() + "\r\n";
        home.writeFile(QStringLiteral("options.ini"), options);
        QByteArray found;
        int n = 0;
        // Loggers are numbered from 1 in the order given, so slot n is line n. The first line
        // starts "1veloMinerSettings=", followed by the record's comma fields.
        for (const Fields& logger : loggers)
            found += QByteArray::number(++n) +
                     "veloMinerSettings=" + settingstest::Record(LoggerFields(logger)).toUtf8() + "\r\n";
        home.writeFile(QStringLiteral("found.ini"), found);
        // Each option is read back by its key from the Options section, then found.ini is read;
        // the options window loads last, once both tables are filled.
        for (const auto& [k, v] : lines)
            modOptions::ReadOption(QStringLiteral("Options"), k);
        modFoundIni::ReadFoundIni();
        frmOptions::Load();
    }

    // The field of the slot's line in found.ini as the file holds it now.
    QString foundField(int line, int field) const {
        // Lines count from 1 and fields from 0 after the first "=". For
        // "1veloMinerSettings=3,VX422,...", field 0 is "3" and field 1 is "VX422". The trailing
        // CRLF leaves one empty entry, so the line after the last gives an empty field rather than
        // "<no line>". value gives an empty text for a field past the end.
        const QStringList lines = QString::fromUtf8(home.readFile(QStringLiteral("found.ini"))).split("\r\n");
        if (line > lines.size()) return QStringLiteral("<no line>");
        const QString& text = lines[line - 1];
        return text.mid(text.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(',')).value(field);
    }

    // Temporary install folder; store writes into it and foundField reads from it.
    testenv::TempHome home;
    // Answers queued dialogs and records every box shown, in order.
    dlg::ScriptedResponder responder;
    // Exit codes passed to the end handler, in call order.
    std::vector<int> ends;
};

// True when the field's base colour is the application's normal one. The opening gives this colour
// to an editable Records field and withholds it from a disabled one.
bool WindowColour(const QLineEdit* box) {
    return box->palette().color(QPalette::Base) == QApplication::palette().color(QPalette::Base);
}

// Record, options and flags -> what the opened window shows (its filling as a table).
TEST_F(LoggerWindow, OpensFilledFromTheLoggersRecord) {
    // One row of the table: record fields to change, option lines to change, a step run before the
    // opening, and the checks on the opened window.
    struct Case {
        const char* name;
        Fields logger;
        Options options;
        std::function<void()> before;  // flags set before the opening
        std::function<void(frmVeloMiners&)> check;
    };
    const Case cases[] = {
        {"a job-based logger as stored",
         {},
         {},
         nullptr,
         [](frmVeloMiners& f) {
             EXPECT_FALSE(f.fraVX422Schedules->isHidden());
             EXPECT_TRUE(f.fraVX722Schedules->isHidden());
             // Schedules A, C, D (grey), J and X; stored 0..2 shown as they are.
             const int selected[] = {1, 0, 1, 2, 0, 0, 0, 0, 0, 1, 0, 1};
             for (size_t r = 0; r < 12; ++r)
                 EXPECT_EQ(platform::CheckBoxValue(*f.chkVX422[r]), selected[r]) << r;
             EXPECT_TRUE(f.chkVX422Ulast[0]->isChecked() && f.chkVX422Ulast[0]->isEnabled());
             // The database takes the CSV data: a row without HTML shows its stored CSV, fixed.
             EXPECT_TRUE(f.chkVX422CSV[0]->isChecked() && !f.chkVX422CSV[0]->isEnabled());
             EXPECT_FALSE(f.chkVX422CSV[1]->isChecked() || f.chkVX422CSV[1]->isEnabled());
             // Row C has an HTML page: its ULAST stored 0 shows ticked and fixed.
             EXPECT_TRUE(f.chkVX422HTML[2]->isChecked());
             EXPECT_TRUE(f.chkVX422Ulast[2]->isChecked() && !f.chkVX422Ulast[2]->isEnabled());
             EXPECT_TRUE(f.chkVX422CSV[2]->isChecked() && !f.chkVX422CSV[2]->isEnabled());
             EXPECT_TRUE(f.txtVX422[2]->isEnabled() && WindowColour(f.txtVX422[2]));
             // Row C is selected and its Records field is editable, showing its stored value. Row
             // B is not selected and gets a disabled field without the window colour.
             EXPECT_EQ(f.txtVX422[2]->text(), "250");
             EXPECT_FALSE(f.txtVX422[1]->isEnabled() || WindowColour(f.txtVX422[1]));
             // Saving to disk shows ticked and cannot be switched off here, while the e-mail box
             // keeps the grey state and stays usable.
             EXPECT_TRUE(f.chkSendUnloadToDisk->isChecked() && !f.chkSendUnloadToDisk->isEnabled());
             EXPECT_EQ(platform::CheckBoxValue(*f.chkSendUnloadViaEmail), 2);
             EXPECT_TRUE(f.chkSendUnloadViaEmail->isEnabled());
             EXPECT_FALSE(f.chkSendUnloadViaFTP->isChecked());
             EXPECT_EQ(f.txtSaveFolder->text(), "/data/veloMiner/");
             EXPECT_EQ(f.txtDescription->text(), "North_Weir");
             EXPECT_TRUE(f.chkMdb->isChecked() && f.chkMdb->isEnabled() && f.cmdEditMDB->isEnabled());
             EXPECT_EQ(f.fraVeloMiner->title(), "veloMiner VX422");
             // The title joins the model, the port and the line settings, and port 3 shows as "Com
             // 3".
             EXPECT_EQ(f.windowTitle(), " VX422 on Com 3 @ 9600,None,8,1,SWFC");
             EXPECT_EQ(f.lblModel->text(), "Model : VX422");
             EXPECT_EQ(f.lblSerialNumber->text(), "Serial : 004711");
             EXPECT_EQ(modJobs::VeloMinerLabel, "VX422 on Com 3");
             // The card keeps itself in step with the logger's memory.
             EXPECT_FALSE(f.cmdCard->isEnabled() || f.cmdCardClear->isEnabled());
             EXPECT_TRUE(f.lblCard->text().startsWith("Programs and data for this veloMiner type are"));
             // Filling the window from the record does not count as a change.
             EXPECT_FALSE(f.cmdApply->isEnabled());
         }},
        {"the database on, no HTML row",
         {{79, "1"}, {44, "0"}, {46, "0"}, {55, "0"}},
         {},
         nullptr,
         [](frmVeloMiners& f) {
             // The HTML field of row r is 44 + r, as OlderLogger's 45 for B shows. Clearing 44, 46
             // and 55 leaves no HTML row, and with the database on every CSV box is locked.
             for (size_t r = 0; r < 12; ++r)
                 EXPECT_FALSE(f.chkVX422CSV[r]->isEnabled()) << r;
             EXPECT_TRUE(f.chkVX422CSV[0]->isChecked()) << "the stored value shows";
             EXPECT_FALSE(f.chkVX422CSV[1]->isChecked());
             EXPECT_TRUE(f.cmdEditMDB->isEnabled());
         }},
        {"the database off",
         {{79, "0"}},
         {},
         nullptr,
         [](frmVeloMiners& f) {
             // With the database off, CSV can be changed on a row without HTML but stays locked on
             // row C, which has HTML.
             EXPECT_TRUE(f.chkVX422CSV[1]->isEnabled());
             EXPECT_FALSE(f.chkVX422CSV[2]->isEnabled()) << "HTML row";
             EXPECT_FALSE(f.cmdEditMDB->isEnabled());
         }},
        {"an older logger on a modem, Records empty",
         [] {
             Fields f = OlderLogger();
             f[3] = "5550100";
             f[6] = "";
             return f;
         }(),
         {},
         nullptr,
         [](frmVeloMiners& f) {
             EXPECT_FALSE(f.fraVX722Schedules->isHidden());
             EXPECT_TRUE(f.fraVX422Schedules->isHidden());
             // Empty Records show "0" in the older grid, while the job-based grid in the next case
             // stays empty.
             for (size_t r = 0; r < 5; ++r)
                 EXPECT_EQ(f.txtVX722[r]->text(), "0") << r;
             for (size_t r = 0; r < 12; ++r)
                 EXPECT_TRUE(f.txtVX422[r]->text().isEmpty()) << "the other grid is not filled";
             // Field 8 ticks A and field 12 ticks X; B stays off although its HTML field is set.
             EXPECT_TRUE(f.chkVX722A->isChecked() && f.chkVX722X->isChecked() && !f.chkVX722B->isChecked());
             // Row B's HTML is on, so its ULAST shows ticked and locked, as row C's does in the
             // job-based grid.
             EXPECT_TRUE(f.chkVX722Ulast[1]->isChecked() && !f.chkVX722Ulast[1]->isEnabled());
             EXPECT_TRUE(f.txtVX722[1]->isEnabled());
             // The older model gets the memory-card buttons; the job-based one in the first case
             // has them disabled.
             EXPECT_TRUE(f.cmdCard->isEnabled() && f.cmdCardClear->isEnabled());
             EXPECT_TRUE(f.lblCard->text().startsWith("Send a program to a memory card"));
             EXPECT_EQ(f.windowTitle(), " VX722 Series 2 via Modem on Com 5");
             EXPECT_EQ(modJobs::VeloMinerLabel, "VX722 Series 2 via Modem on Com 5");
             EXPECT_EQ(f.lblModel->text(), "Model : VX722 Series 2");
         }},
        {"a job-based logger with empty Records",
         [] {
             Fields f;
             for (int k = 56; k <= 67; ++k)
                 f[k] = "";
             return f;
         }(),
         {},
         nullptr,
         [](frmVeloMiners& f) {
             for (size_t r = 0; r < 12; ++r)
                 EXPECT_TRUE(f.txtVX422[r]->text().isEmpty()) << r;
         }},
        {"a logger on TCP",
         {{0, "10.0.0.5:23"}, {3, ""}, {4, ""}, {5, ""}, {6, ""}},
         {},
         nullptr,
         [](frmVeloMiners& f) {
             // A port field holding host:port gives the "at" form instead of "on Com".
             EXPECT_EQ(f.windowTitle(), " VX422 at 10.0.0.5:23");
             EXPECT_EQ(modJobs::VeloMinerLabel, "VX422 at 10.0.0.5:23");
         }},
        {"a server, a sender and no port",
         {{69, "1"}},
         {{"SMTPPort", ""}},
         nullptr,
         [](frmVeloMiners& f) {
             // Without a port, the e-mail box opens unticked and disabled. The table keeps field
             // 69 at 1 until a save writes the window back.
             EXPECT_FALSE(f.chkSendUnloadViaEmail->isChecked() || f.chkSendUnloadViaEmail->isEnabled());
             EXPECT_EQ(vms::EmailAfterUnload[1], 1) << "the record is not changed by the opening";
         }},
        {"authentication without a password",
         {{69, "1"}},
         {{"SMTPServerRequiresAuthentication", "1"}, {"SMTPPassword", ""}},
         nullptr,
         [](frmVeloMiners& f) {
             // Required authentication with no password also clears and disables the e-mail box.
             EXPECT_FALSE(f.chkSendUnloadViaEmail->isChecked() || f.chkSendUnloadViaEmail->isEnabled());
         }},
        {"no authentication, no account",
         {{69, "1"}},
         {{"SMTPUserName", ""}, {"SMTPPassword", ""}},
         nullptr,
         [](frmVeloMiners& f) {
             // With authentication off, an empty account does not block e-mail.
             EXPECT_TRUE(f.chkSendUnloadViaEmail->isChecked() && f.chkSendUnloadViaEmail->isEnabled());
         }},
        {"no FTP password",
         {{70, "1"}},
         {{"FTPPassword", ""}},
         nullptr,
         [](frmVeloMiners& f) {
             // A missing FTP password clears and disables the FTP box. With every FTP line set, as
             // in the next case, the box shows field 70 as stored.
             EXPECT_FALSE(f.chkSendUnloadViaFTP->isChecked() || f.chkSendUnloadViaFTP->isEnabled());
         }},
        {"FTP complete",
         {{70, "1"}},
         {},
         nullptr,
         [](frmVeloMiners& f) {
             EXPECT_TRUE(f.chkSendUnloadViaFTP->isChecked() && f.chkSendUnloadViaFTP->isEnabled());
         }},
        {"no save folder, no description",
         {{71, ""}, {74, ""}},
         {},
         nullptr,
         [](frmVeloMiners& f) {
             // An empty save folder shows the home folder's veloMiner folder, with a trailing
             // slash.
             EXPECT_EQ(f.txtSaveFolder->text(), QDir::homePath() + "/veloMiner/");
             EXPECT_TRUE(vms::OutputDir[1].isEmpty()) << "the table keeps what is stored";
             EXPECT_FALSE(f.chkMdb->isEnabled());
         }},
        {"a logger just found or added",
         {},
         {},
         [] { modPanelState::NewVeloMiner = true; },
         [](frmVeloMiners& f) {
             // With NewVeloMiner set outside a search, every schedule, CSV, ULAST and HTML box
             // opens unticked.
             for (size_t r = 0; r < 12; ++r) {
                 EXPECT_FALSE(f.chkVX422[r]->isChecked() || f.chkVX422CSV[r]->isChecked()) << r;
                 EXPECT_FALSE(f.chkVX422Ulast[r]->isChecked()) << r;
                 EXPECT_FALSE(f.chkVX422HTML[r]->isChecked()) << r;
             }
             EXPECT_FALSE(modPanelState::NewVeloMiner) << "only the first window starts cleared";
         }},
        {"a search opening a found logger",
         {},
         {},
         [] { modPanelState::NewVeloMiner = modPanelState::SearchRunning = true; },
         [](frmVeloMiners& f) {
             EXPECT_FALSE(f.chkVX422A->isChecked());
             EXPECT_TRUE(modPanelState::NewVeloMiner) << "every window of the search starts cleared";
         }},
        {"no logger at the last reading",
         {},
         {},
         [] { modFoundIni::VeloMinerConfigured = false; },
         [](frmVeloMiners& f) { EXPECT_FALSE(f.chkVX422A->isChecked() || f.chkVX422Ulast[0]->isChecked()); }},
        {"a logger of unknown model",
         {{1, "Unknown"}},
         {},
         nullptr,
         [](frmVeloMiners& f) {
             // An unknown model disables Set Com and Create Icon, hides both schedule grids and
             // shows the heading in place of the model label.
             EXPECT_FALSE(f.cmdSetCom->isEnabled() || f.cmdCreateIcon->isEnabled());
             EXPECT_TRUE(f.fraVX422Schedules->isHidden() && f.fraVX722Schedules->isHidden());
             EXPECT_TRUE(f.lblHeading->isVisibleTo(&f));
             EXPECT_FALSE(f.lblModel->isVisibleTo(&f));
             EXPECT_EQ(vms::Model[1], "Unknown");
         }},
    };
    // The fixture's SetUp runs once for the whole table, so each case resets the program and
    // install folder itself. before runs after store, just before the opening.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        store({c.logger}, c.options);
        if (c.before) c.before();
        const QPointer<frmVeloMiners> window = ShowVeloMinerForm(1);
        ASSERT_TRUE(window);
        c.check(*window);
        // No case may show a message box while the window opens.
        EXPECT_TRUE(responder.boxes().empty());
    }
}

TEST_F(LoggerWindow, ApplyStoresTheWindowKeepsItOpenAndListsTheLoggersInSlotOrder) {
    Fields second = OlderLogger();
    second[74] = "Pond";
    store({{}, second});
    // CurrentVeloMiner points at slot 2, so the list that Apply refills selects that entry rather
    // than the window's own.
    vms::CurrentVeloMiner = 2;
    QPointer<frmVeloMiners> f = ShowVeloMinerForm(1);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->cmdApply->isEnabled()) << "the opening's filling is no change";

    // Row B, the last row's Records, the description and the folder all change before Apply.
    f->chkVX422B->setChecked(true);
    f->txtVX422[11]->setText("90");
    f->txtDescription->setText("Weir_2");
    f->txtSaveFolder->setText("/data/weir/");
    vms::OutputDir[1] = "/data/weir/";  // as the folder button stores it
    EXPECT_TRUE(f->cmdApply->isEnabled());
    // Resizing keeps telling of the pending change.
    f->resize(f->size() + QSize(10, 10));
    EXPECT_TRUE(f->cmdApply->isEnabled());

    // Set again right before Apply, so the selection expected at the end depends on this value
    // alone.
    vms::CurrentVeloMiner = 2;
    f->cmdApply->click();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->cmdApply->isEnabled());
    // Field 9 is row B, 8 + 1; field 67 is row 11's Records, 56 + 11.
    EXPECT_EQ(foundField(1, 9), "1");
    EXPECT_EQ(foundField(1, 67), "90");
    EXPECT_EQ(foundField(1, 71), "/data/weir/");
    EXPECT_EQ(foundField(1, 74), "Weir_2");
    // Apply refills the options window's unload list from the descriptions in slot order: "Weir_2"
    // for slot 1, then "Pond" for slot 2.
    QComboBox* list = frmOptions::instance().cbxUnload_VeloMiners;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "Weir_2");
    EXPECT_EQ(list->itemText(1), "Pond");
    EXPECT_EQ(list->currentIndex(), 1) << "the current logger's entry";
    EXPECT_TRUE(responder.boxes().empty());
}

TEST_F(LoggerWindow, OkStoresAndClosesCancelAndTheCloseBoxKeepTheRecord) {
    enum class Close { Ok, Cancel, CloseBox };
    for (const Close close : {Close::Ok, Close::Cancel, Close::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(close));
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        // No port: the e-mail box opens cleared; no folder: the default one shows.
        store({{{69, "1"}, {71, ""}, {79, "0"}}}, {{"SMTPPort", ""}});
        QPointer<frmVeloMiners> f = ShowVeloMinerForm(1);
        ASSERT_TRUE(f);
        f->chkVX422E->setChecked(true);
        // The database switch, which its rule writes into the table at once.
        f->chkMdb->setChecked(true);
        // Set by hand as the switch's rule would, so Cancel and the close box must be seen to
        // restore "0" from the record.
        vms::MdbOutput[1] = "1";

        switch (close) {
            case Close::Ok:
                f->cmdOk->click();
                break;
            case Close::Cancel:
                f->cmdCancel->click();
                break;
            case Close::CloseBox:
                f->close();
                break;
        }
        // The window is deleted only when deferred deletions are processed; after that the
        // QPointer is null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(f) << "the window is gone";
        // Slot 1's open flag is cleared, and closing the window does not end the program.
        EXPECT_FALSE(modPanelState::VeloMinerFormOpen[1]);
        EXPECT_TRUE(ends.empty());
        // What OK stored is in the table; Cancel and the close box leave no trace there.
        const bool ok = close == Close::Ok;
        EXPECT_EQ(vms::MdbOutput[1], ok ? "1" : "0");
        EXPECT_EQ(foundField(1, 12), ok ? "1" : "0");
        EXPECT_EQ(foundField(1, 69), ok ? "0" : "1") << "the cleared e-mail box is stored by OK";
        // OK stores the default folder the window showed; Cancel and the close box leave field 71
        // empty as it was stored.
        EXPECT_EQ(foundField(1, 71), ok ? QDir::homePath() + "/veloMiner/" : QString());
        EXPECT_EQ(foundField(1, 79), ok ? "1" : "0");
        // Saving keeps options.ini's lines as written, Icons=9 among them.
        EXPECT_TRUE(QString::fromUtf8(home.readFile("options.ini")).contains("Icons=9\r\n"));
        // The last logger window gives the options window back.
        EXPECT_TRUE(frmOptions::instance().isEnabled());
        EXPECT_TRUE(frmOptions::instance().cmdUnload_View->isEnabled());

        // Opened again, the window shows what its OK stores.
        QPointer<frmVeloMiners> again = ShowVeloMinerForm(1);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->chkMdb->isChecked(), ok);
        again->cmdOk->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(foundField(1, 79), ok ? "1" : "0");
    }
}

TEST_F(LoggerWindow, OpenedFromTheCommandLineItsClosingEndsTheProgram) {
    for (const bool ok : {true, false}) {
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        ends.clear();
        store({{}});
        // With CommandLine set, closing the window by OK or by Cancel ends the program once, with
        // code 0.
        modPanelState::CommandLine = "::7";
        QPointer<frmVeloMiners> f = ShowVeloMinerForm(1);
        ASSERT_TRUE(f);
        (ok ? f->cmdOk : f->cmdCancel)->click();
        EXPECT_EQ(ends, std::vector<int>{0});
        // found.ini still starts with the stored record: port 3 and model VX422.
        EXPECT_TRUE(home.readFile("found.ini").startsWith("1veloMinerSettings=3,VX422,"));
    }
}

// While one window holds unsaved edits, another window's Apply and OK reread found.ini:
// the edits stay, in the window and in the tables only it has changed so far.
TEST_F(LoggerWindow, TwoWindowsOpenKeepEachOthersUnsavedEdits) {
    store({{}, OlderLogger()});
    frmOptions& options = frmOptions::instance();
    QPointer<frmVeloMiners> a = ShowVeloMinerForm(1);
    QPointer<frmVeloMiners> b = ShowVeloMinerForm(2);
    ASSERT_TRUE(a && b);
    // While any logger window is open, the options window and its View and OK buttons are
    // disabled.
    EXPECT_FALSE(options.isEnabled());
    EXPECT_FALSE(options.cmdUnload_View->isEnabled() || options.cmdOk->isEnabled());
    EXPECT_EQ(a->pos(), b->pos()) << "both at the options window's place + 500";

    // B: grid edits and what its buttons store in the tables alone.
    b->chkVX722B->setChecked(true);
    b->txtDescription->setText("Pond");
    b->txtSaveFolder->setText("/data/pond/");
    vms::OutputDir[2] = "/data/pond/";
    vms::RunAfterUnload[2] = "/usr/bin/after";
    vms::CommandAfterUnload[2] = "RUN 5";
    b->chkMdb->setChecked(true);
    vms::MdbOutput[2] = "1";

    a->txtDescription->setText("Weir");
    // A's Apply and OK each write found.ini and read it back, and B's window and table-only edits
    // must survive both.
    a->cmdApply->click();
    a->cmdOk->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(a);
    ASSERT_TRUE(b) << "B's logger is where it was";
    EXPECT_TRUE(b->chkVX722B->isChecked());
    EXPECT_EQ(b->txtDescription->text(), "Pond");
    EXPECT_EQ(vms::OutputDir[2], "/data/pond/");
    EXPECT_EQ(vms::MdbOutput[2], "1");
    // B's folder so far reached only its table, not the file.
    EXPECT_EQ(foundField(2, 71), "/data/veloMiner/") << "not stored before B's own save";
    EXPECT_FALSE(options.isEnabled()) << "B is still open";

    b->cmdOk->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(b);
    // B's OK stores its window together with its table-only fields, including 77 for the program
    // and 78 for the command run after the unload.
    EXPECT_EQ(foundField(1, 74), "Weir");
    EXPECT_EQ(foundField(2, 9), "1");
    EXPECT_EQ(foundField(2, 71), "/data/pond/");
    EXPECT_EQ(foundField(2, 74), "Pond");
    EXPECT_EQ(foundField(2, 77), "/usr/bin/after");
    EXPECT_EQ(foundField(2, 78), "RUN 5");
    EXPECT_EQ(foundField(2, 79), "1");
    // Closing the last logger window enables the options window and its OK again.
    EXPECT_TRUE(options.isEnabled());
    EXPECT_TRUE(options.cmdOk->isEnabled());

    // Once its window is gone, a logger's table-only edits give way to its record again.
    vms::OutputDir[2] = "/tmp/abandoned/";
    // With no window holding slot 2, reading found.ini replaces the table's folder with the
    // file's.
    modFoundIni::ReadFoundIni();
    EXPECT_EQ(vms::OutputDir[2], "/data/pond/");
}

TEST_F(LoggerWindow, EveryControlIsFoundByItsNameOnItsPage) {
    store({{}});
    QPointer<frmVeloMiners> f = ShowVeloMinerForm(1);
    ASSERT_TRUE(f);
    // Each page is listed with the names its children must carry; findChild searches all
    // descendants, so nesting inside frames does not matter.
    const std::pair<QWidget*, QStringList> pages[] = {
        {f->fraDescription, {"fraVeloMiner", "cmdSetCom", "cmdCreateIcon", "cmdUpgradeFirmware", "Frame1"}},
        {f->fraLoadOptions,
         {"fraProgram", "cmdProgram", "cmdProgramClear", "lblProgram", "fraCard", "cmdCard", "cmdCardClear",
          "lblCard", "fraFlash", "cmdFlash", "cmdFlashClear", "lblFlash"}},
        {f->fraUnloadOptions,
         {"fraVX422Schedules", "fraVX722Schedules", "lblUnloadDescription", "txtDescription",
          "fraUnload_File", "chkSendUnloadToDisk", "cmdEditDiskList", "txtSaveFolder", "fraMdb", "chkMdb",
          "cmdEditMDB", "fraUnload_Email", "chkSendUnloadViaEmail", "cmdEditEmailList", "fraUnload_FTP",
          "chkSendUnloadViaFTP", "cmdVeloMinersUnload", "cmdRun", "cmdCommand"}},
    };
    for (const auto& [page, names] : pages)
        for (const QString& name : names)
            EXPECT_TRUE(page->findChild<QWidget*>(name)) << name.toStdString();
    // The tab widget and the dialog buttons are looked up on the window itself.
    for (const char* name : {"tsVelominers", "cmdOk", "cmdCancel", "cmdApply"})
        EXPECT_TRUE(f->findChild<QWidget*>(QLatin1String(name))) << name;
    EXPECT_FALSE(f->cmdUpgradeFirmware->isVisibleTo(f)) << "never shown";
    EXPECT_TRUE(f->txtSaveFolder->isReadOnly());
    // The description takes 32 characters as they are typed.
    f->txtDescription->setText(QString(32, QLatin1Char('a')));
    // end(false) moves the cursor to the end without selecting, so the typed "b" would be
    // appended; with 32 characters already there it is dropped.
    f->txtDescription->end(false);
    testenv::Key(f->txtDescription, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(f->txtDescription->text(), QString(32, QLatin1Char('a')));
}

TEST_F(LoggerWindow, ReopensOnThePageLastShown) {
    store({{}});
    QPointer<frmVeloMiners> f = ShowVeloMinerForm(1);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tsVelominers->currentWidget(), f->fraDescription);
    // LastTab counts from 1, so tab index 0 is stored as 1 and index 2 as 3.
    EXPECT_EQ(vms::LastTab[1], 1);
    f->tsVelominers->setCurrentIndex(2);
    EXPECT_EQ(vms::LastTab[1], 3);
    // Cancel keeps LastTab, so the next opening starts on the third page.
    f->cmdCancel->click();

    f = ShowVeloMinerForm(1);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tsVelominers->currentWidget(), f->fraUnloadOptions);
    f->tsVelominers->setCurrentIndex(1);
    EXPECT_EQ(vms::LastTab[1], 2);
}

// Set Com opens the manual setup window over this logger's window, to change its link.
TEST_F(LoggerWindow, SetComOpensTheManualSetupWindowForThisLogger) {
    store({{}, OlderLogger()});
    QPointer<frmVeloMiners> f = ShowVeloMinerForm(2);
    ASSERT_TRUE(f);
    // Set to slot 1 first, so the check below shows that Set Com switches it to the window's slot
    // 2.
    vms::CurrentVeloMiner = 1;
    f->cmdSetCom->click();
    frmAddVeloMiner* add = nullptr;
    // The setup window is found among the visible top-level widgets, and its parent must be this
    // logger's window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = dynamic_cast<frmAddVeloMiner*>(w); a && a->isVisible()) add = a;
    ASSERT_TRUE(add);
    EXPECT_EQ(add->parentWidget(), f.data());
    EXPECT_EQ(vms::CurrentVeloMiner, 2);
    EXPECT_TRUE(modAddVeloMiner::AddFormEditMode);
    // Unloading the setup window ends edit mode.
    UnloadAddVeloMiner();
    EXPECT_FALSE(modAddVeloMiner::AddFormEditMode);
}

// A pasted description, or a folder, program or command that holds what the record cannot
// store, is refused with a message; nothing is stored and nothing is shortened.
TEST_F(LoggerWindow, TextsTheRecordCannotHoldAreRefusedAndTheWindowStays) {
    struct Case {
        const char* name;
        std::function<void(frmVeloMiners&)> edit;
        const char* said;
    };
    const Case cases[] = {
        {"a description with a comma", [](frmVeloMiners& f) { f.txtDescription->setText("North,Weir"); },
         "holds characters a description cannot hold: \",\""},
        {"a description with a blank and a dollar",
         [](frmVeloMiners& f) { f.txtDescription->setText("Weir $2"); }, "\" $\""},
        {"a save folder with a comma",
         [](frmVeloMiners& f) {
             vms::OutputDir[1] = "/data/a,b/";
             f.txtSaveFolder->setText(vms::OutputDir[1]);
         },
         "the save folder \"/data/a,b/\""},
        {"a program with a comma", [](frmVeloMiners&) { vms::RunAfterUnload[1] = "/opt/run,me"; },
         "the program run after the unload"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        responder.clear();
        store({{}});
        // found.ini before any edit, compared byte for byte after both saves.
        const QByteArray before = home.readFile("found.ini");
        QPointer<frmVeloMiners> f = ShowVeloMinerForm(1);
        ASSERT_TRUE(f);
        c.edit(*f);
        const QString description = f->txtDescription->text();

        // Apply as the edit enabled it.
        f->cmdApply_Click();
        EXPECT_TRUE(f->cmdApply->isEnabled());
        // OK is refused too and the window is not deleted, so processing deferred deletions leaves
        // f set.
        f->cmdOk->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(f) << "the window stays open";
        EXPECT_EQ(f->txtDescription->text(), description) << "the user's text is as typed";
        EXPECT_EQ(home.readFile("found.ini"), before);
        // One box comes from Apply and one from OK. The first must name the text that was refused
        // and say that nothing was saved.
        ASSERT_EQ(responder.boxes().size(), 2u);
        EXPECT_TRUE(responder.boxes()[0].text.contains(QLatin1String(c.said)))
            << responder.boxes()[0].text.toStdString();
        EXPECT_TRUE(responder.boxes()[0].text.contains("not")) << "says nothing was saved";
    }
}

// found.ini that cannot be written is not read back: the window and its edits stay.
// A found.ini that cannot be written: each button that saves says so, naming the file and
// why, and the window keeps what it holds.
TEST_F(LoggerWindow, AFoundIniThatCannotBeWrittenLosesNothingAndIsToldAtEverySave) {
    store({{}});
    QPointer<frmVeloMiners> f = ShowVeloMinerForm(1);
    ASSERT_TRUE(f);
    f->chkVX422E->setChecked(true);
    QFile::remove(home.file("found.ini"));
    // A folder in found.ini's place makes each write of the file fail.
    ASSERT_TRUE(QDir().mkpath(home.file("found.ini")));

    f->cmdApply_Click();
    EXPECT_TRUE(f->cmdApply->isEnabled());
    // OK is clicked twice: a failed OK leaves the window open, so the second click saves again and
    // is told again.
    f->cmdOk->click();
    f->cmdOk->click();
    f->cmdCreateIcon->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->chkVX422E->isChecked());
    // Row E is schedule index 4 and record field 12; neither the table nor the settings record
    // took the tick.
    EXPECT_EQ(vms::ScheduleSelected[1][4], "0") << "the change stays in the window, not in the record";
    EXPECT_EQ(vms::SettingsRecords[1].split(',')[12], "0");
    ASSERT_EQ(responder.boxes().size(), 4u) << "Apply, OK, OK again and Create Icon are each told";
    for (const dlg::Box& box : responder.boxes())
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("The settings file ") + home.file("found.ini") +
                                        QStringLiteral(" could not be written (")))
            << box.text.toStdString();
    // Create Icon makes no desktop file for a logger that could not be stored.
    EXPECT_TRUE(QDir(home.desktop()).entryList(QDir::Files).isEmpty()) << "no icon for a logger not stored";

    // Once the file can be written, the window's OK stores what it kept.
    ASSERT_TRUE(QDir().rmdir(home.file("found.ini")));
    // With the folder gone, the same OK writes the file, closes the window and stores row E's
    // tick.
    f->cmdOk->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f);
    EXPECT_EQ(foundField(1, 12), "1");
}

// A change whose save failed (a full disk) and which the user then cancelled (Escape, the
// close box) is stored by no later write: neither another logger's OK nor the options
// window's closing. The logger keeps its line of found.ini exactly as it was: no save
// folder, serial number or firmware version it never had, and the next opening of its
// window shows what that line holds.
TEST_F(LoggerWindow, AChangeNotSavedAndThenCancelledIsStoredByNoLaterWrite) {
    enum class Dropped { Escape, CloseBox };
    enum class Later { OtherLoggersOk, OptionsWindowClosing };
    struct Case {
        const char* name;
        Dropped dropped;
        Later later;
    };
    const Case cases[] = {
        {"Escape, then another logger's OK", Dropped::Escape, Later::OtherLoggersOk},
        {"the close box, then another logger's OK", Dropped::CloseBox, Later::OtherLoggersOk},
        {"Escape, then the options window's closing", Dropped::Escape, Later::OptionsWindowClosing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        // Set again with ends cleared, so the options-window case sees only its own end code.
        platform::SetEndHandler([this](int code) { ends.push_back(code); });
        ends.clear();
        responder.clear();
        // River_Station as a logger written without the control panel: no serial number,
        // firmware version or save folder. Hill_Farm on another port.
        store({{{2, ""}, {71, ""}, {74, "River_Station"}, {75, ""}, {76, "::4"}},
               {{0, "5"}, {2, "004713"}, {74, "Hill_Farm"}, {76, "::6"}}});
        // Returns the first line as a std::string, so a mismatch prints the whole line.
        const auto riverLine = [&] {
            return QString::fromUtf8(home.readFile("found.ini")).split("\r\n")[0].toStdString();
        };
        const std::string river = riverLine();
        frmOptions& options = frmOptions::instance();
        options.show();
        // List index 0 is slot 1; View opens that slot's window, held in VeloMinerForms[1].
        options.setVeloMinerListIndex(0);
        ASSERT_TRUE(testenv::Click(options.cmdUnload_View));
        QPointer<frmVeloMiners> f = VeloMinerForms[1];
        ASSERT_TRUE(f && f->isVisible());
        f->tsVelominers->setCurrentWidget(f->fraUnloadOptions);
        f->txtDescription->setText("CANCELLED_ONE");
        f->chkVX422E->setChecked(true);
        {
            // Writes beyond the limit fail inside this block, so OK's save fails; leaving the
            // block lifts the limit before the later writes.
            const testenv::FileSizeLimit full(64);
            ASSERT_TRUE(testenv::Click(f->cmdOk));
            ASSERT_TRUE(f && f->isVisible()) << "the window stays with what it could not store";
            ASSERT_FALSE(responder.boxes().empty());
            EXPECT_TRUE(responder.boxes()[0].text.contains(" could not be written"));
            EXPECT_TRUE(responder.boxes()[0].text.contains("not saved"));
            // Escape or the close box then drops the unsaved change and closes the window.
            if (c.dropped == Dropped::Escape)
                ASSERT_TRUE(testenv::Press(f, Qt::Key_Escape));
            else
                f->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(f) << "the window is gone";
        }
        ASSERT_TRUE(options.isEnabled());

        // Another logger's OK rewrites found.ini. River_Station's line must come out unchanged,
        // with no folder, serial number or firmware filled in.
        if (c.later == Later::OtherLoggersOk) {
            options.setVeloMinerListIndex(1);
            ASSERT_TRUE(testenv::Click(options.cmdUnload_View));
            QPointer<frmVeloMiners> hill = VeloMinerForms[2];
            ASSERT_TRUE(hill && hill->isVisible());
            hill->tsVelominers->setCurrentWidget(hill->fraUnloadOptions);
            hill->txtDescription->setText("Hill_Farm_2");
            ASSERT_TRUE(testenv::Click(hill->cmdOk));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(hill);
            EXPECT_EQ(foundField(2, 74), "Hill_Farm_2");
        } else {
            // Closing the options window ends the program with code 0, and whatever it writes must
            // leave River_Station's line as it was read.
            options.close();
            EXPECT_EQ(ends, std::vector<int>{0});
        }
        EXPECT_EQ(riverLine(), river) << "River_Station's line as it was";

        // Opened again, its window shows and stores what its line holds.
        if (c.later == Later::OptionsWindowClosing) continue;
        options.setVeloMinerListIndex(0);
        ASSERT_TRUE(testenv::Click(options.cmdUnload_View));
        QPointer<frmVeloMiners> again = VeloMinerForms[1];
        ASSERT_TRUE(again);
        EXPECT_EQ(again->txtDescription->text(), "River_Station");
        EXPECT_FALSE(again->chkVX422E->isChecked());
        // Closing the reopened window by its close box leaves the line unchanged as well.
        again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(riverLine(), river);
    }
}

TEST_F(LoggerWindow, CaptionsComeFromTheLanguageTable) {
    // The third field of an entry is its font size: entry 72's 16 gives the database box a
    // 16-point font while the e-mail box keeps another size. Font1 sets the tab bar's font family.
    home.writeFile("Test.txt",
                   "Font1=DejaVu Serif\r\n"
                   "50:1:9:Logger\r\n"
                   "51:1:9:Laden\r\n"
                   "52:1:9:Entladen\r\n"
                   "53:1:9:Programm senden\r\n"
                   "60:1:9:Karte\r\n"
                   "65:1:9:Ablaeufe\r\n"
                   "72:1:16:Datenbank\r\n"
                   "82:1:9:Geraet\r\n"
                   "98:1:9:Fertig\r\n"
                   "101:1:9:Synchron\r\n");
    for (const bool job : {true, false}) {
        SCOPED_TRACE(job ? "job-based" : "older");
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
        // UseLangFile on and Language "Test" select Test.txt, which LoadLanguageFile then reads.
        store({job ? Fields{} : OlderLogger()}, {{"UseLangFile", "True"}, {"Language", "Test"}});
        modLanguage::LoadLanguageFile();
        modLanguage::LanguageInUse = true;
        QPointer<frmVeloMiners> f = ShowVeloMinerForm(1);
        ASSERT_TRUE(f);

        // Entries 50, 51 and 52 caption the three tabs.
        const QStringList tabs{"Logger", "Laden", "Entladen"};
        for (int tab = 0; tab < 3; ++tab)
            EXPECT_EQ(f->tsVelominers->tabText(tab), tabs[tab]);
        EXPECT_EQ(f->tsVelominers->tabBar()->font().family(), "DejaVu Serif");
        EXPECT_EQ(f->fraProgram->title(), "Programm senden");
        // Entry 82 is put before the model name in the frame title.
        EXPECT_EQ(f->fraVeloMiner->title(), job ? "Geraet VX422" : "Geraet VX722 Series 2");
        EXPECT_EQ(f->fraVX422Schedules->title(), "Ablaeufe");
        EXPECT_EQ(f->fraVX722Schedules->title(), "Schedules") << "the older grid has no entry";
        EXPECT_EQ(f->lblRecords7->text(), "Records");
        EXPECT_EQ(f->chkMdb->text(), "Datenbank");
        EXPECT_EQ(f->chkMdb->font().pointSize(), 16);
        EXPECT_NE(f->chkSendUnloadViaEmail->font().pointSize(), 16);
        EXPECT_EQ(f->cmdOk->text(), "Fertig");
        EXPECT_EQ(f->cmdCancel->text(), "") << "an entry the file lacks gives an empty caption";
        // The card label takes entry 101 for the job-based model and entry 60 for the older one.
        EXPECT_EQ(f->lblCard->text(), job ? "Synchron" : "Karte");
        EXPECT_EQ(f->lblULAST4->text(), "ULAST") << "no entry for the column labels";
    }
}

}  // namespace
