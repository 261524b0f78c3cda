#include "options/loggers/frmVeloMiners.h"

#include <QGridLayout>

#include "library/Series.h"
#include "platform/CheckBoxValue.h"
#include "platform/NamedControl.h"

modVeloMinerSettings::PerSlot<QPointer<frmVeloMiners>> VeloMinerForms;

namespace {

// The name of a control array's element, such as chkVX422Ulast(3).
QString Element(const QString& array, size_t index) {
    return array + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

// One schedule grid: a row per schedule with its select, ULAST, CSV and HTML boxes and
// its Records box.
template <size_t N>
void BuildGrid(QWidget* parent, QGridLayout* grid, int firstRow, const char* prefix, const QString& letters,
               std::array<QCheckBox*, N>& selected, std::array<QCheckBox*, N>& ulast,
               std::array<QCheckBox*, N>& csv, std::array<QCheckBox*, N>& html,
               std::array<QLineEdit*, N>& records) {
    const QString chk = QStringLiteral("chk") + QLatin1String(prefix);
    for (size_t i = 0; i < N; ++i) {
        const int row = firstRow + static_cast<int>(i);
        selected[i] = platform::NamedControl<QCheckBox>(parent, chk + letters.at(static_cast<qsizetype>(i)));
        selected[i]->setText(letters.at(static_cast<qsizetype>(i)));
        ulast[i] = platform::NamedControl<QCheckBox>(parent, Element(chk + QStringLiteral("Ulast"), i));
        csv[i] = platform::NamedControl<QCheckBox>(parent, Element(chk + QStringLiteral("CSV"), i));
        html[i] = platform::NamedControl<QCheckBox>(parent, Element(chk + QStringLiteral("HTML"), i));
        records[i] = platform::NamedControl<QLineEdit>(
            parent, Element(QStringLiteral("txt") + QLatin1String(prefix), i));
        grid->addWidget(selected[i], row, 0);
        grid->addWidget(ulast[i], row, 1);
        grid->addWidget(csv[i], row, 2);
        grid->addWidget(html[i], row, 3);
        grid->addWidget(records[i], row, 4);
    }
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

}  // namespace

frmVeloMiners::frmVeloMiners(int slot) : Tag(slot) {
    setObjectName(QStringLiteral("frmVeloMiners"));
    auto* grid = new QGridLayout(this);
    BuildGrid(this, grid, 0, "VX422", series::ScheduleLetters(QStringLiteral("VX422")), chkVX422,
              chkVX422Ulast, chkVX422CSV, chkVX422HTML, txtVX422);
    BuildGrid(this, grid, 12, "VX722", series::ScheduleLetters(QStringLiteral("VX722")), chkVX722,
              chkVX722Ulast, chkVX722CSV, chkVX722HTML, txtVX722);
    chkVX422A = chkVX422[0], chkVX422B = chkVX422[1], chkVX422C = chkVX422[2], chkVX422D = chkVX422[3];
    chkVX422E = chkVX422[4], chkVX422F = chkVX422[5], chkVX422G = chkVX422[6], chkVX422H = chkVX422[7];
    chkVX422I = chkVX422[8], chkVX422J = chkVX422[9], chkVX422K = chkVX422[10], chkVX422X = chkVX422[11];
    chkVX722A = chkVX722[0], chkVX722B = chkVX722[1], chkVX722C = chkVX722[2], chkVX722D = chkVX722[3];
    chkVX722X = chkVX722[4];

    int row = 17;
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

    int column = 0;
    auto button = [&](const char* name, const char* caption) {
        auto* b = platform::NamedControl<QPushButton>(this, QLatin1String(name));
        b->setText(QLatin1String(caption));
        grid->addWidget(b, row + column / 4, column % 4);
        ++column;
        return b;
    };
    cmdOk = button("cmdOk", "OK");
    cmdCancel = button("cmdCancel", "Cancel");
    cmdProgram = button("cmdProgram", "Program");
    cmdProgramClear = button("cmdProgramClear", "Clear");
    cmdCard = button("cmdCard", "Card");
    cmdCardClear = button("cmdCardClear", "Clear");
    cmdFlash = button("cmdFlash", "Flash");
    cmdFlashClear = button("cmdFlashClear", "Clear");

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

void frmVeloMiners::setFormValues(const modVeloMinerSettings::VeloMinerFormValues& v) {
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
