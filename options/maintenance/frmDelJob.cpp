#include "options/maintenance/frmDelJob.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QStyle>

#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "options/panel/PanelWindows.h"

namespace {

using modLanguage::LanguageInUse;
namespace ms = modMaintenanceState;
using panel::Placed;

constexpr int kLabelLeft = 960;
constexpr int kLabelTop = 120;
constexpr int kLabelWidth = 5640;
constexpr int kRowGap = 240;     // between the explanation and the list
constexpr int kBottomGap = 240;  // below the buttons
constexpr int kRowHeight = 375;

}  // namespace

frmDelJob::frmDelJob() : QDialog(nullptr, panel::kFixedToolWindow) {
    setObjectName(QStringLiteral("frmDelJob"));

    Image1 = Placed<QLabel>(this, "Image1", 180, 180, 600, 600);
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    Image1->setPixmap(warning.pixmap(Image1->size()));
    lblDeljob = Placed<QLabel>(this, "lblDeljob", kLabelLeft, kLabelTop, kLabelWidth, 2400);
    lblDeljob->setWordWrap(true);
    lblDeljob->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cbxJobs = Placed<QComboBox>(this, "cbxJobs", kLabelLeft, 0, 2700, kRowHeight);
    cbxJobs->setEditable(false);
    cmdYes = Placed<QPushButton>(this, "cmdYes", 4080, 0, 1200, kRowHeight);
    cmdYes->setText(QStringLiteral("Delete"));
    cmdNo = Placed<QPushButton>(this, "cmdNo", 5400, 0, 1200, kRowHeight);
    cmdNo->setText(QStringLiteral("Cancel"));
    cmdYes->setAutoDefault(true);
    cmdNo->setAutoDefault(false);

    connect(cmdYes, &QPushButton::clicked, this, [this] { cmdYes_Click(); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { cmdNo_Click(); });
    // Delete is offered only while an entry is chosen.
    connect(cbxJobs, &QComboBox::currentIndexChanged, this,
            [this](int index) { cmdYes->setEnabled(index >= 0); });
    Form_Load();
}

frmDelJob::~frmDelJob() = default;

void frmDelJob::Form_Load() {
    modMessages::HideMessagesWindow();
    const QString& label = modJobs::VeloMinerLabel;
    if (LanguageInUse) {
        modLanguage::SetCaptionFromLang(lblDeljob, 151, label, 152, QStringLiteral("\r\r"), 153, QString());
        lblDeljob->setText(lblDeljob->text().replace(QLatin1Char('\r'), QLatin1Char('\n')));
    } else {
        lblDeljob->setText(
            QStringLiteral("Caution : Below is a list of all Jobs running in the ") + label +
            QStringLiteral(". The DIRJOBS entry represents all Jobs. The job with the star in front of it is "
                           "the current Job. Choose DIRJOBS to delete all Jobs running in the VX422, or "
                           "choose one of the other Jobs just to delete that Job. Note that this action "
                           "cannot be reversed and the job(s) you choose will be permanently deleted. "
                           "\n\nSelect a Job from the list and Click Delete to permanently delete it, or "
                           "click Cancel to exit."));
    }
    // The explanation as tall as its text needs (a language text may be longer); the list
    // and the buttons below it.
    const int labelHeight = std::max(lblDeljob->height(), lblDeljob->heightForWidth(lblDeljob->width()));
    lblDeljob->resize(lblDeljob->width(), labelHeight);
    const int rowTop = lblDeljob->y() + labelHeight + panel::Pixels(kRowGap);
    for (QWidget* control :
         {static_cast<QWidget*>(cbxJobs), static_cast<QWidget*>(cmdYes), static_cast<QWidget*>(cmdNo)})
        control->move(control->x(), rowTop);
    setFixedSize(panel::Pixels(kLabelLeft + kLabelWidth + 240),
                 rowTop + panel::Pixels(kRowHeight + kBottomGap));
    cmdYes->setEnabled(false);
}

void frmDelJob::ShowJobs(const QStringList& entries) {
    cbxJobs->clear();
    cbxJobs->addItems(entries);
    const bool firstIsAll = !entries.isEmpty() && entries.first() == modJobs::kAllJobs;
    cbxJobs->setCurrentIndex(entries.isEmpty() || firstIsAll ? -1 : 0);
    cmdYes->setEnabled(cbxJobs->currentIndex() >= 0);
}

void frmDelJob::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Form_Resize();
}

void frmDelJob::Form_Resize() {
    if (cmdYes->isEnabled())
        cmdYes->setFocus();
    else
        cbxJobs->setFocus();
    if (LanguageInUse) {
        setWindowTitle(modLanguage::GetLangText(150));
        modLanguage::SetCaptionFromLang(cmdYes, 154, QString());
        modLanguage::SetCaptionFromLang(cmdNo, 155, QString());
    } else {
        setWindowTitle(QStringLiteral("Delete a Job in the VX422"));
    }
}

// The logger marks its current job with "*"; a job's name holds no blank.
void frmDelJob::cmdYes_Click() {
    if (cbxJobs->currentIndex() < 0) return;
    QString job = cbxJobs->currentText();
    job.remove(QLatin1Char('*'));
    job.remove(QLatin1Char(' '));
    ms::JobDeleteConfirmed = true;
    ms::JobToDelete = job;
    close();
}

void frmDelJob::cmdNo_Click() {
    ms::JobDeleteConfirmed = false;
    close();
}

void frmDelJob::reject() {
    close();
}

void frmDelJob::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmDelJob::Form_Unload() {
    modMessages::ShowMessagesWindow();
}
