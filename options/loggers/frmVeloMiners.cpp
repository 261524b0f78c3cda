// The logger settings window: its three pages and the buttons under them, the values a
// save takes, the pages, Apply, OK, Cancel and the closing.
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <type_traits>

#include "library/modFoundIni.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "options/loggers/frmVeloMinersParts.h"
#include "options/panel/PanelWindows.h"
#include "options/panel/frmOptions.h"
#include "platform/CheckBoxValue.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"

modVeloMinerSettings::PerSlot<QPointer<frmVeloMiners>> VeloMinerForms;

namespace vms = modVeloMinerSettings;
using panel::Pixels;

namespace {

// Sizes of the layout, in twips.
constexpr int kMargin = 120;
constexpr int kButtonWidth = 1130;
constexpr int kButtonHeight = 340;
constexpr int kPageButtonWidth = 900;

// A control of the window with its name and its designed caption; a button of a page at
// least as large as designed.
template <class T>
T* Control(QWidget* parent, const char* name, const QString& caption = QString()) {
    if constexpr (std::is_same_v<T, QPushButton>)
        return panel::FlooredControl<QPushButton>(parent, name, caption, kPageButtonWidth, kButtonHeight);
    else
        return panel::CaptionedControl<T>(parent, name, caption);
}

QFrame* Page(QWidget* parent, const char* name) {
    return Control<QFrame>(parent, name);
}

QLabel* WrappedLabel(QWidget* parent, const char* name, const QString& caption = QString()) {
    auto* label = Control<QLabel>(parent, name, caption);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

template <size_t N>
std::array<int, N> Values(const std::array<QCheckBox*, N>& boxes) {
    std::array<int, N> values{};
    for (size_t i = 0; i < N; ++i)
        values[i] = platform::CheckBoxValue(*boxes[i]);
    return values;
}

template <size_t N>
void SetValues(const std::array<QCheckBox*, N>& boxes, const std::array<int, N>& values) {
    for (size_t i = 0; i < N; ++i)
        platform::SetCheckBoxValue(*boxes[i], values[i]);
}

template <size_t N>
std::array<QString, N> Texts(const std::array<QLineEdit*, N>& boxes) {
    std::array<QString, N> texts;
    for (size_t i = 0; i < N; ++i)
        texts[i] = boxes[i]->text();
    return texts;
}

template <size_t N>
void SetTexts(const std::array<QLineEdit*, N>& boxes, const std::array<QString, N>& texts) {
    for (size_t i = 0; i < N; ++i)
        boxes[i]->setText(texts[i]);
}

// A frame holding a program button and its clear button beside its text.
void LoadFrame(QGroupBox* frame, QPushButton* program, QPushButton* clear, QLabel* text) {
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(program);
    buttons->addWidget(clear);
    buttons->addStretch();
    auto* row = new QHBoxLayout(frame);
    row->addLayout(buttons);
    row->addWidget(text, 1);
}

// A frame holding a check box and the button beside it that edits what the box turns on.
void BoxWithButton(QGroupBox* frame, QCheckBox* box, QPushButton* button) {
    auto* row = new QHBoxLayout(frame);
    row->addWidget(box, 1);
    if (button) row->addWidget(button);
}

}  // namespace

frmVeloMiners::frmVeloMiners(int slot) : Tag(slot) {
    setObjectName(QStringLiteral("frmVeloMiners"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    tsVelominers = Control<QTabWidget>(this, "tsVelominers");
    buildSpecificationSheet();
    buildScheduleGrids();
    buildDetailsPage();
    buildLoadPage();
    buildUnloadPage();
    // The layout's three pages; the opening captions them.
    tsVelominers->addTab(fraDescription, QStringLiteral("veloMiner Details"));
    tsVelominers->addTab(fraLoadOptions, QStringLiteral("Load Options"));
    tsVelominers->addTab(fraUnloadOptions, QStringLiteral("Unload Options"));

    cmdOk =
        panel::FlooredControl<QPushButton>(this, "cmdOk", QStringLiteral("Ok"), kButtonWidth, kButtonHeight);
    cmdCancel = panel::FlooredControl<QPushButton>(this, "cmdCancel", QStringLiteral("Cancel"), kButtonWidth,
                                                   kButtonHeight);
    cmdApply = panel::FlooredControl<QPushButton>(this, "cmdApply", QStringLiteral("Apply"), kButtonWidth,
                                                  kButtonHeight);
    cmdApply->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdOk, cmdCancel, cmdApply})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Pixels(kMargin), Pixels(kMargin), Pixels(kMargin), Pixels(kMargin));
    layout->addWidget(tsVelominers, 1);
    layout->addLayout(buttons);

    // The grids' rules act on the controls of every page, so they are wired last.
    wireScheduleGrids();
    connectHandlers();
    platform::KeepOnScreen(*this);
    if (vms::IsSlot(slot)) VeloMinerForms[slot] = this;
}

frmVeloMiners::~frmVeloMiners() = default;

void frmVeloMiners::buildDetailsPage() {
    fraDescription = Page(this, "fraDescription");
    fraVeloMiner = Control<QGroupBox>(fraDescription, "fraVeloMiner", QStringLiteral("veloMiner"));
    cmdSetCom = Control<QPushButton>(fraVeloMiner, "cmdSetCom", QStringLiteral("Set Com"));
    cmdCreateIcon = Control<QPushButton>(fraVeloMiner, "cmdCreateIcon", QStringLiteral("Create Icon"));
    cmdUpgradeFirmware = Control<QPushButton>(fraVeloMiner, "cmdUpgradeFirmware", QStringLiteral("Firmware"));
    cmdUpgradeFirmware->hide();
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdSetCom, cmdCreateIcon, cmdUpgradeFirmware})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* logger = new QHBoxLayout(fraVeloMiner);
    logger->addWidget(imgVeloMiners, 1, Qt::AlignCenter);
    logger->addLayout(buttons);

    auto* page = new QVBoxLayout(fraDescription);
    page->addWidget(fraVeloMiner);
    page->addWidget(Frame1, 1);
}

void frmVeloMiners::buildLoadPage() {
    fraLoadOptions = Page(this, "fraLoadOptions");
    fraProgram =
        Control<QGroupBox>(fraLoadOptions, "fraProgram", QStringLiteral("Send Program to veloMiner"));
    cmdProgram = Control<QPushButton>(fraProgram, "cmdProgram", QStringLiteral("Program"));
    cmdProgramClear = Control<QPushButton>(fraProgram, "cmdProgramClear", QStringLiteral("Clear"));
    lblProgram = WrappedLabel(fraProgram, "lblProgram",
                              QStringLiteral("Send a program to the veloMiner and start it running, or clear "
                                             "any existing programs."));
    LoadFrame(fraProgram, cmdProgram, cmdProgramClear, lblProgram);

    fraCard = Control<QGroupBox>(fraLoadOptions, "fraCard", QStringLiteral("Send Program to Memory Card"));
    cmdCard = Control<QPushButton>(fraCard, "cmdCard", QStringLiteral("Program"));
    cmdCardClear = Control<QPushButton>(fraCard, "cmdCardClear", QStringLiteral("Clear"));
    lblCard = WrappedLabel(fraCard, "lblCard");
    LoadFrame(fraCard, cmdCard, cmdCardClear, lblCard);

    fraFlash = Control<QGroupBox>(fraLoadOptions, "fraFlash", QStringLiteral("Send Program to Flash RAM"));
    cmdFlash = Control<QPushButton>(fraFlash, "cmdFlash", QStringLiteral("Program"));
    cmdFlashClear = Control<QPushButton>(fraFlash, "cmdFlashClear", QStringLiteral("Clear"));
    lblFlash =
        WrappedLabel(fraFlash, "lblFlash",
                     QStringLiteral("Send a program to internal Flash RAM in the veloMiner, or delete any "
                                    "existing programs stored in Flash RAM."));
    LoadFrame(fraFlash, cmdFlash, cmdFlashClear, lblFlash);

    auto* page = new QVBoxLayout(fraLoadOptions);
    for (QGroupBox* frame : {fraProgram, fraCard, fraFlash})
        page->addWidget(frame);
    page->addStretch();
    // A window opened while the terminal holds the link starts with its load frames held.
    HoldLoadFrames(modMaintenanceState::TerminalOpen);
}

// The six load buttons are held through their frames, so that each button keeps
// its own state for when the terminal gives the link back.
void frmVeloMiners::HoldLoadFrames(bool held) {
    for (QGroupBox* frame : {fraProgram, fraCard, fraFlash})
        frame->setEnabled(!held);
}

void frmVeloMiners::buildUnloadPage() {
    fraUnloadOptions = Page(this, "fraUnloadOptions");

    lblUnloadDescription =
        Control<QLabel>(fraUnloadOptions, "lblUnloadDescription", QStringLiteral("Description"));
    txtDescription = Control<QLineEdit>(fraUnloadOptions, "txtDescription");
    // Its length is held by the grid's typing guard, which never cuts a stored description.
    lblUnloadDescription->setBuddy(txtDescription);

    fraUnload_File = Control<QGroupBox>(fraUnloadOptions, "fraUnload_File", QStringLiteral("File"));
    chkSendUnloadToDisk =
        Control<QCheckBox>(fraUnload_File, "chkSendUnloadToDisk", QStringLiteral("Save to Disk"));
    cmdEditDiskList = Control<QPushButton>(fraUnload_File, "cmdEditDiskList", QStringLiteral("Edit"));
    txtSaveFolder = Control<QLineEdit>(fraUnload_File, "txtSaveFolder");
    txtSaveFolder->setReadOnly(true);
    auto* file = new QGridLayout(fraUnload_File);
    file->addWidget(chkSendUnloadToDisk, 0, 0);
    file->addWidget(cmdEditDiskList, 0, 1);
    file->addWidget(txtSaveFolder, 1, 0, 1, 2);

    fraMdb = Control<QGroupBox>(fraUnloadOptions, "fraMdb", QStringLiteral("Database"));
    chkMdb = Control<QCheckBox>(fraMdb, "chkMdb", QStringLiteral("Save to .mdb"));
    cmdEditMDB = Control<QPushButton>(fraMdb, "cmdEditMDB", QStringLiteral("Edit"));
    BoxWithButton(fraMdb, chkMdb, cmdEditMDB);

    fraUnload_Email = Control<QGroupBox>(fraUnloadOptions, "fraUnload_Email", QStringLiteral("Email"));
    chkSendUnloadViaEmail =
        Control<QCheckBox>(fraUnload_Email, "chkSendUnloadViaEmail", QStringLiteral("Send via Email"));
    cmdEditEmailList = Control<QPushButton>(fraUnload_Email, "cmdEditEmailList", QStringLiteral("Edit List"));
    BoxWithButton(fraUnload_Email, chkSendUnloadViaEmail, cmdEditEmailList);

    fraUnload_FTP = Control<QGroupBox>(fraUnloadOptions, "fraUnload_FTP", QStringLiteral("FTP"));
    chkSendUnloadViaFTP =
        Control<QCheckBox>(fraUnload_FTP, "chkSendUnloadViaFTP", QStringLiteral("Send via FTP"));
    BoxWithButton(fraUnload_FTP, chkSendUnloadViaFTP, nullptr);

    cmdVeloMinersUnload =
        Control<QPushButton>(fraUnloadOptions, "cmdVeloMinersUnload", QStringLiteral("Unload"));
    cmdRun = Control<QPushButton>(fraUnloadOptions, "cmdRun", QStringLiteral("Run"));
    cmdCommand = Control<QPushButton>(fraUnloadOptions, "cmdCommand", QStringLiteral("CMD"));
    auto* actions = new QHBoxLayout;
    for (QPushButton* b : {cmdVeloMinersUnload, cmdRun, cmdCommand})
        actions->addWidget(b);

    auto* settings = new QVBoxLayout;
    settings->addWidget(lblUnloadDescription);
    settings->addWidget(txtDescription);
    for (QGroupBox* frame : {fraUnload_File, fraMdb, fraUnload_Email, fraUnload_FTP})
        settings->addWidget(frame);
    settings->addStretch();
    settings->addLayout(actions);

    // The two grids lie in one place; the opener shows the one of the logger's series.
    fraVX422Schedules->hide();
    fraVX722Schedules->hide();
    auto* grids = new QVBoxLayout;
    grids->addWidget(fraVX422Schedules);
    grids->addWidget(fraVX722Schedules);
    grids->addStretch();

    auto* page = new QHBoxLayout(fraUnloadOptions);
    page->addLayout(grids);
    page->addLayout(settings, 1);
}

void frmVeloMiners::connectHandlers() {
    connect(tsVelominers, &QTabWidget::currentChanged, this, [this] { tsVelominers_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdSetCom, &QPushButton::clicked, this, [this] { cmdSetCom_Click(); });
    connect(cmdProgram, &QPushButton::clicked, this, [this] { cmdProgram_Click(); });
    connect(cmdProgramClear, &QPushButton::clicked, this, [this] { cmdProgramClear_Click(); });
    connect(cmdCard, &QPushButton::clicked, this, [this] { cmdCard_Click(); });
    connect(cmdCardClear, &QPushButton::clicked, this, [this] { cmdCardClear_Click(); });
    connect(cmdFlash, &QPushButton::clicked, this, [this] { cmdFlash_Click(); });
    connect(cmdFlashClear, &QPushButton::clicked, this, [this] { cmdFlashClear_Click(); });
    connect(cmdVeloMinersUnload, &QPushButton::clicked, this, [this] { cmdVeloMinersUnload_Click(); });
    connect(cmdEditDiskList, &QPushButton::clicked, this, [this] { cmdEditDiskList_Click(); });
    connect(cmdEditEmailList, &QPushButton::clicked, this, [this] { cmdEditEmailList_Click(); });
    connect(cmdCreateIcon, &QPushButton::clicked, this, [this] { cmdCreateIcon_Click(); });
    connect(cmdRun, &QPushButton::clicked, this, [this] { cmdRun_Click(); });
    connect(cmdCommand, &QPushButton::clicked, this, [this] { cmdCommand_Click(); });
    connect(cmdEditMDB, &QPushButton::clicked, this, [this] { cmdEditMDB_Click(); });
    // Set by the opening and by the folder button: each change is one.
    connect(txtSaveFolder, &QLineEdit::textChanged, this, [this] { txtSaveFolder_Change(); });
}

vms::VeloMinerFormValues frmVeloMiners::formValues() const {
    vms::VeloMinerFormValues v;
    v.vx422Selected = Values(chkVX422);
    v.vx422Ulast = Values(chkVX422Ulast);
    v.vx422Csv = Values(chkVX422CSV);
    v.vx422Html = Values(chkVX422HTML);
    v.vx422Records = Texts(txtVX422);
    v.vx722Selected = Values(chkVX722);
    v.vx722Ulast = Values(chkVX722Ulast);
    v.vx722Csv = Values(chkVX722CSV);
    v.vx722Html = Values(chkVX722HTML);
    v.vx722Records = Texts(txtVX722);
    v.description = txtDescription->text();
    v.saveToDisk = platform::CheckBoxValue(*chkSendUnloadToDisk);
    v.sendViaEmail = platform::CheckBoxValue(*chkSendUnloadViaEmail);
    v.sendViaFtp = platform::CheckBoxValue(*chkSendUnloadViaFTP);
    return v;
}

// The values exactly as given, as a saved window held them: no rule of the page runs,
// then the page's enabling follows the values.
void frmVeloMiners::setFormValues(const vms::VeloMinerFormValues& v) {
    gridRulesPaused_ = true;
    SetValues(chkVX422, v.vx422Selected);
    SetValues(chkVX422Ulast, v.vx422Ulast);
    SetValues(chkVX422CSV, v.vx422Csv);
    SetValues(chkVX422HTML, v.vx422Html);
    SetTexts(txtVX422, v.vx422Records);
    SetValues(chkVX722, v.vx722Selected);
    SetValues(chkVX722Ulast, v.vx722Ulast);
    SetValues(chkVX722CSV, v.vx722Csv);
    SetValues(chkVX722HTML, v.vx722Html);
    SetTexts(txtVX722, v.vx722Records);
    txtDescription->setText(v.description);
    platform::SetCheckBoxValue(*chkSendUnloadToDisk, v.saveToDisk);
    platform::SetCheckBoxValue(*chkSendUnloadViaEmail, v.sendViaEmail);
    platform::SetCheckBoxValue(*chkSendUnloadViaFTP, v.sendViaFtp);
    gridRulesPaused_ = false;
    ShowGridLocks();
}

void frmVeloMiners::cmdSetCom_Click() {
    if (!vms::TakeCurrentVeloMiner(Tag)) return;
    ShowAddVeloMiner(true);
}

void frmVeloMiners::tsVelominers_Click() {
    const int tab = tsVelominers->currentIndex() + 1;
    if (tab >= 1 && tab <= 3) vms::LastTab[Tag] = tab;
}

void frmVeloMiners::txtSaveFolder_Change() {
    cmdApply->setEnabled(true);
}

// The first showing: the filling enabled Apply, yet nothing is pending. A later showing
// or resize leaves Apply as it is, so that it keeps telling of changes not yet applied.
void frmVeloMiners::Form_Resize() {
    if (shownOnce_) return;
    shownOnce_ = true;
    cmdApply->setEnabled(false);
    if (!chkMdb->isChecked()) cmdEditMDB->setEnabled(false);
    if (txtDescription->text().isEmpty()) chkMdb->setEnabled(false);
}

void frmVeloMiners::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Form_Resize();
}

bool frmVeloMiners::saveSettings() {
    namespace dlg = platform::Dialogs;
    const vms::VeloMinerFormValues values = formValues();
    const QString refused = vms::DescriptionRefusal(values.description);
    if (!refused.isEmpty()) {
        dlg::MsgBox(refused, dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
        tsVelominers->setCurrentWidget(fraUnloadOptions);
        txtDescription->setFocus();
        return false;
    }
    // The folder the window shows is the one stored: a logger without one shows, and
    // keeps, the default folder.
    vms::OutputDir[Tag] = txtSaveFolder->text();
    // Texts the record cannot hold are refused there, and the user is told which. A
    // found.ini that could not be written (named to the user) is not read back, and keeps
    // this logger's record as it was: the change stays in this window only, for its next OK
    // or Apply, and its Cancel drops it.
    if (!vms::SaveVeloMinerSettings(Tag, values).isEmpty()) return false;
    modFoundIni::ReadFoundIni();

    frmOptions& options = frmOptions::instance();
    options.cbxUnload_VeloMiners->clear();
    for (int slot = vms::kSlots; slot >= 1; --slot)
        if (!vms::SettingsRecords[slot].isEmpty()) modFoundIni::AddVeloMinerListEntry(slot);
    const int entry = vms::CurrentVeloMiner - 1;
    options.setVeloMinerListIndex(entry >= 0 && entry < options.cbxUnload_VeloMiners->count() ? entry : -1);
    return true;
}

// Apply stays available while the settings could not be stored.
void frmVeloMiners::cmdApply_Click() {
    cmdApply->setEnabled(false);
    if (!saveSettings()) cmdApply->setEnabled(true);
}

// A window whose settings could not be stored stays open, so that nothing is lost.
void frmVeloMiners::cmdOk_Click() {
    if (saveSettings()) unloadWindow();
}

void frmVeloMiners::cmdCancel_Click() {
    unloadWindow();
}

void frmVeloMiners::unloadWindow() {
    Form_Unload();
    hide();
    deleteLater();
}

void frmVeloMiners::keyPressEvent(QKeyEvent* event) {
    if (!panel::EscapePressesCancel(event, cmdCancel)) QWidget::keyPressEvent(event);
}

void frmVeloMiners::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
    deleteLater();
}

void frmVeloMiners::Form_Unload() {
    if (unloading_) return;
    unloading_ = true;
    // What the window held and did not store leaves no trace: the next opening shows, and
    // its OK stores, what the record holds.
    vms::RestoreHeldFields(Tag);
    // A file that cannot be written has been named to the user.
    (void)modOptions::WriteOptions();
    if (!modPanelState::CommandLine.isEmpty()) {
        platform::EndProgram(0);
        return;
    }
    modPanelState::VeloMinerFormOpen[Tag] = false;
    // This window is still visible here; a hidden one gives nothing back.
    if (modMessages::CountVisibleVeloMinerForms() == 1) loggerwindow::GiveBackOptionsWindow();
}

void UnloadVeloMinerForm(int slot) {
    if (!vms::IsSlot(slot)) return;
    QPointer<frmVeloMiners>& form = VeloMinerForms[slot];
    if (!form) return;
    // Out of the table at once; deleted later, since the window may be running the very
    // handler that led here. Its logger is no longer the slot's: nothing of it is stored.
    frmVeloMiners* window = form;
    form = nullptr;
    window->unloading_ = true;
    modPanelState::VeloMinerFormOpen[slot] = false;
    const bool wasShown = window->isVisible();
    window->hide();
    window->deleteLater();
    if (wasShown && modMessages::CountVisibleVeloMinerForms() == 0) loggerwindow::GiveBackOptionsWindow();
}

void UnloadVeloMinerForms() {
    for (QPointer<frmVeloMiners>& form : VeloMinerForms)
        delete form;
}
