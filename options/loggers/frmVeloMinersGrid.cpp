#include <QGridLayout>

#include "library/Series.h"
#include "options/loggers/frmVeloMiners.h"
#include "platform/NamedControl.h"

// The schedule and output grids of the unload options page.

namespace {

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
