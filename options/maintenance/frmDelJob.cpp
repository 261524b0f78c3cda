/*
 * Asks which of a logger's jobs to delete and reports the answer through modMaintenanceState. The
 * constructor lays out a warning sign, an explanation, a job list and Delete and Cancel buttons,
 * then runs Form_Load, which hides the messages window and writes the explanation. ShowJobs fills
 * the list. Delete stores the chosen job's bare name with JobDeleteConfirmed set to true; Cancel,
 * Escape and the close box set it to false. Every close passes through closeEvent, which shows the
 * messages window again.
 */
#include "options/maintenance/frmDelJob.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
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

// The design, in twips.
constexpr int kImageLeft = 180;
constexpr int kImageSize = 600;
constexpr int kLabelLeft = 960;
constexpr int kLabelTop = 120;
constexpr int kLabelWidth = 5640;
constexpr int kLabelHeight = 2400;
constexpr int kRowGap = 240;  // between the explanation and the list, and below the buttons
constexpr int kRowHeight = 375;
constexpr int kButtonWidth = 1200;
constexpr int kButtonGap = 120;

}  // namespace

frmDelJob::frmDelJob() : QDialog(nullptr, panel::kFixedToolWindow) {
    setObjectName(QStringLiteral("frmDelJob"));

    Image1 = panel::CaptionedControl<QLabel>(this, "Image1");
    Image1->setFixedSize(panel::Pixels(kImageSize), panel::Pixels(kImageSize));
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    Image1->setPixmap(warning.pixmap(Image1->size()));
    // The explanation as large as designed, taller where its text needs it.
    lblDeljob = panel::FlooredControl<QLabel>(this, "lblDeljob", QString(), kLabelWidth, kLabelHeight);
    lblDeljob->setWordWrap(true);
    lblDeljob->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The list is 2700 twips wide and a button row high; the stretch after it pushes the buttons
    // to the right edge.
    cbxJobs = panel::FlooredControl<QComboBox>(this, "cbxJobs", QString(), 2700, kRowHeight);
    cbxJobs->setEditable(false);
    cmdYes = panel::FlooredControl<QPushButton>(this, "cmdYes", QStringLiteral("Delete"), kButtonWidth,
                                                kRowHeight);
    cmdNo =
        panel::FlooredControl<QPushButton>(this, "cmdNo", QStringLiteral("Cancel"), kButtonWidth, kRowHeight);
    // Only Delete becomes the default button when it has focus, so Enter never presses Cancel by
    // way of focus.
    cmdYes->setAutoDefault(true);
    cmdNo->setAutoDefault(false);

    // The warning sign left of the explanation; the list and the buttons under it.
    auto* row = new QHBoxLayout;
    row->setSpacing(panel::Pixels(kButtonGap));
    row->addWidget(cbxJobs);
    row->addStretch();
    row->addWidget(cmdYes);
    row->addWidget(cmdNo);
    auto* grid = new QGridLayout(this);
    const int gap = panel::Pixels(kRowGap);
    grid->setContentsMargins(panel::Pixels(kImageLeft), panel::Pixels(kLabelTop), gap, gap);
    // With the design values this is 960 - 180 - 600 = 180 twips, so the explanation starts at its
    // designed left of 960.
    grid->setHorizontalSpacing(panel::Pixels(kLabelLeft - kImageLeft - kImageSize));
    grid->setVerticalSpacing(gap);
    // The sign spans both rows, so the explanation and the list with its buttons share one column
    // to its right.
    grid->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(lblDeljob, 0, 1);
    grid->addLayout(row, 1, 1);

    connect(cmdYes, &QPushButton::clicked, this, [this] { cmdYes_Click(); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { cmdNo_Click(); });
    // Delete is offered only while an entry is chosen.
    connect(cbxJobs, &QComboBox::currentIndexChanged, this,
            [this](int index) { cmdYes->setEnabled(index >= 0); });
    // Form_Load runs after the connections, so its disabling of Delete holds until the list has a
    // chosen entry.
    Form_Load();
    platform::KeepOnScreen(*this);
}

frmDelJob::~frmDelJob() = default;

void frmDelJob::Form_Load() {
    modMessages::HideMessagesWindow();
    const QString& label = modJobs::VeloMinerLabel;
    if (LanguageInUse) {
        modLanguage::SetCaptionFromLang(lblDeljob, 151, label, 152, QStringLiteral("\r\r"), 153, QString());
        // The pieces are joined with CR CR, and the label breaks lines only on LF, so each CR
        // becomes LF and the pair gives a blank line.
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
    // Fitted after the text is set, so the height follows the explanation.
    fitWindow();
    cmdYes->setEnabled(false);
}

// As wide as designed, as tall as the explanation needs, larger where the captions need it.
void frmDelJob::fitWindow() {
    platform::FixWindowSize(*this, panel::DesignedSize(kLabelLeft + kLabelWidth + kRowGap, 0));
}

void frmDelJob::ShowJobs(const QStringList& entries) {
    cbxJobs->clear();
    cbxJobs->addItems(entries);
    const bool firstIsAll = !entries.isEmpty() && entries.first() == modJobs::kAllJobs;
    // For ["*JOB1", "JOB2"] the first entry is chosen. When the first entry is kAllJobs, nothing
    // is chosen and Delete stays off until the user picks an entry.
    cbxJobs->setCurrentIndex(entries.isEmpty() || firstIsAll ? -1 : 0);
    // Set directly from the final index, whatever signals clear and addItems have already fired.
    cmdYes->setEnabled(cbxJobs->currentIndex() >= 0);
}

void frmDelJob::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Form_Resize();
}

void frmDelJob::Form_Resize() {
    // The focus goes to the list when nothing is chosen yet, so the keyboard picks a job first.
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
    // Captions in another language may be longer, so the window is fitted again.
    fitWindow();
}

// The logger marks its current job with "*"; a job's name holds no blank.
void frmDelJob::cmdYes_Click() {
    // With no entry chosen, nothing is recorded and the dialog stays open.
    if (cbxJobs->currentIndex() < 0) return;
    QString job = cbxJobs->currentText();
    job.remove(QLatin1Char('*'));
    // For example, "* JOB2" becomes "JOB2".
    job.remove(QLatin1Char(' '));
    // Both values are set before close(), so whoever reads them after the dialog hides sees a
    // matching pair.
    ms::JobDeleteConfirmed = true;
    ms::JobToDelete = job;
    close();
}

void frmDelJob::cmdNo_Click() {
    // JobToDelete keeps whatever it held; only the flag marks the choice as not confirmed.
    ms::JobDeleteConfirmed = false;
    close();
}

// Escape: what Cancel does.
void frmDelJob::reject() {
    // Routed through close(), so Escape also reaches closeEvent and shows the messages window
    // again.
    cmdNo_Click();
}

void frmDelJob::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmDelJob::Form_Unload() {
    modMessages::ShowMessagesWindow();
}
