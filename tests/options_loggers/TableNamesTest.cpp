// The database table names dialogue of a logger window: the rows of the logger's series
// filled from its names, the characters a name may hold, the uniqueness of the names
// shown, Ok saving into found.ini, and the close box leaving everything as it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include "library/modAppPath.h"
#include "library/modFoundIni.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmEditMDB.h"
#include "options/loggers/frmVeloMiners.h"
#include "platform/Dialogs.h"
#include "tests/common/TestEnv.h"
#include "tests/library/LinkTestSupport.h"
#include "tests/library/SettingsTestSupport.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

namespace dlg = platform::Dialogs;
namespace vm = modVeloMinerSettings;

using testenv::Key;

// The slot whose window, CurrentVeloMiner and MdbTableNames entry these tests use.
constexpr int kSlot = 1;
// The message expected when Ok finds two shown names alike.
const QString kNotUnique = QStringLiteral("Table names must be unique or blank.     ");

// Types one key per character with the character as its text, so the box's own key handling runs.
void Type(QLineEdit* box, const QString& keys) {
    box->setFocus();
    for (const QChar c : keys)
        Key(box, c.toUpper().unicode(), QString(c));
}

// Puts the text on the shared clipboard, then sends Ctrl+V to the focused box.
void Paste(QLineEdit* box, const QString& text) {
    QApplication::clipboard()->setText(text);
    box->setFocus();
    Key(box, Qt::Key_V, QString(), Qt::ControlModifier);
}

// One logger in found.ini, its tables read from it, and its settings window.
class TableNames : public ::testing::Test {
protected:
    // Each test starts on a reset program that reads and writes found.ini in its own temporary
    // install folder.
    void SetUp() override { restart(); }
    // A fresh program on the test's install folder.
    void restart() {
        // Also called within a test's case loop, so each case starts from a reset program.
        linktest::ResetProgram();
        modAppPath::SetAppPath(home.appPath());
    }
    void TearDown() override { linktest::ResetProgram(); }

    // The logger of the model with the table names of fields 80 to 91.
    void store(const QString& model, const QStringList& names) {
        // names.value(i) gives an empty string past the end of the list, so a shorter list leaves
        // the remaining fields blank.
        QStringList fields = settingstest::JobLoggerFields(QString());
        fields[1] = model;
        for (int i = 0; i < 12; ++i)
            fields[80 + i] = names.value(i);
        // One record line ending in CRLF. The file is read back so the program's tables hold the
        // names, and the window is then built and loaded from them.
        home.writeFile(QStringLiteral("found.ini"),
                       "1veloMinerSettings=" + settingstest::Record(fields).toUtf8() + "\r\n");
        modFoundIni::ReadFoundIni();
        vm::CurrentVeloMiner = kSlot;
        logger = new frmVeloMiners(kSlot);
        logger->Form_Load();
    }
    frmEditMDB& open() {
        // Set before the shared dialogue instance is shown, so it edits this slot's names.
        vm::CurrentVeloMiner = kSlot;
        frmEditMDB& f = frmEditMDB::instance();
        f.show();
        return f;
    }
    // The table names as found.ini holds them now.
    QStringList foundNames() const {
        // The first line of found.ini, cut after its first '='. Split at commas, fields 80 to 91
        // are the twelve table names.
        const QString line =
            QString::fromUtf8(home.readFile(QStringLiteral("found.ini"))).section("\r\n", 0, 0);
        return line.mid(line.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(',')).mid(80, 12);
    }
    // The names as the program holds them in memory, which can differ from found.ini until Ok
    // saves them.
    QStringList tableNames() const {
        QStringList names;
        for (int i = 0; i < 12; ++i)
            names << vm::MdbTableNames[kSlot][i];
        return names;
    }
    // The texts of the recorded message boxes, in the order they were raised.
    QStringList boxTexts() const {
        QStringList texts;
        for (const dlg::Box& box : responder.boxes())
            texts << box.text;
        return texts;
    }

    testenv::TempHome home;
    dlg::ScriptedResponder responder;
    QPointer<frmVeloMiners> logger;
};

// Twelve names, one per job row; row 1 holds "0" and the middle rows are blank.
const QStringList kJobNames{"Flow", "0", "Level", "", "", "", "", "", "", "", "", "Summary"};

TEST_F(TableNames, TheDialogueShowsTheRowsOfTheLoggersSeries) {
    struct Case {
        const char* model;
        QStringList labels;
        QStringList shown;
    };
    const Case cases[] = {
        {"VX422",
         {"Schedule A", "Schedule B", "Schedule C", "Schedule D", "Schedule E", "Schedule F", "Schedule G",
          "Schedule H", "Schedule I", "Schedule J", "Schedule K", "Schedule X"},
         // A stored "0" is no name.
         {"Flow", "", "Level", "", "", "", "", "", "", "", "", "Summary"}},
        {"VX722 Series 2",
         {"Schedule A", "Schedule B", "Schedule C", "Schedule D", "Schedule X"},
         {"Flow", "", "Level", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Reset for each model so that the dialogue and the tables of the previous case are gone.
        restart();
        store(QLatin1String(c.model), kJobNames);
        frmEditMDB& f = open();
        EXPECT_EQ(f.windowTitle(), QStringLiteral(" Edit Table Names"));
        EXPECT_TRUE(f.isModal());
        QStringList labels;
        QStringList shown;
        for (int i = 0; i < frmEditMDB::kRows; ++i) {
            const size_t r = static_cast<size_t>(i);
            // Rows past the series' count are hidden; only visible rows add a label and a text.
            EXPECT_EQ(f.txtMDBTableNames[r]->isVisible(), i < c.labels.size()) << i;
            if (!f.lblSchedule[r]->isVisible()) continue;
            labels << f.lblSchedule[r]->text();
            shown << f.txtMDBTableNames[r]->text();
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(shown, c.shown);
        // Ok sits below the last row shown.
        const QLineEdit* last = f.txtMDBTableNames[static_cast<size_t>(c.labels.size() - 1)];
        EXPECT_GT(f.cmdOk->y(), last->geometry().bottom());
        EXPECT_LE(f.cmdOk->geometry().bottom(), f.height());
        // Unloaded so the next case gets a new dialogue built for its model.
        frmEditMDB::unloadInstance();
    }
}

TEST_F(TableNames, ANameTakesOnlyLettersDigitsAndUnderscore) {
    store(QStringLiteral("VX422"), kJobNames);
    frmEditMDB& f = open();
    QLineEdit* box = f.txtMDBTableNames[1];

    // Typed: a character no name holds does nothing, silently.
    Type(box, QStringLiteral("Ra in.f_2 "));
    EXPECT_EQ(box->text(), QStringLiteral("Rainf_2"));
    EXPECT_TRUE(responder.boxes().empty());

    // Pasted: taken whole or not at all, and a refusal is said.
    struct Case {
        const char* paste;
        const char* after;
        bool told;
        bool overAll = false;  // pasted over the whole name, selected
    };
    // "_Z9" appended to "Rainf_2" gives 10 characters. The 26 letters would make 36, past the
    // limit of 32, and are refused.
    const Case cases[] = {
        {"x.y", "Rainf_2", true},
        {"Rain fall", "Rainf_2", true},
        {"_Z9", "Rainf_2_Z9", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "Rainf_2_Z9", true},  // past 32 characters
        {"S\xc3\xbc"
         "d",
         "Rainf_2_Z9", true},
        // Differs from the name in one character only: still a paste, refused whole and said.
        {"Rainf.2_Z9", "Rainf_2_Z9", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paste);
        responder.clear();
        // With the whole name selected, the paste replaces it; otherwise it goes after the end.
        if (c.overAll)
            box->selectAll();
        else
            box->end(false);
        Paste(box, QString::fromUtf8(c.paste));
        EXPECT_EQ(box->text(), QLatin1String(c.after));
        if (c.told) {
            ASSERT_EQ(boxTexts().size(), 1u);
            // Which characters a name may hold, so that an accented letter is not taken for one.
            EXPECT_EQ(
                boxTexts().first(),
                QStringLiteral("The pasted text was not taken: a table name holds only the letters A to Z "
                               "and a to z (without accents), the digits 0 to 9 and \"_\", at most 32 "
                               "of them.     "));
        } else {
            EXPECT_TRUE(responder.boxes().empty());
        }
    }
}

TEST_F(TableNames, OkSavesNamesThatAreUniqueInAnyCaseAmongTheRowsShown) {
    struct Case {
        const char* name;
        const char* model;
        QStringList stored;
        QStringList typed;  // per row shown
        bool refused;
        QStringList saved;  // fields 80 to 91 of found.ini after Ok
    };
    // Names are compared without regard to case, and only among the rows the series shows. Hidden
    // rows of an older logger keep their names, even names alike, and are saved unchanged.
    const Case cases[] = {
        {"two names alike", "VX422", kJobNames, {"Flow", "", "Flow"}, true, {}},
        // The database takes names without regard to case: one table.
        {"names that differ only in case", "VX422", kJobNames, {"Data", "", "data"}, true, {}},
        {"names that differ",
         "VX422",
         kJobNames,
         {"Flow", "", "Flows"},
         false,
         {"Flow", "", "Flows", "", "", "", "", "", "", "", "", "Summary"}},
        {"blank rows",
         "VX422",
         kJobNames,
         {"", "", ""},
         false,
         {"", "", "", "", "", "", "", "", "", "", "", "Summary"}},
        // Names left from another model in rows the older series does not show neither
        // take part nor change.
        {"an older logger's hidden names",
         "VX722 Series 2",
         {"A1", "", "", "", "", "Flow", "", "", "", "", "", "Flow"},
         {"Flow", "", "", "", "X1"},
         false,
         {"Flow", "", "", "", "X1", "Flow", "", "", "", "", "", "Flow"}},
        {"an older logger's names alike",
         "VX722 Series 2",
         kJobNames,
         {"Flow", "", "", "", "Flow"},
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        responder.clear();
        store(QLatin1String(c.model), c.stored);
        // Snapshots taken before any change, so a refused Ok can be shown to write nothing to the
        // file or to the tables.
        const QByteArray foundBefore = home.readFile(QStringLiteral("found.ini"));
        const QStringList tableBefore = tableNames();
        frmEditMDB& f = open();
        for (int i = 0; i < c.typed.size(); ++i)
            f.txtMDBTableNames[static_cast<size_t>(i)]->setText(c.typed[i]);
        f.cmdOk->click();
        if (c.refused) {
            EXPECT_EQ(boxTexts(), QStringList{kNotUnique});
            EXPECT_EQ(responder.boxes().front().icon(), dlg::vbCritical);
            EXPECT_EQ(responder.boxes().front().title, QStringLiteral(" veloMiner KoHaul"));
            // On a refusal the dialogue stays open with a critical message under the program's
            // title, and neither found.ini nor the table changes.
            EXPECT_TRUE(f.isVisible()) << "the dialogue stays for the names to be put right";
            EXPECT_EQ(tableNames(), tableBefore) << "a refused Ok stores nothing";
            EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), foundBefore);
        } else {
            EXPECT_TRUE(responder.boxes().empty()) << boxTexts().join('|').toStdString();
            EXPECT_FALSE(f.isVisible());
            // After an accepted Ok the dialogue is hidden, and the file and the table both hold
            // the names.
            EXPECT_EQ(foundNames(), c.saved);
            EXPECT_EQ(tableNames(), c.saved);
        }
        frmEditMDB::unloadInstance();
    }
}

TEST_F(TableNames, ClosingTheDialogueSavesNothingEvenAfterARefusedOk) {
    store(QStringLiteral("VX422"), kJobNames);
    const QByteArray foundBefore = home.readFile(QStringLiteral("found.ini"));
    const QStringList tableBefore = tableNames();
    frmEditMDB& f = open();
    // "Level" in row 0 duplicates row 2, so Ok is refused; the name is then changed and the
    // dialogue closed without a second Ok.
    f.txtMDBTableNames[0]->setText(QStringLiteral("Level"));
    f.cmdOk->click();
    EXPECT_EQ(boxTexts(), QStringList{kNotUnique});
    f.txtMDBTableNames[0]->setText(QStringLiteral("Rain"));
    f.close();
    EXPECT_EQ(tableNames(), tableBefore);
    EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), foundBefore);
}

TEST_F(TableNames, TheDatabaseButtonEditsTheWindowsLoggerAndSavesOnOk) {
    store(QStringLiteral("VX422"), kJobNames);
    // A different slot is current first, so the test shows that the button makes its own window's
    // slot current.
    vm::CurrentVeloMiner = 0;  // another window's logger was the current one
    QObject scope;
    // The timer fires only once events are processed, which happens inside cmdEditMDB_Click while
    // the dialogue is open. The lambda then renames row 1 and presses Ok. scope drops the timer if
    // it has not fired by the test's end.
    QTimer::singleShot(0, &scope, [] {
        ASSERT_TRUE(frmEditMDB::isLoaded());
        frmEditMDB& f = frmEditMDB::instance();
        f.txtMDBTableNames[1]->setText(QStringLiteral("Rain"));
        f.cmdOk->click();
    });
    logger->cmdEditMDB_Click();
    EXPECT_EQ(vm::CurrentVeloMiner, kSlot);
    // After Ok the dialogue is unloaded and found.ini holds the new row 1; options.ini is written
    // as well.
    EXPECT_FALSE(frmEditMDB::isLoaded());
    EXPECT_EQ(foundNames(),
              (QStringList{"Flow", "Rain", "Level", "", "", "", "", "", "", "", "", "Summary"}));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("options.ini"))))
        << "the button writes the options too";
}

TEST_F(TableNames, WithALanguageFileTheTextsComeFromIt) {
    modLanguage::LanguageInUse = true;
    // Each entry is set to its own number in angle brackets, so each shown text shows which entry
    // it came from.
    for (const int entry : {160, 161, 162})
        modLanguage::SetLangText(entry, QStringLiteral("<%1>").arg(entry));
    store(QStringLiteral("VX422"), kJobNames);
    frmEditMDB& f = open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("<160>"));
    EXPECT_EQ(f.cmdOk->text(), QStringLiteral("<161>"));
    f.txtMDBTableNames[0]->setText(QStringLiteral("Level"));
    f.cmdOk->click();
    // The uniqueness message is entry 162's text followed by ".     ".
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("<162>.     ")});
}

}  // namespace
