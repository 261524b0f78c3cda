/*
 * Runs the job chooser window. Its sizes are designed in twips and turned into pixels. Its text is
 * in English or in the language in use. Ok writes the list's current text into frmSmart's
 * ChosenJob and hides the window; Cancel, Esc and the close box only hide it. Where dialogs go to
 * a log or nobody can answer, AnswerWhereLogged writes the chooser into the log and queues a click
 * on Ok.
 */
#include "unload/engine/frmJob.h"

#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>

#include "platform/Dialogs.h"
#include "platform/NamedControl.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmSmart.h"

namespace {

using engine::Pixels;

// An empty model when no logger slot is current, so the title is built without reading outside the
// settings rows.
QString CurrentModel() {
    const int slot = vms::CurrentVeloMiner;
    return vms::IsSlot(slot) ? vms::Model[slot] : QString();
}

}  // namespace

frmJob::frmJob() : cbxJobs(this), lblJob(this), cmdOk(this), cmdCancel(this), Image1(this) {
    setObjectName(QStringLiteral("frmJob"));
    cbxJobs.setObjectName(QStringLiteral("cbxJobs"));
    lblJob.setObjectName(QStringLiteral("lblJob"));
    cmdOk.setObjectName(QStringLiteral("cmdOk"));
    cmdCancel.setObjectName(QStringLiteral("cmdCancel"));
    Image1.setObjectName(QStringLiteral("Image1"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // Pixels divides by 15, so the 720-twip sign is 48 pixels square, and the label's 4560 by 1080
    // twips floor is 304 by 72 pixels.
    Image1.setFixedSize(Pixels(720), Pixels(720));
    Image1.setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(Pixels(720)));
    lblJob.setFloor(QSize(Pixels(4560), Pixels(1080)));
    lblJob.setWordWrap(true);
    lblJob.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cbxJobs.setFloor(QSize(Pixels(4560), Pixels(360)));
    cmdOk.setFloor(QSize(Pixels(1215), Pixels(420)));
    cmdOk.setText(QStringLiteral("Ok"));
    cmdOk.setDefault(true);
    cmdCancel.setFloor(QSize(Pixels(1215), Pixels(420)));
    cmdCancel.setText(QStringLiteral("Cancel"));

    // The question sign left of the text; the list and the two buttons under it.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&cmdOk);
    buttons->addStretch();
    buttons->addWidget(&cmdCancel);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(Pixels(240), Pixels(240), Pixels(240), Pixels(240));
    grid->setHorizontalSpacing(Pixels(240));
    grid->setVerticalSpacing(Pixels(120));
    grid->addWidget(&Image1, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(&lblJob, 0, 1);
    grid->addWidget(&cbxJobs, 1, 1);
    grid->addLayout(buttons, 2, 1);

    connect(&cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(&cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
    // The 6000 by 2700 twips design becomes 400 by 180 pixels.
    platform::FixWindowSize(*this, QSize(Pixels(6000), Pixels(2700)));
    platform::KeepOnScreen(*this);
}

void frmJob::Form_Load() {
    // The two sentences with a blank line between them.
    if (modLanguage::LanguageInUse) {
        // The two carriage returns make the blank line between the sentences; LabelLineBreaks
        // turns them into the label's line breaks.
        lblJob.setText(platform::LabelLineBreaks(GetLangText(667) + QStringLiteral(".\r\r") +
                                                 GetLangText(668) + QLatin1Char('.')));
    } else {
        lblJob.setText(platform::LabelLineBreaks(QStringLiteral(
            "No Jobs are currently running in the VX422.\r\rSelect a Job from the list and click Ok "
            "to unload Data for that Job, or click Cancel to exit.")));
    }
}

void frmJob::Form_Resize() {
    // This runs on every resize event, so focus goes back to Ok and the title is set again each
    // time.
    cmdOk.setFocus();
    setWindowTitle(modLanguage::LanguageInUse ? QLatin1Char(' ') + GetLangText(666)
                                              : QStringLiteral(" Choose a Job in the ") + CurrentModel() +
                                                    QStringLiteral(" to Unload Data For ..."));
}

void frmJob::cmdOk_Click() {
    // An empty list has an empty current text, so Ok then stores an empty job.
    frmSmart::instance().ChosenJob = cbxJobs.currentText();
    hide();
}

void frmJob::cmdCancel_Click() {
    // ChosenJob is not written here, so it keeps whatever it held before.
    hide();
}

void frmJob::AnswerWhereLogged() {
    const QString path = platform::Dialogs::DialogLogPath();
    if (!path.isEmpty()) {
        QStringList jobs;
        for (int k = 0; k < cbxJobs.count(); ++k)
            jobs << cbxJobs.itemText(k);
        QString text = lblJob.text();
        // Escaping the newlines keeps the entry on one log line, with its fields split by '|' and
        // the jobs by '/'.
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        platform::Dialogs::AppendToLog(
            path, (QStringLiteral("Window|") + windowTitle() + QLatin1Char('|') + text + QLatin1Char('|') +
                   jobs.join(QLatin1Char('/')) + QLatin1Char('\n'))
                      .toUtf8());
    } else if (platform::Dialogs::Unattended()) {
        // The log says which job Ok took: its first.
        const QString taken = QStringLiteral(" was taken (Ok, the default: no one was there to choose)");
        platform::Dialogs::ReportUnattended(
            windowTitle().trimmed() + QStringLiteral(" : the Job ") + cbxJobs.currentText() + taken, false);
    } else {
        // Neither logged nor unattended: the chooser waits for the user, and no click is queued.
        return;
    }
    // Queued, so Ok is clicked once events next run, not inside this call.
    QMetaObject::invokeMethod(&cmdOk, &QPushButton::click, Qt::QueuedConnection);
}

void frmJob::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmJob::keyPressEvent(QKeyEvent* event) {
    // Esc is Cancel, as in any dialogue (the list's own pop-up takes it first while open).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // click() fires the button's clicked signal, so Esc takes the same path as the Cancel
        // button.
        cmdCancel.click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmJob::closeEvent(QCloseEvent* event) {
    // The close box is Cancel: the chooser goes, no job is taken.
    event->accept();
    // Hiding instead of ending the window follows Cancel: ChosenJob is left unwritten.
    hide();
}
