/*
 * Edits one logger's e-mail list in modEmailList's tables, one schedule at a time.
 * LoadEmailListEditor sets the list type and owner before the editor is built, because Form_Load
 * reads both: it disables the logger window, fills the chooser, reads the list file and shows the
 * first schedule. Switching schedules stores the boxes under ShownSchedule before showing the new
 * one, and a refused store keeps the old schedule shown. Ok stores and then writes the file. Every
 * way of closing goes through Form_Unload, which enables the logger window again.
 */
#include "options/loggers/frmUnloadLists.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "library/Series.h"
#include "library/modEmailList.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMessages.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/TypingGuard.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/panel/PanelWindows.h"
#include "platform/Dialogs.h"
#include "platform/NamedControl.h"

namespace {

namespace mel = modEmailList;
namespace mv = modVeloMinerSettings;
namespace dlg = platform::Dialogs;
using modLanguage::GetLangText;
using modLanguage::LanguageInUse;

const QString kTitle = QStringLiteral(" veloMiner KoHaul");

// The logger's settings window, when it has one.
frmVeloMiners* LoggerWindow(int slot) {
    // The QPointer is null once the settings window has been deleted, so a closed window is
    // neither disabled nor enabled again.
    return mv::IsSlot(slot) ? VeloMinerForms[slot].data() : nullptr;
}

}  // namespace

QString frmUnloadLists::AllowedListChars() {
    return mel::kAddressChars + QStringLiteral("\r\n");
}

frmUnloadLists::frmUnloadLists() : QDialog(nullptr, panel::kFixedToolWindow) {
    setObjectName(QStringLiteral("frmUnloadLists"));
    // Closing deletes the dialogue, and its destructor runs Form_Unload once more after closeEvent
    // has already run it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    // The designed sizes (twips) are the smallest the controls get.
    using panel::FlooredControl;
    cbxSchedules = FlooredControl<QComboBox>(this, "cbxSchedules", QString(), 1575, 315);
    cmdDeleteAllEmails =
        FlooredControl<QPushButton>(this, "cmdDeleteAllEmails", QStringLiteral("Clear All"), 975, 315);
    lblDescription = FlooredControl<QLabel>(this, "lblDescription", QStringLiteral("Decription"), 1575, 255);
    txtDescription = FlooredControl<QLineEdit>(this, "txtDescription", QString(), 5115, 320);
    // One line: text pasted or dropped (lines of the list dragged onto it, say) loses its line
    // breaks, said.
    loggerwindow::TypingGuard::OneLine(txtDescription, QStringLiteral("description"));
    lblEmailAddresses =
        FlooredControl<QLabel>(this, "lblEmailAddresses", QStringLiteral("Email Addresses"), 1695, 255);
    txtList = FlooredControl<QPlainTextEdit>(this, "txtList", QString(), 5175, 3975);
    txtList->setLineWrapMode(QPlainTextEdit::NoWrap);  // one address, one line
    // Tab moves on to the next control rather than putting a tab character into the list.
    txtList->setTabChangesFocus(true);
    // Every key press in the list goes through eventFilter first.
    txtList->installEventFilter(this);
    cmdOk = FlooredControl<QPushButton>(this, "cmdOk", QStringLiteral("Ok"), 975, 375);
    // Enter in the description box is no Ok.
    for (QPushButton* button : {cmdDeleteAllEmails, cmdOk})
        button->setAutoDefault(false);

    // The chooser with Clear All beside it, the description and the addresses under them,
    // Ok at the lower right; the texts of a language may make any of them larger.
    auto* chooser = new QHBoxLayout;
    chooser->setSpacing(panel::Pixels(80));
    chooser->addWidget(cbxSchedules);
    chooser->addWidget(cmdDeleteAllEmails);
    chooser->addStretch();
    auto* ok = new QHBoxLayout;
    ok->addStretch();
    ok->addWidget(cmdOk);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(panel::Pixels(120), panel::Pixels(120), panel::Pixels(120),
                               panel::Pixels(105));
    layout->setSpacing(panel::Pixels(45));
    layout->addLayout(chooser);
    layout->addWidget(lblDescription);
    layout->addWidget(txtDescription);
    layout->addWidget(lblEmailAddresses);
    layout->addWidget(txtList, 1);
    layout->addLayout(ok);

    connect(cmdDeleteAllEmails, &QPushButton::clicked, this, [this] { cmdDeleteAllEmails_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    // Escape ends a dialog without a close event: it discards, as the close box does.
    connect(this, &QDialog::rejected, this, [this] { Form_Unload(); });
    // The chooser's handler is connected only after Form_Load, so filling the chooser runs no
    // handler; Form_Load shows the first schedule itself.
    Form_Load();
    platform::FixWindowSize(*this, panel::DesignedSize(5415, 5880));
    // A choice made by code runs the handler too, as a click does.
    connect(cbxSchedules, &QComboBox::currentIndexChanged, this, [this] { cbxSchedules_Click(); });

    // Centred on the primary screen's free area; with no primary screen the window keeps its
    // place.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place = frameGeometry();
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    platform::KeepOnScreen(*this);
}

frmUnloadLists::~frmUnloadLists() {
    Form_Unload();
}

void frmUnloadLists::Form_Load() {
    // While this is true, the explicit click below stores nothing.
    ListLoading = true;
    owner_ = mel::ListOwner;
    // The settings window stays disabled until Form_Unload, however the editor closes.
    if (frmVeloMiners* logger = LoggerWindow(owner_)) logger->setEnabled(false);

    const QString model = mv::IsSlot(owner_) ? mv::Model[owner_] : QString();
    // Chooser index 0 is All Schedules and index k is the k-th schedule letter, so chooser indexes
    // are the tables' schedule indexes.
    cbxSchedules->addItem(QStringLiteral("All Schedules"));
    for (const QChar letter : series::ScheduleLetters(model))
        cbxSchedules->addItem(QStringLiteral("Schedule ") + letter);

    const QString& label = modJobs::VeloMinerLabel;
    setWindowTitle(LanguageInUse
                       ? QLatin1Char(' ') + mel::ListType + QLatin1Char(' ') + GetLangText(240) +
                             QLatin1Char(' ') + label
                       : QLatin1Char(' ') + mel::ListType + QStringLiteral(" List for the ") + label);

    // Only an Email list of a valid slot is read from its file; otherwise the tables stay as
    // modEmailList already holds them.
    if (mel::ListType == QLatin1String("Email") && mv::IsSlot(owner_)) {
        mel::LoadEmailList(mv::LoggerKey[owner_]);
        TellKeptAddresses();
    }

    // No handler is connected yet, so this only selects the item.
    cbxSchedules->setCurrentIndex(0);
    cbxSchedules_Click();  // stores nothing while loading; shows "All Schedules"
    // Set only after the first schedule is shown, so the opening moves neither focus nor the
    // list's caret.
    ListFormReady = true;

    if (LanguageInUse) {
        modLanguage::SetCaptionFromLang(cmdDeleteAllEmails, 241, QString());
        modLanguage::SetCaptionFromLang(lblDescription, 242, QString());
        modLanguage::SetCaptionFromLang(lblEmailAddresses, 243, QString());
        modLanguage::SetCaptionFromLang(cmdOk, 244, QString());
    }
}

bool frmUnloadLists::StoreShownSchedule() {
    // The box separates lines with "\n" and the tables take "\r\n": "a\nb" is stored as "a\r\nb".
    const QString addresses = txtList->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString refused = mel::StoreSchedule(ShownSchedule, addresses, txtDescription->text(),
                                               cbxSchedules->itemText(ShownSchedule));
    if (refused.isEmpty()) return true;
    dlg::MsgBox(refused + QStringLiteral(".     "), dlg::vbOKOnly | dlg::vbExclamation, kTitle);
    return false;
}

void frmUnloadLists::cbxSchedules_Click() {
    const int chosen = cbxSchedules->currentIndex();
    // ShownSchedule still names the schedule being left, so that schedule's boxes are what get
    // stored.
    if (!ListLoading && !StoreShownSchedule()) {
        // The schedule shown stays, with the text the user has to put right.
        const QSignalBlocker quiet(cbxSchedules);
        cbxSchedules->setCurrentIndex(ShownSchedule);
        return;
    }
    ListLoading = false;
    txtList->clear();
    txtDescription->clear();
    // An empty chooser reports -1, which falls back to schedule 0.
    ShownSchedule = std::max(chosen, 0);
    ShowScheduleAddresses(ShownSchedule);
    txtDescription->setText(mel::ScheduleDescriptions[ShownSchedule]);
}

void frmUnloadLists::TellKeptAddresses() const {
    QStringList kept;
    // Schedules with no kept addresses are left out, so a list within the limit shows no message.
    for (int index = 0; index < cbxSchedules->count(); ++index)
        if (const qsizetype n = mel::KeptAddresses[index].size(); n > 0)
            kept << QStringLiteral("%1 of %2").arg(n).arg(cbxSchedules->itemText(index));
    if (kept.isEmpty()) return;
    dlg::MsgBox(
        QStringLiteral("This list shows the first %1 addresses of a schedule. It holds more, which stay in "
                       "the list as they are and still receive the e-mails: ")
                .arg(mel::MaxEmails - 1) +
            kept.join(QStringLiteral(", ")) + QStringLiteral(".     "),
        dlg::vbOKOnly | dlg::vbInformation, kTitle);
}

void frmUnloadLists::ShowScheduleAddresses(int index) {
    QString text;
    if (mv::IsSlot(owner_))
        for (int k = 1; k < mel::MaxEmails && k < mel::kAddressSlots; ++k) {
            const QString& address =
                mel::EmailAddr[owner_][static_cast<size_t>(index)][static_cast<size_t>(k)];
            // Empty entries are skipped, so gaps close up, and every address line ends with "\n".
            if (!address.isEmpty()) text += address + QLatin1Char('\n');
        }
    txtList->setPlainText(text);
    // Each later switch puts focus in the description and the list's caret after the last address.
    if (ListFormReady) {
        txtDescription->setFocus();
        txtList->moveCursor(QTextCursor::End);
    }
}

void frmUnloadLists::cmdDeleteAllEmails_Click() {
    const QString question =
        LanguageInUse ? GetLangText(562) + QStringLiteral("     ")
                      : QStringLiteral(
                            "Are you sure you want to remove all email addresses and descriptions for "
                            "all schedules for this veloMiner ?     ");
    // The topmost setting is lifted for the question and restored afterwards, whatever the answer.
    modMessages::ClearTopmost();
    const int answer = dlg::MsgBox(question, dlg::vbYesNo | dlg::vbExclamation,
                                   LanguageInUse ? QLatin1Char(' ') + GetLangText(503) : kTitle);
    modMessages::SetTopmost();
    // Only Yes clears; No leaves the boxes and the tables as they are.
    if (answer != dlg::vbYes) return;
    txtList->clear();
    txtDescription->clear();
    // All schedules are emptied in the tables, yet nothing is written before Ok, and the next
    // store puts the empty boxes under ShownSchedule.
    mel::ClearList();
}

void frmUnloadLists::cmdOk_Click() {
    // Without this, edits to the schedule on screen would be lost, since only a schedule switch
    // stores otherwise.
    if (!StoreShownSchedule()) return;
    // A list that could not be written stays in the window, to be saved once it can be.
    if (!mel::SaveEmailList()) return;
    // Goes through closeEvent and Form_Unload, and the dialogue is then deleted.
    close();
}

void frmUnloadLists::Form_Unload() {
    // Runs on Escape, on close and in the destructor; running it again only enables the same
    // window and clears the flag again.
    if (frmVeloMiners* logger = LoggerWindow(owner_)) logger->setEnabled(true);
    ListFormReady = false;
}

void frmUnloadLists::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

// A typed character that no address holds is refused as it is typed; pasted text is
// judged, line by line, when the schedule is stored.
bool frmUnloadLists::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtList && event->type() == QEvent::KeyPress) {
        // Keys that carry no printable text, such as Enter, Backspace or a paste shortcut, pass
        // through this check.
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        for (const QChar c : typed)
            if (c.isPrint() && !AllowedListChars().contains(c)) {
                QApplication::beep();
                // One refused character drops the whole key press, and nothing reaches the list.
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

frmUnloadLists& LoadEmailListEditor(int slot) {
    // Set before the editor is built, because its Form_Load reads the list type and the owner.
    mel::ListType = QStringLiteral("Email");
    // Dropping a loaded editor first makes instance() build a fresh one that reads this slot's
    // list.
    frmUnloadLists::unloadInstance();
    mel::ListOwner = slot;
    mv::CurrentVeloMiner = slot;
    return frmUnloadLists::instance();
}

void EditEmailList(int slot) {
    // exec blocks until the editor closes, and the editor deletes itself on closing.
    LoadEmailListEditor(slot).exec();
}
