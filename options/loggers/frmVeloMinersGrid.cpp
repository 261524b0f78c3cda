#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "library/Series.h"
#include "library/modLanguage.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/TypingGuard.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/PanelWindows.h"
#include "platform/Dialogs.h"
#include "platform/NamedControl.h"

// The schedule and output grids of the unload options page and the page's rules: what
// is unloaded per schedule and what is made of it, kept consistent by locks, toggles on
// the frames and column headers, and the character rules of the Records boxes and of the
// description.

namespace {

namespace dlg = platform::Dialogs;
namespace vm = modVeloMinerSettings;

using loggerwindow::TypingGuard;
using vm::kDescriptionLength;
using vm::kJobRecordsLength;

// The description names the logger's database and files.
bool InDescriptionCharset(QChar c) {
    return vm::kDescriptionCharset.contains(c);
}

bool IsDecimalDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The controls of one grid, row by row.
template <size_t N>
struct Rows {
    const std::array<QCheckBox*, N>& selected;
    const std::array<QCheckBox*, N>& ulast;
    const std::array<QCheckBox*, N>& csv;
    const std::array<QCheckBox*, N>& html;
    const std::array<QLineEdit*, N>& records;
};

Rows<12> JobRows(const frmVeloMiners& w) {
    return {w.chkVX422, w.chkVX422Ulast, w.chkVX422CSV, w.chkVX422HTML, w.txtVX422};
}

Rows<5> OlderRows(const frmVeloMiners& w) {
    return {w.chkVX722, w.chkVX722Ulast, w.chkVX722CSV, w.chkVX722HTML, w.txtVX722};
}

// A toggle clears its column when at least this many of the grid's boxes are set.
template <size_t N>
constexpr int kThreshold = N == 12 ? 6 : 3;

bool IsSet(const QCheckBox* box) {
    return box->checkState() != Qt::Unchecked;
}

// The box's own rule runs only when its value really changes.
void SetValue(QCheckBox* box, bool set) {
    box->setCheckState(set ? Qt::Checked : Qt::Unchecked);
}

template <size_t N>
int CountSet(const std::array<QCheckBox*, N>& boxes) {
    return static_cast<int>(std::count_if(boxes.begin(), boxes.end(), IsSet));
}

// A row with HTML keeps ULAST and CSV set and locked and its Records box open; any other
// row has its Records box shut, ULAST open, and CSV open unless the database takes it.
template <size_t N>
void ShowLocks(const frmVeloMiners& w, const Rows<N>& g) {
    for (size_t i = 0; i < N; ++i) {
        const bool html = IsSet(g.html[i]);
        panel::ShowTextBoxEnabled(g.records[i], html);
        g.ulast[i]->setEnabled(!html);
        g.csv[i]->setEnabled(!html && !IsSet(w.chkMdb));
    }
}

// A click on any HTML box: every row of the grid gets the locks of its HTML box.
template <size_t N>
void HtmlRule(const frmVeloMiners& w, const Rows<N>& g) {
    w.cmdApply->setEnabled(true);
    for (size_t i = 0; i < N; ++i) {
        if (!IsSet(g.html[i])) {
            panel::ShowTextBoxEnabled(g.records[i], false);
            if (!IsSet(w.chkMdb)) g.csv[i]->setEnabled(true);
            g.ulast[i]->setEnabled(true);
        } else {
            panel::ShowTextBoxEnabled(g.records[i], true);
            if (!IsSet(w.chkMdb)) {
                SetValue(g.csv[i], true);
                g.csv[i]->setEnabled(false);
            }
            SetValue(g.ulast[i], true);
            g.ulast[i]->setEnabled(false);
        }
    }
}

// The database is filled from the CSV data: with it on, every row without HTML writes
// CSV and cannot be switched back; with it off, those rows start cleared and open.
template <size_t N>
void DatabaseRows(const Rows<N>& g, bool database) {
    for (size_t i = 0; i < N; ++i) {
        if (IsSet(g.html[i])) continue;
        SetValue(g.csv[i], database);
        g.csv[i]->setEnabled(!database);
    }
}

// Sets or clears the boxes of the rows without HTML: clears them when at least the
// threshold of the column's boxes (rows with HTML counted) are set.
template <size_t N>
void ToggleColumn(const std::array<QCheckBox*, N>& column, const Rows<N>& g) {
    const bool set = CountSet(column) < kThreshold<N>;
    for (size_t i = 0; i < N; ++i)
        if (!IsSet(g.html[i])) SetValue(column[i], set);
}

template <size_t N>
void FrameToggle(const Rows<N>& g) {
    const bool set = CountSet(g.selected) < kThreshold<N>;
    for (QCheckBox* box : g.selected)
        SetValue(box, set);
}

template <size_t N>
void CsvHeaderToggle(const frmVeloMiners& w, const Rows<N>& g) {
    if (IsSet(w.chkMdb)) return;  // the database holds the column
    w.cmdApply->setEnabled(true);
    ToggleColumn(g.csv, g);
}

template <size_t N>
void UlastHeaderToggle(const frmVeloMiners& w, const Rows<N>& g) {
    w.cmdApply->setEnabled(true);
    ToggleColumn(g.ulast, g);
}

// Each HTML box that changes runs the HTML rule.
template <size_t N>
void HtmlHeaderToggle(const frmVeloMiners& w, const Rows<N>& g) {
    w.cmdApply->setEnabled(true);
    if (CountSet(g.html) >= kThreshold<N>) {
        for (QCheckBox* box : g.html)
            SetValue(box, false);
        return;
    }
    for (size_t i = 0; i < N; ++i) {
        SetValue(g.html[i], true);
        g.ulast[i]->setEnabled(false);
        g.csv[i]->setEnabled(false);
    }
}

QString InvalidCharacterText() {
    return modLanguage::LanguageInUse ? modLanguage::GetLangText(533) + QStringLiteral(".     ")
                                      : QStringLiteral("Invalid Character.     ");
}

// After the rule that found them: the non-digits leave the box, the digits and the caret's
// place among them stay. The change runs the rule again.
void RemoveNonDigits(QLineEdit* box) {
    const QString text = box->text();
    const int caret = box->cursorPosition();
    QString digits;
    int caretAfter = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsDecimalDigit(text.at(i))) continue;
        digits += text.at(i);
        if (i < caret) ++caretAfter;
    }
    if (digits == text) return;
    box->setText(digits);
    box->setCursorPosition(caretAfter);
}

// A Records box takes decimal digits only: one message per other character, which then
// leaves the box.
void RecordsRule(const frmVeloMiners& w, QLineEdit* box) {
    w.cmdApply->setEnabled(true);
    const QString text = box->text();
    const auto others = std::count_if(text.begin(), text.end(), [](QChar c) { return !IsDecimalDigit(c); });
    for (qsizetype k = 0; k < others; ++k)
        dlg::MsgBox(InvalidCharacterText(), dlg::vbOKOnly | dlg::vbCritical);
    if (others > 0) QTimer::singleShot(0, box, [box] { RemoveNonDigits(box); });
}

// A Records box: a key typed is its rule's (a message for a character other than a digit),
// within its length; pasted or dropped text is taken without what is not a digit, or refused
// when too long, with one message.
void GuardRecords(QLineEdit* box, int maxLength) {
    auto* guard = new TypingGuard(box, QStringLiteral("0123456789"), QStringLiteral("Records"), maxLength,
                                  QStringLiteral("digits"));
    guard->leaveKeysToTheBox();
}

// A left click on a header, or on a frame outside its controls (a click on a disabled
// control of the frame included): pressed and released there.
class ClickWatcher : public QObject {
public:
    ClickWatcher(QWidget* widget, std::function<void()> onClick)
        : QObject(widget), widget_(widget), onClick_(std::move(onClick)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) return false;
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPoint at = mouse->position().toPoint();
        const bool here = widget_->rect().contains(at) && !widget_->childAt(at);
        if (type == QEvent::MouseButtonPress) {
            pressed_ = here;
            return here;
        }
        const bool click = pressed_ && here;
        pressed_ = false;
        if (click) onClick_();
        return click;
    }

private:
    QWidget* widget_;
    std::function<void()> onClick_;
    bool pressed_ = false;
};

// The name of a control array's element, such as chkVX422Ulast(3).
QString Element(const QString& array, size_t index) {
    return array + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

QLabel* Header(QWidget* frame, const char* name, const char* caption) {
    auto* label = platform::NamedControl<QLabel>(frame, QLatin1String(name));
    label->setText(QLatin1String(caption));
    return label;
}

// One schedule grid in its frame: the column headers, then a row per schedule with its
// select, ULAST, CSV and HTML boxes and its Records box.
template <size_t N>
QGroupBox* BuildGrid(QWidget* window, const char* frameName, const char* prefix,
                     std::array<QLabel*, 4> headers, std::array<QCheckBox*, N>& selected,
                     std::array<QCheckBox*, N>& ulast, std::array<QCheckBox*, N>& csv,
                     std::array<QCheckBox*, N>& html, std::array<QLineEdit*, N>& records) {
    auto* frame = platform::NamedControl<QGroupBox>(window, QLatin1String(frameName));
    frame->setTitle(QStringLiteral("Schedules"));
    auto* grid = new QGridLayout(frame);
    for (int column = 0; column < 4; ++column) {
        headers[static_cast<size_t>(column)]->setParent(frame);
        grid->addWidget(headers[static_cast<size_t>(column)], 0, column + 1);
    }
    const QString letters = series::ScheduleLetters(QLatin1String(prefix));
    const QString chk = QStringLiteral("chk") + QLatin1String(prefix);
    for (size_t i = 0; i < N; ++i) {
        const int row = 1 + static_cast<int>(i);
        selected[i] = platform::NamedControl<QCheckBox>(frame, chk + letters.at(static_cast<qsizetype>(i)));
        selected[i]->setText(letters.at(static_cast<qsizetype>(i)));
        ulast[i] = platform::NamedControl<QCheckBox>(frame, Element(chk + QStringLiteral("Ulast"), i));
        csv[i] = platform::NamedControl<QCheckBox>(frame, Element(chk + QStringLiteral("CSV"), i));
        html[i] = platform::NamedControl<QCheckBox>(frame, Element(chk + QStringLiteral("HTML"), i));
        records[i] = platform::NamedControl<QLineEdit>(
            frame, Element(QStringLiteral("txt") + QLatin1String(prefix), i));
        grid->addWidget(selected[i], row, 0);
        grid->addWidget(ulast[i], row, 1);
        grid->addWidget(csv[i], row, 2);
        grid->addWidget(html[i], row, 3);
        grid->addWidget(records[i], row, 4);
    }
    return frame;
}

}  // namespace

void frmVeloMiners::buildScheduleGrids() {
    lblULAST4 = Header(this, "lblULAST4", "ULAST");
    lblCSV4 = Header(this, "lblCSV4", "CSV");
    lblHTML4 = Header(this, "lblHTML4", "HTML");
    lblRecords4 = Header(this, "lblRecords4", "Records");
    fraVX422Schedules =
        BuildGrid(this, "fraVX422Schedules", "VX422", {lblULAST4, lblCSV4, lblHTML4, lblRecords4}, chkVX422,
                  chkVX422Ulast, chkVX422CSV, chkVX422HTML, txtVX422);
    lblUlast7 = Header(this, "lblUlast7", "ULAST");
    lblCSV7 = Header(this, "lblCSV7", "CSV");
    lblHTML7 = Header(this, "lblHTML7", "HTML");
    lblRecords7 = Header(this, "lblRecords7", "Records");
    fraVX722Schedules =
        BuildGrid(this, "fraVX722Schedules", "VX722", {lblUlast7, lblCSV7, lblHTML7, lblRecords7}, chkVX722,
                  chkVX722Ulast, chkVX722CSV, chkVX722HTML, txtVX722);
    chkVX422A = chkVX422[0], chkVX422B = chkVX422[1], chkVX422C = chkVX422[2], chkVX422D = chkVX422[3];
    chkVX422E = chkVX422[4], chkVX422F = chkVX422[5], chkVX422G = chkVX422[6], chkVX422H = chkVX422[7];
    chkVX422I = chkVX422[8], chkVX422J = chkVX422[9], chkVX422K = chkVX422[10], chkVX422X = chkVX422[11];
    chkVX722A = chkVX722[0], chkVX722B = chkVX722[1], chkVX722C = chkVX722[2], chkVX722D = chkVX722[3];
    chkVX722X = chkVX722[4];
}

void frmVeloMiners::wireScheduleGrids() {
    // Every rule runs on a change by a click or by code, and only on a real change.
    const auto onChange = [this](QCheckBox* box, std::function<void()> rule) {
        connect(box, &QCheckBox::stateChanged, this, [this, rule = std::move(rule)] {
            if (!gridRulesPaused_) rule();
        });
    };
    // A change signal that comes after a refused edit was put back is not a change.
    const auto onTextChange = [this](QLineEdit* box, std::function<void()> rule) {
        connect(box, &QLineEdit::textChanged, this, [this, box, rule = std::move(rule)](const QString& text) {
            if (!gridRulesPaused_ && text == box->text()) rule();
        });
    };
    const auto enableApply = [this] { cmdApply->setEnabled(true); };

    for (auto* boxes : {&chkVX422, &chkVX422Ulast, &chkVX422CSV})
        for (QCheckBox* box : *boxes)
            onChange(box, enableApply);
    for (auto* boxes : {&chkVX722, &chkVX722Ulast, &chkVX722CSV})
        for (QCheckBox* box : *boxes)
            onChange(box, enableApply);
    onChange(chkSendUnloadViaEmail, enableApply);
    onChange(chkSendUnloadViaFTP, enableApply);
    for (int i = 0; i < 12; ++i) {
        onChange(chkVX422HTML[static_cast<size_t>(i)], [this, i] { chkVX422HTML_Click(i); });
        onTextChange(txtVX422[static_cast<size_t>(i)], [this, i] { txtVX422_Change(i); });
        GuardRecords(txtVX422[static_cast<size_t>(i)], kJobRecordsLength);
    }
    for (int i = 0; i < 5; ++i) {
        onChange(chkVX722HTML[static_cast<size_t>(i)], [this, i] { chkVX722HTML_Click(i); });
        onTextChange(txtVX722[static_cast<size_t>(i)], [this, i] { txtVX722_Change(i); });
        GuardRecords(txtVX722[static_cast<size_t>(i)], TypingGuard::kBoxLength);
    }
    onChange(chkMdb, [this] { chkMdb_Click(); });
    onTextChange(txtDescription, [this] { txtDescription_Change(); });
    new TypingGuard(
        txtDescription, kDescriptionLength, InDescriptionCharset,
        QStringLiteral("The pasted text was not taken: the description holds only %1, at most %2 of "
                       "them.     ")
            .arg(vm::kDescriptionCharsetWords)
            .arg(kDescriptionLength));

    new ClickWatcher(fraVX422Schedules, [this] { fraVX422Schedules_Click(); });
    new ClickWatcher(fraVX722Schedules, [this] { fraVX722Schedules_Click(); });
    new ClickWatcher(lblULAST4, [this] { lblULAST4_Click(); });
    new ClickWatcher(lblCSV4, [this] { lblCSV4_Click(); });
    new ClickWatcher(lblHTML4, [this] { lblHTML4_Click(); });
    new ClickWatcher(lblUlast7, [this] { lblUlast7_Click(); });
    new ClickWatcher(lblCSV7, [this] { lblCSV7_Click(); });
    new ClickWatcher(lblHTML7, [this] { lblHTML7_Click(); });

    ShowGridLocks();
}

void frmVeloMiners::fraVX422Schedules_Click() {
    FrameToggle(JobRows(*this));
}

void frmVeloMiners::fraVX722Schedules_Click() {
    FrameToggle(OlderRows(*this));
}

void frmVeloMiners::lblULAST4_Click() {
    UlastHeaderToggle(*this, JobRows(*this));
}

void frmVeloMiners::lblCSV4_Click() {
    CsvHeaderToggle(*this, JobRows(*this));
}

void frmVeloMiners::lblHTML4_Click() {
    HtmlHeaderToggle(*this, JobRows(*this));
}

void frmVeloMiners::lblUlast7_Click() {
    UlastHeaderToggle(*this, OlderRows(*this));
}

void frmVeloMiners::lblCSV7_Click() {
    CsvHeaderToggle(*this, OlderRows(*this));
}

void frmVeloMiners::lblHTML7_Click() {
    HtmlHeaderToggle(*this, OlderRows(*this));
}

// The clicked row is not singled out: the rule runs over every row.
void frmVeloMiners::chkVX422HTML_Click(int /*index*/) {
    HtmlRule(*this, JobRows(*this));
}

void frmVeloMiners::chkVX722HTML_Click(int /*index*/) {
    HtmlRule(*this, OlderRows(*this));
}

// The database choice is written to the logger's table at once; the rows it locks are
// those of the logger's own series.
void frmVeloMiners::chkMdb_Click() {
    cmdApply->setEnabled(true);
    const bool database = IsSet(chkMdb);
    cmdEditMDB->setEnabled(database);
    if (!vm::IsSlot(Tag)) return;
    vm::MdbOutput[Tag] = database ? QStringLiteral("1") : QStringLiteral("0");
    if (series::IsJobSeries(vm::Model[Tag]))
        DatabaseRows(JobRows(*this), database);
    else
        DatabaseRows(OlderRows(*this), database);
}

void frmVeloMiners::txtVX422_Change(int index) {
    RecordsRule(*this, txtVX422.at(static_cast<size_t>(index)));
}

void frmVeloMiners::txtVX722_Change(int index) {
    RecordsRule(*this, txtVX722.at(static_cast<size_t>(index)));
}

// The database is named after the description: without one there is no database.
void frmVeloMiners::txtDescription_Change() {
    cmdApply->setEnabled(true);
    if (txtDescription->text().isEmpty()) {
        chkMdb->setEnabled(false);
        SetValue(chkMdb, false);
    } else {
        chkMdb->setEnabled(true);
    }
}

void frmVeloMiners::ShowGridLocks() {
    ShowLocks(*this, JobRows(*this));
    ShowLocks(*this, OlderRows(*this));
    cmdEditMDB->setEnabled(IsSet(chkMdb));
    chkMdb->setEnabled(!txtDescription->text().isEmpty());
}
