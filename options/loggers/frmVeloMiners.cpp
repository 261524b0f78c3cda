#include "options/loggers/frmVeloMiners.h"

#include <QGridLayout>

#include "platform/CheckBoxValue.h"
#include "platform/NamedControl.h"

modVeloMinerSettings::PerSlot<QPointer<frmVeloMiners>> VeloMinerForms;

namespace {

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

}  // namespace

frmVeloMiners::frmVeloMiners(int slot) : Tag(slot) {
    setObjectName(QStringLiteral("frmVeloMiners"));
    auto* grid = new QGridLayout(this);
    buildSpecificationSheet();
    grid->addWidget(Frame1, 0, 0, 1, 5);

    int row = 3;  // below the two schedule grids
    txtDescription = platform::NamedControl<QLineEdit>(this, QStringLiteral("txtDescription"));
    grid->addWidget(txtDescription, row++, 0, 1, 5);
    chkSendUnloadToDisk = platform::NamedControl<QCheckBox>(this, QStringLiteral("chkSendUnloadToDisk"));
    chkSendUnloadToDisk->setText(QStringLiteral("Save to Disk"));
    chkSendUnloadViaEmail = platform::NamedControl<QCheckBox>(this, QStringLiteral("chkSendUnloadViaEmail"));
    chkSendUnloadViaEmail->setText(QStringLiteral("Send via Email"));
    chkSendUnloadViaFTP = platform::NamedControl<QCheckBox>(this, QStringLiteral("chkSendUnloadViaFTP"));
    chkSendUnloadViaFTP->setText(QStringLiteral("Send via FTP"));
    grid->addWidget(chkSendUnloadToDisk, row, 0);
    grid->addWidget(chkSendUnloadViaEmail, row, 1);
    grid->addWidget(chkSendUnloadViaFTP, row++, 2);
    fraMdb = platform::NamedControl<QGroupBox>(this, QStringLiteral("fraMdb"));
    fraMdb->setTitle(QStringLiteral("Database"));
    auto* database = new QGridLayout(fraMdb);
    chkMdb = platform::NamedControl<QCheckBox>(fraMdb, QStringLiteral("chkMdb"));
    chkMdb->setText(QStringLiteral("Save to .mdb"));
    cmdEditMDB = platform::NamedControl<QPushButton>(fraMdb, QStringLiteral("cmdEditMDB"));
    cmdEditMDB->setText(QStringLiteral("Edit"));
    database->addWidget(chkMdb, 0, 0);
    database->addWidget(cmdEditMDB, 0, 1);
    grid->addWidget(fraMdb, row++, 0, 1, 3);

    int column = 0;
    auto button = [&](const char* name, const char* caption) {
        auto* b = platform::NamedControl<QPushButton>(this, QLatin1String(name));
        b->setText(QLatin1String(caption));
        grid->addWidget(b, row + column / 4, column % 4);
        ++column;
        return b;
    };
    cmdOk = button("cmdOk", "OK");
    cmdApply = button("cmdApply", "Apply");
    cmdCancel = button("cmdCancel", "Cancel");
    cmdProgram = button("cmdProgram", "Program");
    cmdProgramClear = button("cmdProgramClear", "Clear");
    cmdCard = button("cmdCard", "Card");
    cmdCardClear = button("cmdCardClear", "Clear");
    cmdFlash = button("cmdFlash", "Flash");
    cmdFlashClear = button("cmdFlashClear", "Clear");

    // The grids' rules act on the controls above.
    buildScheduleGrids();
    grid->addWidget(fraVX422Schedules, 1, 0, 1, 5);
    grid->addWidget(fraVX722Schedules, 2, 0, 1, 5);

    if (modVeloMinerSettings::IsSlot(slot)) VeloMinerForms[slot] = this;
}

frmVeloMiners::~frmVeloMiners() = default;

modVeloMinerSettings::VeloMinerFormValues frmVeloMiners::formValues() const {
    modVeloMinerSettings::VeloMinerFormValues v;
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
void frmVeloMiners::setFormValues(const modVeloMinerSettings::VeloMinerFormValues& v) {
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

void UnloadVeloMinerForm(int slot) {
    if (!modVeloMinerSettings::IsSlot(slot)) return;
    QPointer<frmVeloMiners>& form = VeloMinerForms[slot];
    if (!form) return;
    // Out of the table at once; deleted later, since the window may be running the very
    // handler that led here.
    frmVeloMiners* window = form;
    form = nullptr;
    window->hide();
    window->deleteLater();
}

void UnloadVeloMinerForms() {
    for (QPointer<frmVeloMiners>& form : VeloMinerForms)
        delete form;
}
