// The database table names of a logger's schedules.
#include "options/loggers/frmEditMDB.h"

#include <QGridLayout>
#include <QSet>

#include "library/Series.h"
#include "library/modLanguage.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/TypingGuard.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/PanelWindows.h"
#include "platform/Dialogs.h"

namespace {

namespace dlg = platform::Dialogs;
namespace vm = modVeloMinerSettings;
using modLanguage::GetLangText;
using modLanguage::LanguageInUse;

const QString kTitle = QStringLiteral(" veloMiner KoHaul");

// Twips of the design.
constexpr int kLabelLeft = 240;
constexpr int kBoxLeft = 1560;
constexpr int kBoxWidth = 3360;
constexpr int kRowTop = 240;
constexpr int kRowPitch = 405;
constexpr int kRowHeight = 315;
constexpr int kOkGap = 150;  // between the last used box and Ok
constexpr int kOkWidth = 1095;
constexpr int kOkHeight = 375;

// Table names use the description's characters, so the guard on each box and Refusal judge a name
// by the same set.
bool InTableNameCharset(QChar c) {
    return vm::kDescriptionCharset.contains(c);
}

// Form_Load sets this label to "Schedule " and the row's letter, so a message names the row as the
// user sees it.
QString RowName(const QLabel* label) {
    return label->text();
}

}  // namespace

// Builds a label and a box for every one of the kRows rows; Form_Load then shows only as many as
// the logger's model has schedules.
frmEditMDB::frmEditMDB() : QDialog(nullptr, panel::kFixedToolWindow) {
    setObjectName(QStringLiteral("frmEditMDB"));
    setModal(true);
    // These captions are replaced by the model's own letters in Form_Load for every row it shows.
    const QString letters = QStringLiteral("ABCDEFGHIJKX");
    // A row per schedule, the designed sizes the smallest the controls get; Ok under the
    // boxes at the right.
    auto* grid = new QGridLayout(this);
    const int margin = panel::Pixels(kRowTop);
    grid->setContentsMargins(panel::Pixels(kLabelLeft), margin, margin, margin);
    // The gap between rows is the pitch less a row's height: 405 - 315 = 90 twips.
    grid->setVerticalSpacing(panel::Pixels(kRowPitch - kRowHeight));
    const QSize labelFloor(panel::Pixels(kBoxLeft - kLabelLeft), panel::Pixels(kRowHeight));
    const QSize boxFloor(panel::Pixels(kBoxWidth), panel::Pixels(kRowHeight));
    for (int i = 0; i < kRows; ++i) {
        const size_t r = static_cast<size_t>(i);
        QLabel* label =
            platform::FlooredControl<QLabel>(this, QStringLiteral("lblSchedule%1").arg(i), labelFloor);
        label->setText(QStringLiteral("Schedule ") + letters.at(i));
        QLineEdit* box =
            platform::FlooredControl<QLineEdit>(this, QStringLiteral("txtMDBTableNames%1").arg(i), boxFloor);
        box->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, i, 0);
        grid->addWidget(box, i, 1);
        // The guard is parented to the box, so nothing here keeps or deletes it. A key outside the
        // charset, or one past kNameLength, does nothing; pasted text with any such character, or
        // too long, is refused whole with this message.
        new loggerwindow::TypingGuard(
            box, kNameLength, InTableNameCharset,
            QStringLiteral("The pasted text was not taken: a table name holds only %1, at most %2 of "
                           "them.     ")
                .arg(vm::kDescriptionCharsetWords)
                .arg(kNameLength));
        lblSchedule[r] = label;
        txtMDBTableNames[r] = box;
    }
    cmdOk = panel::FlooredControl<QPushButton>(this, "cmdOk", QStringLiteral("Ok"), kOkWidth, kOkHeight);
    grid->addWidget(cmdOk, kRows, 1, Qt::AlignRight);
    cmdOk->setAutoDefault(false);
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    // Form_Load reads and fills the controls, so it must run after every one of them is made.
    Form_Load();
    platform::KeepOnScreen(*this);
}

frmEditMDB::~frmEditMDB() = default;

void frmEditMDB::Form_Load() {
    // The slot is fixed here: the Ok button stores into this slot even if the current logger
    // changes while the dialogue is open.
    slot_ = vm::CurrentVeloMiner;
    const QString model = vm::IsSlot(slot_) ? vm::Model[slot_] : QString();
    const QString letters = series::ScheduleLetters(model);
    // rows_ bounds every later loop: only these rows are filled, checked and stored.
    rows_ = static_cast<int>(letters.size());
    for (int i = 0; i < kRows; ++i) {
        const size_t r = static_cast<size_t>(i);
        const bool used = i < rows_;
        lblSchedule[r]->setVisible(used);
        txtMDBTableNames[r]->setVisible(used);
        if (!used) continue;
        lblSchedule[r]->setText(QStringLiteral("Schedule ") + letters.at(i));
        QString name = vm::IsSlot(slot_) ? vm::MdbTableNames[slot_][i] : QString();
        // "0" is an old stored form of no name.
        if (name == QLatin1String("0")) name.clear();
        txtMDBTableNames[r]->setText(name);
    }

    if (LanguageInUse) {
        setWindowTitle(GetLangText(160));
        modLanguage::SetCaptionFromLang(cmdOk, 161, QString());
    } else {
        setWindowTitle(QStringLiteral(" Edit Table Names"));
    }

    // For 12 rows the last box ends at 240 + 11 × 405 + 315 = 5010 twips, and the window is 5010 +
    // 150 + 375 + 240 = 5775 twips high and 1560 + 3360 + 240 = 5160 twips wide.
    const int lastBottom = kRowTop + (rows_ - 1) * kRowPitch + kRowHeight;
    int height = lastBottom + kOkGap + kOkHeight + kRowTop;
    if (modPanelState::WindowsVersionText.contains(QLatin1String("XP"), Qt::CaseInsensitive)) height += 150;
    platform::FixWindowSize(*this, panel::DesignedSize(kBoxLeft + kBoxWidth + kRowTop, height));
}

QString frmEditMDB::Refusal() const {
    // The database takes table names without regard to case: "Data" and "data" are one table.
    QSet<QString> seen;
    bool twice = false;
    // A row with a character outside the set returns at once, so that message wins over a
    // duplicate found in an earlier row.
    for (int i = 0; i < rows_; ++i) {
        const size_t r = static_cast<size_t>(i);
        const QString name = txtMDBTableNames[r]->text();
        QString others;
        // Each refused character is listed once, in the order it first appears.
        for (const QChar c : name)
            if (!InTableNameCharset(c) && !others.contains(c)) others += c;
        if (!others.isEmpty())
            return QStringLiteral("The table name \"") + name + QStringLiteral("\" of ") +
                   RowName(lblSchedule[r]) +
                   QStringLiteral(" holds characters a table name cannot hold: \"") + others +
                   QStringLiteral("\". A table name holds only ") + vm::kDescriptionCharsetWords +
                   QStringLiteral(". Please change it; nothing was saved.     ");
        // Blank names are skipped, so any number of rows may be left blank.
        if (name.isEmpty()) continue;
        const QString folded = name.toCaseFolded();
        if (seen.contains(folded)) twice = true;
        seen.insert(folded);
    }
    if (twice)
        return LanguageInUse ? GetLangText(162) + QStringLiteral(".     ")
                             : QStringLiteral("Table names must be unique or blank.     ");
    return QString();
}

// Only the names of the rows shown are checked and stored; the others keep what they
// hold. Nothing reaches the logger's names unless all of them can be saved.
void frmEditMDB::cmdOk_Click() {
    if (!vm::IsSlot(slot_)) return;
    if (const QString refusal = Refusal(); !refusal.isEmpty()) {
        dlg::MsgBox(refusal, dlg::vbOKOnly | dlg::vbCritical, kTitle);
        return;
    }
    // The names as they stood are kept so that a refused save leaves the slot's table names as
    // before, and no later write stores the refused ones.
    const vm::Row before = vm::MdbTableNames[slot_];
    // Rows past rows_ are hidden and keep the names they already had.
    for (int i = 0; i < rows_; ++i)
        vm::MdbTableNames[slot_][i] = txtMDBTableNames[static_cast<size_t>(i)]->text();
    // A text the record cannot hold, or a found.ini that could not be written, has been
    // named to the user: the dialogue stays. The database button writes the options next.
    if (!vm::SaveVeloMinerSettings(slot_).isEmpty()) {
        vm::MdbTableNames[slot_] = before;
        return;
    }
    accept();
}

void frmVeloMiners::cmdEditMDB_Click() {
    // Tag is this logger window's slot. While a load operation holds the current logger, the take
    // fails and the dialogue is not opened.
    if (!vm::TakeCurrentVeloMiner(Tag)) return;
    frmEditMDB::unloadInstance();
    frmEditMDB::instance().exec();
    frmEditMDB::unloadInstance();
    (void)modOptions::WriteOptions();
}
