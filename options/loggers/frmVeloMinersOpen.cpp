// The logger settings window's opening: bound to its slot, filled from the slot's tables,
// sized, placed and captioned; and the View button's half of the opening, which captions
// it by the logger's link, sets it up for the model and shows it.
#include <QApplication>
#include <QLayout>
#include <QPalette>
#include <optional>
#include <vector>

#include "library/Series.h"
#include "library/modAppPath.h"
#include "library/modFoundIni.h"
#include "library/modIdentify.h"
#include "library/modInstall.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/loggers/frmVeloMinersParts.h"
#include "options/panel/PanelWindows.h"
#include "options/panel/frmOptions.h"
#include "platform/CheckBoxValue.h"
#include "platform/VbConvert.h"

namespace vms = modVeloMinerSettings;
using modLanguage::GetLangText;
using panel::Pixels;

namespace {

// Sizes of the layout, in twips.
constexpr int kWindowWidth = 6435;
constexpr int kOkTop = 6235;
constexpr int kOkHeight = 340;
constexpr int kBelowOk = 480;
constexpr int kBelowOkXP = 620;  // taller where the system draws taller captions
constexpr int kBelowOptions = 500;
// The view's wait, with events flowing, before it looks whether a window is still shown.
constexpr double kViewSettleMs = 200;

const QString kSyncCardText = QStringLiteral(
    "Programs and data for this veloMiner type are automatically synchronised between the memory card and "
    "internal memory when a memory card is plugged into the veloMiner.");
const QString kCardText = QStringLiteral(
    "Send a program to a memory card plugged into the veloMiner, or delete any existing progarms stored on "
    "a memory card.");

// A stored flag shown by its number: 0 clear, 1 ticked, 2 grey. A value that is no such
// number leaves the box as it is.
void ShowFlag(QCheckBox* box, const QString& stored) {
    const auto value = platform::ToInt16(stored);
    if (value && *value >= 0 && *value <= 2) platform::SetCheckBoxValue(*box, *value);
}

void ShowFlag(QCheckBox* box, qint16 stored) {
    ShowFlag(box, QString::number(stored));
}

// One row of a schedule grid.
struct GridRow {
    QCheckBox* selected;
    QCheckBox* ulast;
    QCheckBox* csv;
    QCheckBox* html;
    QLineEdit* records;
};

template <size_t N>
std::vector<GridRow> Rows(const std::array<QCheckBox*, N>& selected, const std::array<QCheckBox*, N>& ulast,
                          const std::array<QCheckBox*, N>& csv, const std::array<QCheckBox*, N>& html,
                          const std::array<QLineEdit*, N>& records) {
    std::vector<GridRow> rows;
    for (size_t i = 0; i < N; ++i)
        rows.push_back({selected[i], ulast[i], csv[i], html[i], records[i]});
    return rows;
}

// The rows of the grid of the slot's series.
std::vector<GridRow> ModelGrid(frmVeloMiners& f) {
    if (series::IsJobSeries(vms::Model[f.Tag]))
        return Rows(f.chkVX422, f.chkVX422Ulast, f.chkVX422CSV, f.chkVX422HTML, f.txtVX422);
    return Rows(f.chkVX722, f.chkVX722Ulast, f.chkVX722CSV, f.chkVX722HTML, f.txtVX722);
}

}  // namespace

void frmVeloMiners::Form_Load() {
    const int slot = Tag;
    modPanelState::VeloMinerFormOpen[slot] = true;
    // Locked as a whole while any logger window is open; the last one to close gives it back.
    frmOptions::instance().setEnabled(false);
    fillDatabaseBox();
    modMessages::DisableOptionsControls();
    fillScheduleGrid();
    fillOutputBoxes();
    greyUnavailableDelivery();
    lockGridRows();
    fillSaveFolder();
    clearForNewLogger();
    fillDescription();
    setPageCaptions();
    modPanelState::WindowsVersionText = modInstall::GetWindowsVersionText();
    placeWindow();
    fraVeloMiner->setTitle(QStringLiteral("veloMiner ") + vms::Model[slot]);
    ShowModelSpecifications(vms::Model[slot]);
    // What the sheet completed (the model's series, "none" for no serial, "Unknown" for no
    // firmware) stays for the labels and the next save; the parse below is for the save folder.
    const QString model = vms::Model[slot];
    const QString serial = vms::SerialNumber[slot];
    const QString firmware = vms::FirmwareVersion[slot];
    showLastPage();
    // The default save folder stays in the box only; OK or Apply stores it.
    vms::ParseVeloMinerSettings(slot);
    vms::Model[slot] = model;
    vms::SerialNumber[slot] = serial;
    vms::FirmwareVersion[slot] = firmware;
    setVeloMinerLabel();
    setCardPage();
    if (modLanguage::LanguageInUse) ApplyLanguage();
}

// The database box first: its rule locks the CSV boxes before the grid is filled.
void frmVeloMiners::fillDatabaseBox() {
    ShowFlag(chkMdb, vms::MdbOutput[Tag]);
}

// A configured logger opened normally: its schedules, then row by row its outputs.
void frmVeloMiners::fillScheduleGrid() {
    if (modPanelState::NewVeloMiner || !modFoundIni::VeloMinerConfigured) return;
    const int slot = Tag;
    const std::vector<GridRow> rows = ModelGrid(*this);
    for (size_t r = 0; r < rows.size(); ++r)
        ShowFlag(rows[r].selected, vms::ScheduleSelected[slot][static_cast<int>(r)]);
    for (size_t r = 0; r < rows.size(); ++r) {
        const int i = static_cast<int>(r);
        ShowFlag(rows[r].ulast, vms::UlastMode[slot][i]);
        ShowFlag(rows[r].csv, vms::CsvOutput[slot][i]);
        ShowFlag(rows[r].html, vms::HtmlOutput[slot][i]);
        rows[r].records->setText(vms::HtmlRows[slot][i]);
    }
}

void frmVeloMiners::fillOutputBoxes() {
    chkSendUnloadToDisk->setChecked(true);
    chkSendUnloadToDisk->setEnabled(false);
    ShowFlag(chkSendUnloadViaEmail, vms::EmailAfterUnload[Tag]);
    ShowFlag(chkSendUnloadViaFTP, vms::FtpAfterUnload[Tag]);
}

// E-mail and FTP need their server settings as the options window holds them now, saved
// or not. The record keeps its flags until OK or Apply.
void frmVeloMiners::greyUnavailableDelivery() {
    const frmOptions& o = frmOptions::instance();
    auto greyAndClear = [](QCheckBox* box) {
        box->setEnabled(false);
        box->setChecked(false);
    };
    if (!modOptions::EmailSettingsComplete(
            o.txtSMTPServerName->text(), o.txtSMTPSender->text(), o.txtSMTPPort->text(),
            platform::CheckBoxValue(*o.chkSMTPServerRequiresAuthentication) != 0, o.txtSMTPUserName->text(),
            o.txtSMTPPassword->text()))
        greyAndClear(chkSendUnloadViaEmail);
    if (!modOptions::FtpSettingsComplete(o.txtFTPServername->text(), o.txtFTPUserName->text(),
                                         o.txtFTPPassword->text()))
        greyAndClear(chkSendUnloadViaFTP);
}

// The lock of each row of the model's grid: a row with an HTML page has its Records box
// and its ULAST and CSV boxes ticked and fixed; a row without has its Records box fixed,
// its ULAST box free and its CSV box free unless the database takes the CSV data.
void frmVeloMiners::lockGridRows() {
    const bool jobSeries = series::IsJobSeries(vms::Model[Tag]);
    const bool database = chkMdb->isChecked();
    for (const GridRow& row : ModelGrid(*this)) {
        if (!jobSeries && row.records->text().isEmpty()) row.records->setText(QStringLiteral("0"));
        if (row.html->isChecked()) {
            panel::ShowTextBoxEnabled(row.records, true);
            for (QCheckBox* box : {row.ulast, row.csv}) {
                box->setChecked(true);
                box->setEnabled(false);
            }
        } else {
            panel::ShowTextBoxEnabled(row.records, false);
            row.csv->setEnabled(!database);
            row.ulast->setEnabled(true);
        }
    }
}

void frmVeloMiners::fillSaveFolder() {
    QString& folder = vms::OutputDir[Tag];
    if (folder.isEmpty()) folder = modAppPath::DefaultOutputDir();
    txtSaveFolder->setText(folder);
}

// A logger just found or added starts with no schedule chosen. Outside a search only the
// first window opened after it does.
void frmVeloMiners::clearForNewLogger() {
    if (!modPanelState::NewVeloMiner && modFoundIni::VeloMinerConfigured) return;
    for (const auto& rows : {Rows(chkVX422, chkVX422Ulast, chkVX422CSV, chkVX422HTML, txtVX422),
                             Rows(chkVX722, chkVX722Ulast, chkVX722CSV, chkVX722HTML, txtVX722)})
        for (const GridRow& row : rows)
            for (QCheckBox* box : {row.selected, row.ulast, row.csv})
                box->setChecked(false);
    if (!modPanelState::SearchRunning) modPanelState::NewVeloMiner = false;
}

void frmVeloMiners::fillDescription() {
    txtDescription->setText(vms::Description[Tag]);
}

void frmVeloMiners::setPageCaptions() {
    const bool lang = modLanguage::LanguageInUse;
    for (int tab = 0; tab < tsVelominers->count(); ++tab) {
        static const char* const kEnglish[] = {"veloMiner Details", "Load Options", "Unload Options"};
        tsVelominers->setTabText(tab, lang ? GetLangText(50 + tab) : QLatin1String(kEnglish[tab]));
    }
    if (lang && !modLanguage::GetLangFontName(50).isEmpty()) {
        QFont font = tsVelominers->tabBar()->font();
        font.setFamily(modLanguage::GetLangFontName(50));
        tsVelominers->tabBar()->setFont(font);
    }
}

// A little below and right of the options window; as large as the layout, or larger where
// the controls need more room.
void frmVeloMiners::placeWindow() {
    fitToControls();
    const QWidget& options = frmOptions::instance();
    move(options.pos() + QPoint(Pixels(kBelowOptions), Pixels(kBelowOptions)));
}

// The pages not shown yet count too.
void frmVeloMiners::fitToControls() {
    const bool xp = modPanelState::WindowsVersionText.contains(QStringLiteral("XP"), Qt::CaseInsensitive);
    platform::FitWindowSize(
        *this, panel::DesignedSize(kWindowWidth, kOkTop + kOkHeight + (xp ? kBelowOkXP : kBelowOk)));
}

void frmVeloMiners::showLastPage() {
    // A tab strip already on that page runs no click: the page is written here too.
    int& tab = vms::LastTab[Tag];
    if (tab < 1 || tab > 3) tab = 1;
    tsVelominers->setCurrentIndex(tab - 1);
}

QString frmVeloMiners::veloMinerLabel() const {
    const int slot = Tag;
    const QString& model = vms::Model[slot];
    switch (vms::VeloMinerLinkType[slot]) {
        case links::LinkType::RS232:
            return model + QStringLiteral(" on Com ") + vms::PortOrAddress[slot];
        case links::LinkType::Dialup:
            return model + QStringLiteral(" via Modem on Com ") + vms::PortOrAddress[slot];
        case links::LinkType::Ethernet:
            return model + QStringLiteral(" at ") + vms::IpAddress[slot] + QLatin1Char(':') +
                   vms::IpPort[slot];
        case links::LinkType::None:
            break;
    }
    return QString();
}

void frmVeloMiners::setVeloMinerLabel() {
    if (const QString label = veloMinerLabel(); !label.isNull()) modJobs::VeloMinerLabel = label;
}

// A job-based logger keeps its card and its memory in step by itself.
void frmVeloMiners::setCardPage() {
    const bool jobSeries = series::IsJobSeries(vms::Model[Tag]);
    if (jobSeries) {
        cmdCard->setEnabled(false);
        cmdCardClear->setEnabled(false);
    }
    if (modLanguage::LanguageInUse)
        modLanguage::SetCaptionFromLang(lblCard, jobSeries ? 101 : 60, QString());
    else
        lblCard->setText(jobSeries ? kSyncCardText : kCardText);
}

void frmVeloMiners::ApplyLanguage() {
    using modLanguage::SetCaptionFromLang;
    const std::pair<QWidget*, int> rows[] = {
        {fraProgram, 53},
        {cmdProgram, 54},
        {cmdProgramClear, 55},
        {lblProgram, 56},
        {fraCard, 57},
        {cmdCard, 58},
        {cmdCardClear, 59},
        {fraFlash, 61},
        {cmdFlash, 62},
        {cmdFlashClear, 63},
        {lblFlash, 64},
        {fraVX422Schedules, 65},
        {lblRecords4, 66},
        {lblUnloadDescription, 67},
        {fraUnload_File, 68},
        {chkSendUnloadToDisk, 69},
        {cmdEditDiskList, 70},
        {fraMdb, 71},
        {chkMdb, 72},
        {cmdEditMDB, 73},
        {fraUnload_Email, 74},
        {chkSendUnloadViaEmail, 75},
        {cmdEditEmailList, 76},
        {fraUnload_FTP, 77},
        {chkSendUnloadViaFTP, 78},
        {cmdVeloMinersUnload, 79},
        {cmdRun, 80},
        {cmdCommand, 81},
        {fraVeloMiner, 82},
        {cmdSetCom, 83},
        {cmdCreateIcon, 84},
        {cmdUpgradeFirmware, 85},
        {Frame1, 86},
        {cmdOk, 98},
        {cmdCancel, 99},
        {cmdApply, 100},
    };
    for (const auto& [control, entry] : rows)
        SetCaptionFromLang(control, entry, entry == 82 ? QLatin1Char(' ') + vms::Model[Tag] : QString());
}

namespace {

// The caption by the logger's link; every caption begins with a blank.
QString LinkCaption(int slot, links::LinkType link, bool found) {
    const bool lang = modLanguage::LanguageInUse;
    auto word = [&](int entry, const char* english) {
        return lang ? QLatin1Char(' ') + GetLangText(entry) + QLatin1Char(' ') : QLatin1String(english);
    };
    const QString& port = vms::PortOrAddress[slot];
    const QString& model = vms::Model[slot];
    switch (link) {
        case links::LinkType::Ethernet:
            return QLatin1Char(' ') + model + word(803, " at ") + port;
        case links::LinkType::Dialup:
            return QLatin1Char(' ') + model + word(802, " via Modem on Com ") + port;
        default:
            break;
    }
    if (found)
        return word(800, " Found this ") + modIdentify::FoundModel[slot] + word(801, " on Com ") + port +
               QStringLiteral(" @ ") + vms::BaudOrPhone[slot] + QStringLiteral(",N,8,1,SWFC");
    return QLatin1Char(' ') + model + word(801, " on Com ") + port + QStringLiteral(" @ ") +
           vms::BaudOrPhone[slot] + QLatin1Char(',') + vms::ParityOrModemInit[slot] + QLatin1Char(',') +
           vms::DataBitsOrModemBaud[slot] + QLatin1Char(',') + vms::StopBits[slot] + QLatin1Char(',') +
           vms::FlowControl[slot];
}

}  // namespace

QString ModelKey(const QString& model) {
    const QString five = model.left(5);
    if (model.size() == 4 || five == QLatin1String("VX72 ") || five == QLatin1String("VX73 ") ||
        five == QLatin1String("VX76 "))
        return model.left(4);
    return five;
}

namespace {

struct ModelSetUp {
    const char* key;
    bool jobSeries;
};

constexpr ModelSetUp kModels[] = {
    {"VX72", false},  {"VX73", false},  {"VX76", false},  {"VX722", false}, {"VX727", false},
    {"VX737", false}, {"VX922", false}, {"VX927", false}, {"VX937", false}, {"VX42", true},
    {"VX43", true},   {"VX47", true},   {"VX422", true},
};

}  // namespace

std::optional<bool> ModelKeyIsJobSeries(const QString& key) {
    for (const ModelSetUp& m : kModels)
        if (key == QLatin1String(m.key)) return m.jobSeries;
    return std::nullopt;
}

namespace {

// The picture, schedule grid and labels of the model.
void SetUpForModel(frmVeloMiners& f) {
    const int slot = f.Tag;
    const QString key = ModelKey(vms::Model[slot]);
    if (key == QLatin1String("Unkno")) {
        f.lblHeading->show();
        f.cmdSetCom->setEnabled(false);
        f.cmdCreateIcon->setEnabled(false);
        f.lblFirmwareVersion->hide();
        // Nothing to choose on the tab strip by keyboard for a logger nobody identified.
        f.tsVelominers->setFocusPolicy(Qt::NoFocus);
        vms::Model[slot] = QStringLiteral("Unknown");
        f.ShowModelPicture(vms::Model[slot]);
        f.lblModel->hide();
        f.lblSerialNumber->hide();
        return;
    }
    if (const std::optional<bool> jobSeries = ModelKeyIsJobSeries(key)) f.SetUpForKnownModel(*jobSeries);
}

}  // namespace

void frmVeloMiners::SetUpForKnownModel(bool jobSeries) {
    const int slot = Tag;
    ShowModelPicture(vms::Model[slot]);
    (jobSeries ? fraVX422Schedules : fraVX722Schedules)->show();
    lblModel->setText(QStringLiteral("Model : ") + vms::Model[slot]);
    lblSerialNumber->setText(QStringLiteral("Serial : ") + vms::SerialNumber[slot]);
}

QPointer<frmVeloMiners> LoadVeloMinerForm(int slot, bool found) {
    if (!vms::IsSlot(slot)) return nullptr;
    vms::CurrentVeloMiner = slot;
    QPointer<frmVeloMiners> window = new frmVeloMiners(slot);
    window->Form_Load();

    const links::LinkType link =
        links::DeriveLinkType(vms::PortOrAddress[slot], vms::BaudOrPhone[slot], vms::StopBits[slot]);
    modMaintenanceState::LinkType = link;
    window->setWindowTitle(LinkCaption(slot, link, found));
    SetUpForModel(*window);
    window->fitToControls();
    return window;
}

QPointer<frmVeloMiners> ShowVeloMinerForm(int slot, bool found) {
    QPointer<frmVeloMiners> window = LoadVeloMinerForm(slot, found);
    if (!window) return nullptr;

    const QWidget& options = frmOptions::instance();
    const int step = Pixels(kBelowOptions) * (found ? slot : 1);
    window->move(options.pos() + QPoint(step, step));
    window->show();
    window->activateWindow();

    modReply::Delay(kViewSettleMs);
    if (modMessages::CountVisibleVeloMinerForms() == 0) loggerwindow::GiveBackOptionsWindow();
    return window;
}
