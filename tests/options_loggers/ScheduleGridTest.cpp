/*
 * Tests of a logger window's schedule grid and of its Records and description boxes, driven by
 * real key and mouse events so that the window's own handlers run. open puts a record of the given
 * model into slot kSlot, parses it, and shows the window on its unload options page with only that
 * series' grid visible, with Apply off. GridCascade runs each Case in order: start sets the
 * values, the database switch and the locks, click makes one click, and the test compares the grid
 * as GridState strings, the switch, its edit button, MdbOutput and Apply. The fixture's responder
 * records every message box the window raises, so the tests can count and read them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <string>

#include "library/Series.h"
#include "library/modLanguage.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "tests/library/SettingsTestSupport.h"

namespace dlg = platform::Dialogs;
namespace vm = modVeloMinerSettings;

namespace {

// The settings slot every test here fills and opens; vm::SettingsRecords and vm::MdbOutput are
// read and written at this index.
constexpr int kSlot = 6;

// A left click as the platform delivers it: to the widget under the mouse, passed on to
// its parent when the widget does not take it (a disabled control, say).
void LeftClick(QWidget* widget, QPoint at) {
    // Press, then release, in that order. The release carries NoButton as its button state because
    // no button is held once it is let go. sendEvent delivers each event synchronously, so the
    // widget's handlers have run before LeftClick returns.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}
// Clicks the middle of the widget's own rectangle.
void LeftClick(QWidget* widget) {
    LeftClick(widget, widget->rect().center());
}

// Sends press and release with the same key, text and modifiers. A line edit inserts the text
// argument; with Ctrl and no text, as in Paste, the key acts as a shortcut instead.
void Key(QWidget* widget, int key, const QString& text = QString(),
         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// Types into a box as the user does, one key per character.
void Type(QLineEdit* box, const QString& keys) {
    // Focused first, as typing by a user would have it.
    box->setFocus();
    // The key code is the upper-case character's code, which matches Qt's key for that character,
    // and the character itself is the text: 'a' gives Key_A with text "a".
    for (QChar c : keys)
        Key(box, c.toUpper().unicode(), QString(c));
}

void Paste(QLineEdit* box, const QString& text) {
    // The system clipboard is shared by the whole test process, so the pasted text stays there
    // after the call.
    QApplication::clipboard()->setText(text);
    box->setFocus();
    Key(box, Qt::Key_V, QString(), Qt::ControlModifier);
}

// A grid's state, one character per row. Check boxes: '0' clear, '1' set, 'x' set and
// locked (disabled), '-' clear and locked. Records boxes: 'e' enabled with the window
// background, 'd' disabled with the button face.
struct GridState {
    // Each string holds one character per row, row 0 first; the defaulted == compares all five at
    // once, so one EXPECT_EQ checks the whole grid.
    std::string selected, ulast, csv, html, records;
    bool operator==(const GridState&) const = default;
};

// Lets gtest print a GridState in a failed comparison.
std::ostream& operator<<(std::ostream& out, const GridState& s) {
    return out << "selected " << s.selected << " ulast " << s.ulast << " csv " << s.csv << " html " << s.html
               << " records " << s.records;
}

// A partly checked box counts as set. A checked box that is disabled gives 'x'; a clear one that
// is enabled gives '0'.
char BoxState(const QCheckBox* box) {
    const bool set = box->checkState() != Qt::Unchecked;
    if (box->isEnabled()) return set ? '1' : '0';
    return set ? 'x' : '-';
}

// Compares the box's Base colour with the application palette's active colours. An enabled box
// painted with the button colour, or a disabled one painted with the window colour, gives '?'. No
// expected state holds '?', so either mismatch fails the comparison.
char RecordsState(const QLineEdit* box) {
    const QColor base = box->palette().color(QPalette::Base);
    if (box->isEnabled() && base == QApplication::palette().color(QPalette::Active, QPalette::Base))
        return 'e';
    if (!box->isEnabled() && base == QApplication::palette().color(QPalette::Active, QPalette::Button))
        return 'd';
    return '?';
}

// Joins BoxState of each box in array order, so boxes[0] gives the first character.
template <size_t N>
std::string Column(const std::array<QCheckBox*, N>& boxes) {
    std::string s;
    for (const QCheckBox* box : boxes)
        s += BoxState(box);
    return s;
}

// Reads the five columns of one grid; the Records column comes from RecordsState, the others from
// Column.
template <size_t N>
GridState StateOf(const std::array<QCheckBox*, N>& selected, const std::array<QCheckBox*, N>& ulast,
                  const std::array<QCheckBox*, N>& csv, const std::array<QCheckBox*, N>& html,
                  const std::array<QLineEdit*, N>& records) {
    std::string shown;
    for (const QLineEdit* box : records)
        shown += RecordsState(box);
    return {Column(selected), Column(ulast), Column(csv), Column(html), shown};
}

// '1' gives 1 and any other character gives 0. digits must hold at least N characters, since the
// first N are read by index. For example, "10100" with N = 5 gives {1, 0, 1, 0, 0}.
template <size_t N>
std::array<int, N> Values(const char* digits) {
    std::array<int, N> values{};
    for (size_t i = 0; i < N; ++i)
        values[i] = digits[i] == '1' ? 1 : 0;
    return values;
}

// The control that click() targets; only HtmlBox uses Case::row.
enum class Click { Frame, UlastHeader, CsvHeader, HtmlHeader, HtmlBox, Mdb };

// A start state of the logger's grid (values only; the locks follow from them as the
// window's opening leaves them), a click, and the grid and database states after it.
struct Case {
    const char* name;
    // Chooses the grid through series::IsJobSeries: the job grid's 12 rows or the older grid's 5.
    const char* model;
    // One character per row, as read by Values; each string is as long as the chosen grid has
    // rows.
    const char *selected, *ulast, *csv, *html;
    // The database switch and MdbOutput at the start.
    bool mdb;
    Click click;
    int row;  // the HTML box clicked
    GridState after;
    // The expected switch state; the test also expects the edit button enabled and MdbOutput set
    // to "1" exactly when this is true.
    bool mdbAfter;
    // start leaves Apply off, so true means the click changed something on the page.
    bool applyAfter;
};

// gtest prints a failing parameter through this, so the report names the case instead of dumping
// its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ScheduleGridTest : public settingstest::SettingsTest {
protected:
    void TearDown() override {
        // A test switches the language file on; this is reset before the base TearDown so later
        // tests run without it.
        modLanguage::LanguageInUse = false;
        SettingsTest::TearDown();
    }

    // The window of a slot whose record is the given model's, shown as the opening
    // leaves it: Apply disabled.
    frmVeloMiners& open(const char* model) {
        // The record is written and parsed into the slot before the window is constructed, so the
        // window finds the model's record when it is built.
        QStringList fields = settingstest::JobLoggerFields(QString());
        fields[1] = QLatin1String(model);
        vm::SettingsRecords[kSlot] = settingstest::Record(fields);
        vm::ParseVeloMinerSettings(kSlot);
        // window is a QPointer, so it reads null once a test deletes the window, instead of
        // pointing at freed memory.
        window = new frmVeloMiners(kSlot);
        window->show();
        // The unload options page with the grid of the model, as the opener shows it.
        window->tsVelominers->setCurrentWidget(window->fraUnloadOptions);
        // Only one grid is made visible, but both exist; some tests read or write the hidden
        // grid's controls.
        const bool job = series::IsJobSeries(QLatin1String(model));
        window->fraVX422Schedules->setVisible(job);
        window->fraVX722Schedules->setVisible(!job);
        // Lets the show take effect before the tests use geometry: clickFrame needs the frame's
        // size and its children's places. Apply is then switched off so that only later changes
        // can turn it on.
        QApplication::processEvents();
        window->cmdApply->setEnabled(false);
        return *window;
    }

    // The page holding these values with its locks, the database switch as given.
    void start(const Case& c) {
        frmVeloMiners& w = open(c.model);
        // A non-empty description; the description tests show the database switch stays disabled
        // while the description is empty.
        vm::VeloMinerFormValues v;
        v.description = QStringLiteral("Weir");
        if (series::IsJobSeries(QLatin1String(c.model))) {
            v.vx422Selected = Values<12>(c.selected);
            v.vx422Ulast = Values<12>(c.ulast);
            v.vx422Csv = Values<12>(c.csv);
            v.vx422Html = Values<12>(c.html);
        } else {
            v.vx722Selected = Values<5>(c.selected);
            v.vx722Ulast = Values<5>(c.ulast);
            v.vx722Csv = Values<5>(c.csv);
            v.vx722Html = Values<5>(c.html);
        }
        w.setFormValues(v);
        {
            // The blocker keeps setChecked from running the switch's handler, so neither MdbOutput
            // nor the CSV locks change here. ShowGridLocks then sets the locks, and MdbOutput is
            // written by hand to match the switch.
            const QSignalBlocker quiet(w.chkMdb);
            w.chkMdb->setChecked(c.mdb);
        }
        w.ShowGridLocks();
        vm::MdbOutput[kSlot] = c.mdb ? QStringLiteral("1") : QStringLiteral("0");
        // Switched off last, after every setup step, so applyAfter measures only the click.
        w.cmdApply->setEnabled(false);
    }

    GridState jobGrid() const {
        return StateOf(window->chkVX422, window->chkVX422Ulast, window->chkVX422CSV, window->chkVX422HTML,
                       window->txtVX422);
    }
    GridState olderGrid() const {
        return StateOf(window->chkVX722, window->chkVX722Ulast, window->chkVX722CSV, window->chkVX722HTML,
                       window->txtVX722);
    }
    // The grid of the model's series, chosen the same way as in open.
    GridState grid(const char* model) const {
        return series::IsJobSeries(QLatin1String(model)) ? jobGrid() : olderGrid();
    }

    // A left click on the frame itself, away from every control.
    static void clickFrame(QGroupBox* frame) {
        // Scans from the bottom-right corner, one pixel in from each edge, up and left for the
        // first point with no child widget, and clicks there; the return ends both loops. If every
        // point is covered, the test fails.
        for (int y = frame->height() - 2; y > 0; --y)
            for (int x = frame->width() - 2; x > 0; --x)
                if (!frame->childAt(x, y)) return LeftClick(frame, QPoint(x, y));
        FAIL() << "no free place on the frame";
    }

    void click(const Case& c) {
        const bool job = series::IsJobSeries(QLatin1String(c.model));
        frmVeloMiners& w = *window;
        // Headers are labels and get mouse events; HtmlBox and Mdb use QAbstractButton::click,
        // which toggles the box and emits its signals. .at(row) throws if the row lies past the
        // grid's rows.
        switch (c.click) {
            case Click::Frame:
                return clickFrame(job ? w.fraVX422Schedules : w.fraVX722Schedules);
            case Click::UlastHeader:
                return LeftClick(job ? w.lblULAST4 : w.lblUlast7);
            case Click::CsvHeader:
                return LeftClick(job ? w.lblCSV4 : w.lblCSV7);
            case Click::HtmlHeader:
                return LeftClick(job ? w.lblHTML4 : w.lblHTML7);
            case Click::HtmlBox: {
                const auto row = static_cast<size_t>(c.row);
                return (job ? w.chkVX422HTML.at(row) : w.chkVX722HTML.at(row))->click();
            }
            case Click::Mdb:
                return w.chkMdb->click();
        }
    }

    // Records the message boxes the window raises; tests read them through boxes() and empty the
    // record with clear().
    dlg::ScriptedResponder responder;
    QPointer<frmVeloMiners> window;
};

// The older series: 5 rows, threshold 3. Start values: selected, ULAST, CSV, HTML, database.
// clang-format off
const Case kOlderCases[] = {
    {"frame with two schedules set sets all five",
     "VX722", "10100", "00000", "00000", "00000", false, Click::Frame, 0,
     {"11111", "00000", "00000", "00000", "ddddd"}, false, true},
    {"frame with three schedules set clears all five",
     "VX722", "10101", "00000", "00000", "00000", false, Click::Frame, 0,
     {"00000", "00000", "00000", "00000", "ddddd"}, false, true},
    {"an HTML box set locks ULAST and CSV of its row set and opens its Records box",
     "VX722", "11111", "10000", "01000", "00000", false, Click::HtmlBox, 2,
     {"11111", "10x00", "01x00", "00100", "ddedd"}, false, true},
    {"an HTML box cleared unlocks ULAST and CSV still set and shuts its Records box",
     "VX722", "11111", "00100", "00100", "00100", false, Click::HtmlBox, 2,
     {"11111", "00100", "00100", "00000", "ddddd"}, false, true},
    {"an HTML box set with the database on: CSV stays locked on every row",
     "VX722", "00000", "00000", "11111", "00000", true, Click::HtmlBox, 0,
     {"00000", "x0000", "xxxxx", "10000", "edddd"}, true, true},
    {"ULAST header with three HTML rows only ever clears the two others",
     "VX722", "00000", "11111", "11100", "11100", false, Click::UlastHeader, 0,
     {"00000", "xxx00", "xxx00", "11100", "eeedd"}, false, true},
    {"ULAST header with three HTML rows and the others clear leaves them clear",
     "VX722", "00000", "11100", "11100", "11100", false, Click::UlastHeader, 0,
     {"00000", "xxx00", "xxx00", "11100", "eeedd"}, false, true},
    {"ULAST header with two set sets all",
     "VX722", "00000", "01001", "00000", "00000", false, Click::UlastHeader, 0,
     {"00000", "11111", "00000", "00000", "ddddd"}, false, true},
    {"CSV header with three set clears the rows without HTML",
     "VX722", "00000", "10000", "11100", "10000", false, Click::CsvHeader, 0,
     {"00000", "x0000", "x0000", "10000", "edddd"}, false, true},
    {"CSV header with two set sets the rows without HTML",
     "VX722", "00000", "00000", "00010", "00000", false, Click::CsvHeader, 0,
     {"00000", "00000", "11111", "00000", "ddddd"}, false, true},
    {"CSV header with the database on does nothing, Apply stays off",
     "VX722", "00000", "00000", "11111", "00000", true, Click::CsvHeader, 0,
     {"00000", "00000", "xxxxx", "00000", "ddddd"}, true, false},
    {"HTML header with two set sets every HTML box, all locked",
     "VX722", "00000", "01001", "01001", "01001", false, Click::HtmlHeader, 0,
     {"00000", "xxxxx", "xxxxx", "11111", "eeeee"}, false, true},
    {"HTML header with three set clears them, ULAST and CSV stay set and open",
     "VX722", "00000", "11100", "11100", "11100", false, Click::HtmlHeader, 0,
     {"00000", "11100", "11100", "00000", "ddddd"}, false, true},
    {"database on sets and locks CSV of the rows without HTML",
     "VX722", "00000", "10100", "10100", "00100", false, Click::Mdb, 0,
     {"00000", "10x00", "xxxxx", "00100", "ddedd"}, true, true},
    {"database off clears and opens them, HTML rows keep CSV locked",
     "VX722", "00000", "00100", "11111", "00100", true, Click::Mdb, 0,
     {"00000", "00x00", "00x00", "00100", "ddedd"}, false, true},
};
// clang-format on

// The job-based series: 12 rows, threshold 6.
// clang-format off
const Case kJobCases[] = {
    {"frame with five schedules set sets all twelve",
     "VX422", "101010101000", "000000000000", "000000000000", "000000000000", false, Click::Frame, 0,
     {"111111111111", "000000000000", "000000000000", "000000000000", "dddddddddddd"}, false, true},
    {"frame with six schedules set clears all twelve",
     "VX422", "101010101010", "000000000000", "000000000000", "000000000000", false, Click::Frame, 0,
     {"000000000000", "000000000000", "000000000000", "000000000000", "dddddddddddd"}, false, true},
    {"ULAST header with five set sets the rows without HTML",
     "VX422", "000000000000", "111110000000", "100000000000", "100000000000", false, Click::UlastHeader, 0,
     {"000000000000", "x11111111111", "x00000000000", "100000000000", "eddddddddddd"}, false, true},
    {"ULAST header with six set clears the rows without HTML",
     "VX422", "000000000000", "111111000000", "100000000000", "100000000000", false, Click::UlastHeader, 0,
     {"000000000000", "x00000000000", "x00000000000", "100000000000", "eddddddddddd"}, false, true},
    {"CSV header with five set sets all",
     "VX422", "000000000000", "000000000000", "000001111100", "000000000000", false, Click::CsvHeader, 0,
     {"000000000000", "000000000000", "111111111111", "000000000000", "dddddddddddd"}, false, true},
    {"CSV header with six set clears all",
     "VX422", "000000000000", "000000000000", "000001111110", "000000000000", false, Click::CsvHeader, 0,
     {"000000000000", "000000000000", "000000000000", "000000000000", "dddddddddddd"}, false, true},
    {"CSV header with the database on does nothing",
     "VX422", "000000000000", "000000000000", "111111111111", "000000000000", true, Click::CsvHeader, 0,
     {"000000000000", "000000000000", "xxxxxxxxxxxx", "000000000000", "dddddddddddd"}, true, false},
    {"HTML header with five set sets all",
     "VX422", "000000000000", "111110000000", "111110000000", "111110000000", false, Click::HtmlHeader, 0,
     {"000000000000", "xxxxxxxxxxxx", "xxxxxxxxxxxx", "111111111111", "eeeeeeeeeeee"}, false, true},
    {"HTML header with six set clears all",
     "VX422", "000000000000", "111111000000", "111111000000", "111111000000", false, Click::HtmlHeader, 0,
     {"000000000000", "111111000000", "111111000000", "000000000000", "dddddddddddd"}, false, true},
    {"an HTML box on row X locks its ULAST and CSV",
     "VX422", "000000000001", "000000000000", "000000000000", "000000000000", false, Click::HtmlBox, 11,
     {"000000000001", "00000000000x", "00000000000x", "000000000001", "ddddddddddde"}, false, true},
    {"database on locks CSV of the job rows without HTML",
     "VX422", "000000000000", "010000000000", "010000000000", "010000000000", false, Click::Mdb, 0,
     {"000000000000", "0x0000000000", "xxxxxxxxxxxx", "010000000000", "dedddddddddd"}, true, true},
};
// clang-format on

class GridCascade : public ScheduleGridTest, public ::testing::WithParamInterface<Case> {};

TEST_P(GridCascade, AClickGivesTheStatesOfItsRules) {
    // The steps run in a fixed order: start fixes the values, click acts, then every expectation
    // is read from the window and from MdbOutput.
    const Case& c = GetParam();
    SCOPED_TRACE(c.name);
    start(c);
    click(c);
    EXPECT_EQ(grid(c.model), c.after);
    EXPECT_EQ(window->chkMdb->isChecked(), c.mdbAfter);
    // The database edit button is expected to follow the switch: enabled exactly when the database
    // is on.
    EXPECT_EQ(window->cmdEditMDB->isEnabled(), c.mdbAfter);
    EXPECT_EQ(vm::MdbOutput[kSlot], c.mdbAfter ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(window->cmdApply->isEnabled(), c.applyAfter);
    // No case in either table expects a message.
    EXPECT_TRUE(responder.boxes().empty());
}

// Gives names such as "VX722_3": the model and the case's index. gtest names may hold only
// letters, digits and underscores, so the spaced case names cannot serve.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.model) + "_" + std::to_string(info.index);
}

// Both tables run through the same test body; the model in each case chooses the grid.
INSTANTIATE_TEST_SUITE_P(OlderSeries, GridCascade, ::testing::ValuesIn(kOlderCases), CaseName);
INSTANTIATE_TEST_SUITE_P(JobSeries, GridCascade, ::testing::ValuesIn(kJobCases), CaseName);

}  // namespace

namespace {

// For VX422 the click locks the job grid's CSV column set and leaves the older grid clear. For
// VX727 it is the reverse. The series of the model decides which grid the database rule touches.
TEST_F(ScheduleGridTest, TheDatabaseRuleWorksOnTheRowsOfTheLoggersSeriesAndIsWrittenAtTheClick) {
    struct Series {
        const char* model;
        std::string jobCsv, olderCsv;
    };
    for (const Series& s :
         {Series{"VX422", "xxxxxxxxxxxx", "00000"}, Series{"VX727", "000000000000", "xxxxx"}}) {
        SCOPED_TRACE(s.model);
        frmVeloMiners& w = open(s.model);
        // Typed in first because the switch stays disabled while the description is empty; the
        // assertion below depends on it.
        Type(w.txtDescription, QStringLiteral("Weir"));
        ASSERT_TRUE(w.chkMdb->isEnabled());
        // Cleared by hand, so a "1" after the click can only come from the click.
        vm::MdbOutput[kSlot] = QStringLiteral("0");
        w.chkMdb->click();
        EXPECT_EQ(vm::MdbOutput[kSlot], QStringLiteral("1"));
        EXPECT_EQ(jobGrid().csv, s.jobCsv);
        EXPECT_EQ(olderGrid().csv, s.olderCsv);
        // Closed without a save: the choice stays in the logger's table.
        delete window;
        EXPECT_EQ(vm::MdbOutput[kSlot], QStringLiteral("1"));
    }
}

TEST_F(ScheduleGridTest, AClickOnALockedControlOfTheFrameIsNoClickOnTheFrame) {
    frmVeloMiners& w = open("VX722");
    // Setting the HTML box of row 0 locks ULAST on that row; Apply is then switched off, so any
    // further change would show.
    w.chkVX722HTML[0]->click();
    ASSERT_FALSE(w.chkVX722Ulast[0]->isEnabled());
    w.cmdApply->setEnabled(false);
    // Clicks on a locked ULAST box and on the shut Records box of row 3 must select nothing and
    // leave Apply off. A real click on free frame space then selects all five rows, since none of
    // the five were set.
    LeftClick(w.chkVX722Ulast[0]);
    LeftClick(w.txtVX722[3]);  // shut: no HTML on its row
    EXPECT_EQ(olderGrid().selected, "00000");
    EXPECT_FALSE(w.cmdApply->isEnabled());
    clickFrame(w.fraVX722Schedules);
    EXPECT_EQ(olderGrid().selected, "11111");
}

TEST_F(ScheduleGridTest, ALetterTypedIntoARecordsBoxGetsOneMessageAndLeavesTheDigits) {
    for (const char* model : {"VX43", "VX737"}) {
        SCOPED_TRACE(model);
        frmVeloMiners& w = open(model);
        const bool job = series::IsJobSeries(QLatin1String(model));
        (job ? w.chkVX422HTML[1] : w.chkVX722HTML[1])->click();
        QLineEdit* box = job ? w.txtVX422[1] : w.txtVX722[1];
        box->clear();
        w.cmdApply->setEnabled(false);
        responder.clear();
        // "25" is taken and 'x' raises one message. PumpUntil waits for the text to become "25",
        // so the letter leaves the box only after the key event has been handled.
        Type(box, QStringLiteral("25x"));
        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].text, QStringLiteral("Invalid Character.     "));
        EXPECT_EQ(responder.boxes()[0].flags, dlg::vbOKOnly | dlg::vbCritical);
        EXPECT_EQ(responder.boxes()[0].title, dlg::DefaultTitle());
        EXPECT_TRUE(testenv::PumpUntil([&] { return box->text() == QStringLiteral("25"); }));
        // The cursor stays after the two digits. Pumping the events must not raise a second
        // message.
        EXPECT_EQ(box->cursorPosition(), 2);
        EXPECT_EQ(responder.boxes().size(), 1u);
        EXPECT_TRUE(w.cmdApply->isEnabled());
        delete window;
    }
}

// Pasted or dropped text in a Records box of either grid is the guard's, never one message a
// character: taken without what is not a digit, or refused whole, with one message.
TEST_F(ScheduleGridTest, TextPastedOrDroppedIntoARecordsBoxGetsOneMessage) {
    // The message expected when the digits of a paste are kept and the letters "a" and "b" are
    // dropped.
    const QString without = QStringLiteral(
        "The pasted text was taken into the Records box without \"a\" and \"b\", which it cannot hold.     ");
    const QString letters = QStringLiteral("abcdefghij");
    // Builds the quoted list of the ten letters. After the loop it ends in ", "; chop removes
    // that. The last ", " is then replaced by " and ", which gives "a", "b", …, "i" and "j".
    QString letterWords;
    for (const QChar c : letters)
        letterWords += QLatin1Char('"') + c + QLatin1Char('"') + QStringLiteral(", ");
    letterWords.chop(2);
    letterWords.replace(letterWords.lastIndexOf(QStringLiteral(", ")), 2, QStringLiteral(" and "));
    const QString noneTaken = QStringLiteral("The pasted text was not taken: the Records box cannot hold ") +
                              letterWords + QStringLiteral(".     ");
    // 3000 characters cycling through the ten letters (i % 10). The case expects the same
    // noneTaken text as the ten letters alone, so the message names each character once however
    // often it occurs.
    QString many;
    for (int i = 0; i < 3000; ++i)
        many += letters.at(i % letters.size());
    struct Edit {
        const char* name;
        bool job;
        const char* before;
        QString pasted;
        bool dropped;
        const char* after;
        QString box;
    };
    const Edit edits[] = {
        {"digits among letters", false, "", QStringLiteral("1a2b"), false, "12", without},
        {"letters only", false, "7", letters, false, "7", noneTaken},
        {"three thousand letters", false, "7", many, false, "7", noneTaken},
        {"dropped", false, "", QStringLiteral("1a2b"), true, "12", without},
        {"into the job grid, too long", true, "", QStringLiteral("98765"), false, "",
         QStringLiteral("The pasted text was not taken: the Records box holds at most 4 digits.     ")},
        {"into the job grid, dropped", true, "", QStringLiteral("a1b2"), true, "12", without},
    };
    // One window serves every edit; each edit's job flag picks the grid, and the job model's
    // window is used for both grids.
    frmVeloMiners& w = open("VX422");
    for (const Edit& c : edits) {
        SCOPED_TRACE(c.name);
        (c.job ? w.chkVX422HTML[0] : w.chkVX722HTML[0])->setChecked(true);
        QLineEdit* box = c.job ? w.txtVX422[0] : w.txtVX722[0];
        box->setText(QLatin1String(c.before));
        responder.clear();
        if (c.dropped) {
            // A drag entering the box, then a drop at its centre, both delivered synchronously
            // with the text as MIME data.
            QMimeData dragged;
            dragged.setText(c.pasted);
            QDragEnterEvent enter(box->rect().center(), Qt::CopyAction | Qt::MoveAction, &dragged,
                                  Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            QDropEvent drop(QPointF(box->rect().center()), Qt::CopyAction | Qt::MoveAction, &dragged,
                            Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &drop);
            // A copy leaves the dragged text at its source; a move would remove it there.
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "what was dragged stays where it was";
        } else {
            // The cursor goes to the end with no selection, so the paste goes after the text
            // already there: "7" followed by refused letters stays "7".
            box->end(false);
            Paste(box, c.pasted);
        }
        // Lets deferred work finish before the text and the single message are checked.
        platform::PumpForMs(20);
        EXPECT_EQ(box->text(), QLatin1String(c.after));
        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_EQ(responder.boxes()[0].text.toStdString(), c.box.toStdString());
    }
}

// A text the program puts into a Records box (a stored one) is the box's rule's: one message
// for each character other than a digit, in the language in use, and only those leave it.
TEST_F(ScheduleGridTest, OnlyTheNonDigitsLeaveARecordsBoxWhereverTheyStand) {
    // The older model's window, yet the test writes to the hidden job grid's box: text set by the
    // program is checked too.
    frmVeloMiners& w = open("VX722");
    modLanguage::LanguageInUse = true;
    // The test expects the message to be the text set at this entry, followed by ".     ".
    modLanguage::SetLangText(533, QStringLiteral("Zeichen ung\u00fcltig"));
    responder.clear();
    // One non-digit, so one message, which is raised during setText itself; the space leaves the
    // box only later, while events are pumped.
    w.txtVX422[5]->setText(QStringLiteral("3 0"));
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, QStringLiteral("Zeichen ung\u00fcltig.     "));
    EXPECT_TRUE(testenv::PumpUntil([&] { return w.txtVX422[5]->text() == QStringLiteral("30"); }));
    // The entry is emptied so that later tests do not see it; TearDown resets LanguageInUse.
    modLanguage::SetLangText(533, QString());
}

TEST_F(ScheduleGridTest, AJobRecordsBoxTakesFourCharactersAndAnEmptiedBoxNoMessage) {
    frmVeloMiners& w = open("VX422");
    w.chkVX422HTML[2]->click();
    QLineEdit* box = w.txtVX422[2];
    box->clear();
    // Five typed digits in a job Records box keep the first four, "1234", without a message.
    Type(box, QStringLiteral("12345"));
    EXPECT_EQ(box->text(), QStringLiteral("1234"));
    EXPECT_TRUE(responder.boxes().empty());
    // Pasted text that does not fit is not taken, and the user is told.
    box->clear();
    // A paste that would exceed four digits is refused whole: the box stays empty and the user is
    // told.
    Paste(box, QStringLiteral("98765"));
    EXPECT_EQ(box->text(), QString());
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_TRUE(responder.boxes()[0].text.contains(QStringLiteral("at most 4 digits")));
    responder.clear();
    // A stored text is shown whole, never cut to fit.
    box->setText(QStringLiteral("25000"));
    EXPECT_EQ(box->text(), QStringLiteral("25000"));
    box->selectAll();
    // Deleting the whole selection empties the box without any message.
    Key(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QString());
    // The older grid's boxes have no limit.
    w.chkVX722HTML[0]->click();
    w.txtVX722[0]->clear();
    Type(w.txtVX722[0], QStringLiteral("123456"));
    EXPECT_EQ(w.txtVX722[0]->text(), QStringLiteral("123456"));
    EXPECT_TRUE(responder.boxes().empty());
}

TEST_F(ScheduleGridTest, ACharacterOutsideTheDescriptionsSetIsRefusedAsItIsTyped) {
    frmVeloMiners& w = open("VX422");
    // The database switch is disabled while the description is empty.
    ASSERT_FALSE(w.chkMdb->isEnabled());
    // The space, '-', '$' and the accented letter are dropped silently, leaving "Abcd_9" with the
    // cursor after its six characters. The first character taken enables the switch and Apply.
    Type(w.txtDescription, QStringLiteral("Ab c-d$_9\u00e9"));
    EXPECT_EQ(w.txtDescription->text(), QStringLiteral("Abcd_9"));
    EXPECT_EQ(w.txtDescription->cursorPosition(), 6);
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_TRUE(w.chkMdb->isEnabled());
    EXPECT_TRUE(w.cmdApply->isEnabled());
    // 6 characters plus 30 typed would be 36; typing stops at 32 without a message.
    Type(w.txtDescription, QString(30, QLatin1Char('z')));
    EXPECT_EQ(w.txtDescription->text().size(), 32);
    EXPECT_TRUE(responder.boxes().empty());
    // A refused character typed into an empty box leaves the database switch off.
    w.txtDescription->clear();
    // A refused character leaves the box empty, so the switch stays disabled.
    Type(w.txtDescription, QStringLiteral("$"));
    EXPECT_EQ(w.txtDescription->text(), QString());
    EXPECT_FALSE(w.chkMdb->isEnabled());
}

TEST_F(ScheduleGridTest, PastedDescriptionTextThatCannotBeTakenIsRefusedWithAMessage) {
    frmVeloMiners& w = open("VX422");
    Type(w.txtDescription, QStringLiteral("Pond"));
    struct Paste_ {
        const char* text;
        const char* after;
        bool told;
    };
    // Starting from "Pond" (4 characters): "Lake$1" is refused for '$'. "_North2" is taken, giving
    // 11 characters. Then 22 letters would make 33 and are refused, while 21 make exactly 32 and
    // are taken.
    for (const Paste_& p : {Paste_{"Lake$1", "Pond", true}, Paste_{"_North2", "Pond_North2", false},
                            Paste_{"ABCDEFGHIJKLMNOPQRSTUV", "Pond_North2", true},
                            Paste_{"ABCDEFGHIJKLMNOPQRSTU", "Pond_North2ABCDEFGHIJKLMNOPQRSTU", false}}) {
        SCOPED_TRACE(p.text);
        responder.clear();
        Paste(w.txtDescription, QLatin1String(p.text));
        EXPECT_EQ(w.txtDescription->text(), QLatin1String(p.after));
        ASSERT_EQ(responder.boxes().size(), p.told ? 1u : 0u);
        if (p.told) {
            EXPECT_TRUE(responder.boxes()[0].text.contains(QStringLiteral("not taken")));
            // Description refusals use the exclamation icon, where the Records box uses the
            // critical one.
            EXPECT_EQ(responder.boxes()[0].flags, dlg::vbOKOnly | dlg::vbExclamation);
        }
    }
}

// A description refused for an accented letter says which characters a description may
// hold, both for pasted text and for a description the window cannot store.
TEST_F(ScheduleGridTest, ARefusedDescriptionSaysWhichCharactersItMayHold) {
    frmVeloMiners& w = open("VX422");
    const QString may =
        QStringLiteral("the letters A to Z and a to z (without accents), the digits 0 to 9 and \"_\"");
    Type(w.txtDescription, QStringLiteral("Wehr"));
    // The accented letter refuses the whole paste, and the message names the characters allowed
    // and the 32 limit.
    Paste(w.txtDescription, QStringLiteral("S\u00fcd"));
    EXPECT_EQ(w.txtDescription->text(), QStringLiteral("Wehr"));
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text.toStdString(),
              (QStringLiteral("The pasted text was not taken: the description holds only ") + may +
               QStringLiteral(", at most 32 of them.     "))
                  .toStdString());

    // A description put there as the record holds it (a found.ini written by hand).
    responder.clear();
    // Text set by the program is not filtered as it is set; Apply then refuses it, naming the
    // offending character.
    w.txtDescription->setText(QStringLiteral("Wehr_S\u00fcd"));
    w.cmdApply_Click();
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text.toStdString(),
              (QStringLiteral("The description \"Wehr_S\u00fcd\" holds characters a description cannot hold: "
                              "\"\u00fc\". A description holds only ") +
               may + QStringLiteral(". Please change it; nothing was saved.     "))
                  .toStdString());
}

TEST_F(ScheduleGridTest, EmptyingTheDescriptionSwitchesTheDatabaseOff) {
    frmVeloMiners& w = open("VX722");
    // Row 3's HTML box is set before the database is switched on, so that row's CSV stays locked
    // for a reason other than the database.
    w.chkVX722HTML[3]->click();
    Type(w.txtDescription, QStringLiteral("Weir"));
    w.chkMdb->click();
    ASSERT_EQ(olderGrid().csv, "xxxxx");
    ASSERT_EQ(vm::MdbOutput[kSlot], QStringLiteral("1"));
    w.txtDescription->selectAll();
    // Emptying the description turns the switch off, disables it and its edit button, and writes
    // "0" to MdbOutput. CSV is cleared and opened on the rows without HTML; row 3 keeps its lock,
    // giving "000x0".
    Key(w.txtDescription, Qt::Key_Backspace);
    EXPECT_FALSE(w.chkMdb->isChecked());
    EXPECT_FALSE(w.chkMdb->isEnabled());
    EXPECT_FALSE(w.cmdEditMDB->isEnabled());
    EXPECT_EQ(vm::MdbOutput[kSlot], QStringLiteral("0"));
    EXPECT_EQ(olderGrid().csv, "000x0");
}

TEST_F(ScheduleGridTest, EveryBoxEnablesApplyOnlyWhenItsValueChanges) {
    frmVeloMiners& w = open("VX422");
    // Boxes of both grids and of the sending options, including boxes in the hidden grid.
    for (QCheckBox* box : {w.chkVX422C, w.chkVX422X, w.chkVX422Ulast[4], w.chkVX422CSV[7], w.chkVX722D,
                           w.chkVX722Ulast[1], w.chkVX722CSV[3], w.chkVX422HTML[0], w.chkVX722HTML[4],
                           w.chkSendUnloadViaEmail, w.chkSendUnloadViaFTP}) {
        SCOPED_TRACE(box->objectName().toStdString());
        w.cmdApply->setEnabled(false);
        // Setting the state it already has must not count as a change.
        box->setCheckState(box->checkState());
        EXPECT_FALSE(w.cmdApply->isEnabled());
        box->click();
        EXPECT_TRUE(w.cmdApply->isEnabled());
    }
    for (QLineEdit* box : {w.txtVX422[0], w.txtVX722[0], w.txtDescription}) {
        SCOPED_TRACE(box->objectName().toStdString());
        w.cmdApply->setEnabled(false);
        // The same for text: the unchanged text leaves Apply off, while an appended '7', a digit
        // the Records boxes accept, turns it on.
        box->setText(box->text());
        EXPECT_FALSE(w.cmdApply->isEnabled());
        box->setText(box->text() + QLatin1Char('7'));
        EXPECT_TRUE(w.cmdApply->isEnabled());
    }
    EXPECT_TRUE(responder.boxes().empty());
}

TEST_F(ScheduleGridTest, SavedValuesPutBackStandExactlyWithTheLocksTheyCall) {
    frmVeloMiners& w = open("VX422");
    vm::MdbOutput[kSlot] = QStringLiteral("1");
    vm::VeloMinerFormValues v;
    // An HTML row whose ULAST and CSV are stored clear: they come back clear and locked ('-'), not
    // set.
    v.vx422Html[2] = 1;  // ULAST and CSV stored clear on an HTML row
    v.vx422Records[2] = QStringLiteral("250");
    // A stored 2 comes back unchanged from formValues; it is not turned into 1.
    v.vx722Selected = {1, 0, 2, 0, 1};
    v.description = QStringLiteral("Weir");
    w.setFormValues(v);
    const vm::VeloMinerFormValues back = w.formValues();
    EXPECT_EQ(back.vx422Ulast, v.vx422Ulast);
    EXPECT_EQ(back.vx422Csv, v.vx422Csv);
    EXPECT_EQ(back.vx722Selected, v.vx722Selected);
    EXPECT_EQ(jobGrid(),
              (GridState{"000000000000", "00-000000000", "00-000000000", "001000000000", "ddeddddddddd"}));
    // Putting values back leaves Apply off, and leaves the slot's MdbOutput as it was.
    EXPECT_TRUE(w.chkMdb->isEnabled());
    EXPECT_FALSE(w.cmdApply->isEnabled());
    EXPECT_EQ(vm::MdbOutput[kSlot], QStringLiteral("1"));
}

}  // namespace
