#include "library/modJobs.h"

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modReply.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

namespace modJobs {

tables::Table<QString, kMaxJobs + 1> JobNames;
bool NoJobListReply = false;
QString VeloMinerLabel;

void Reset() {
    JobNames.fill(QString());
    NoJobListReply = false;
    VeloMinerLabel.clear();
}

namespace {

namespace dlg = platform::Dialogs;

const QString kTitle = QStringLiteral(" veloMiner KoHaul");
using modLanguage::Say;

QString Lang(int entry) {
    return modLanguage::GetLangText(entry);
}

void EmptyReplyBuffer() {
    frmTaskbar::instance().txtCharacterWindow.clear();
}

bool Passed() {
    return modReply::LastResult == links::Result::Pass;
}

void Box(const QString& text, int icon) {
    modMessages::HideMessagesWindow();
    dlg::MsgBox(text, icon, kTitle);
}

// A job name goes on the command line between double quotes; one that holds a quote
// or a line end would change the command itself.
bool SendableJobName(const QString& job) {
    return !job.isEmpty() && !job.contains(QLatin1Char('"')) && !job.contains(QLatin1Char('\r')) &&
           !job.contains(QLatin1Char('\n'));
}

QString Quoted(const QString& job) {
    return QLatin1Char('"') + job + QLatin1Char('"');
}

void JobDeletedBox(const QString& job, bool withData) {
    modMessages::ShowStatus(Say(QStringLiteral("Job ") + job + QStringLiteral(" Deleted"),
                                Lang(391) + QLatin1Char(' ') + job + QLatin1Char(' ') + Lang(392)));
    const QString english = withData
                                ? QStringLiteral(" and all it's Data have been successfully deleted.     ")
                                : QStringLiteral(" has been successfully deleted.     ");
    Box(Say(QStringLiteral("The Job ") + job + english, Lang(733) + QLatin1Char(' ') + job +
                                                            QLatin1Char(' ') + Lang(withData ? 734 : 736) +
                                                            QStringLiteral(".     ")),
        dlg::vbInformation);
}

void JobErrorBox(const QString& job, int entry) {
    Box(Say(QStringLiteral("There was an error deleting the Job ") + job,
            Lang(entry) + QLatin1Char(' ') + job),
        dlg::vbCritical);
}

// The question before a job's data goes with it; Yes without asking when messages are off.
bool DataMayGo(const QString& job, bool allJobs) {
    if (!modOptions::ShowMessages) return true;
    modMessages::HideMessagesWindow();
    QString text;
    if (allJobs) {
        text =
            Say(QStringLiteral("WARNING : There is Data associated with some or all of the Jobs in the ") +
                    VeloMinerLabel +
                    QStringLiteral(". If you click Yes, all data and all jobs will be permanently deleted. "
                                   "This action cannot be reversed. If you want to keep the Data, click No "
                                   "and either unload it or copy it to a memory card.\r\rClick Yes to delete "
                                   "all Jobs and all Data for all Jobs, or click No to Exit."),
                Lang(724) + QLatin1Char(' ') + VeloMinerLabel + QStringLiteral(". ") + Lang(725) +
                    QStringLiteral(".\r\r") + Lang(726) + QLatin1Char('.'));
    } else {
        text = Say(
            QStringLiteral("WARNING : The Job ") + job +
                QStringLiteral(" has Data associated with it. If you delete this Job all Data for the Job "
                               "will also be deleted. If you want to keep the Data, click No and either "
                               "unload it or copy it to a memory card.\r\rClick Yes to delete the Job "
                               "and all Data for the Job, or click No to Exit."),
            Lang(727) + QLatin1Char(' ') + job + QLatin1Char(' ') + Lang(728) + QStringLiteral(".\r\r") +
                Lang(729) + QLatin1Char('.'));
    }
    return dlg::MsgBox(text, dlg::vbYesNo | dlg::vbExclamation, kTitle) == dlg::vbYes;
}

void ShowDeleting(const QString& status) {
    modMessages::ResetProgress(10);
    modMessages::ShowMessagesWindow();
    modMessages::ShowStatus(status);
    modReply::Delay(1000);
    modMessages::AnimateProgress();
}

// A line of the logger's that confirms a deletion: its last word is the marker ("done",
// "deleted"), not after "not" ("Job BETA is running - not deleted"). A job's name in a
// refusal ("Job undone not found") or the logger's echo of the command never confirms.
bool Confirms(const QString& line, const QString& marker) {
    const QStringList words = line.simplified().split(QLatin1Char(' '));
    if (words.last() != marker) return false;
    return words.size() < 2 || words[words.size() - 2] != QLatin1String("not");
}

// Waits, at most timeoutMs (0: the default reply time-out), for a complete line in the
// reply buffer that confirms; the outcome is LastResult (LastReply the line).
void WaitForConfirmation(const QString& marker, double timeoutMs) {
    const auto& buffer = frmTaskbar::instance().txtCharacterWindow;
    const platform::Stopwatch watch;
    const double limit = platform::ScaledTimeoutMs(timeoutMs > 0 ? timeoutMs : modReply::DefaultReplyTimeout);
    modReply::LastResult = links::Result::Fail;
    modReply::LastReply.clear();
    for (;;) {
        const QStringList lines = buffer.Text().split(QLatin1Char('\r'));
        // The piece after the last CR is a line still coming.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QString line = lines[i];
            line.remove(QLatin1Char('\n'));
            if (!Confirms(line, marker)) continue;
            modReply::LastResult = links::Result::Pass;
            modReply::LastReply = line;
            return;
        }
        if (watch.elapsedMs() >= limit || modMaintenanceState::CancelRequested) return;
        platform::PumpEvents(10);
    }
}

// Each wait below starts on an empty buffer, so that only the answer to its own command
// can pass it, and is judged by the logger's own lines.
void AskAfresh(const QString& command, const QString& marker, double timeoutMs) {
    EmptyReplyBuffer();
    modCommand::SendCommand(command);
    WaitForConfirmation(marker, timeoutMs);
}

// The running job, as the logger answers "CURJOB"; empty when no answer came in time.
QString CurrentJob() {
    return modReply::AskAnswerLine(QStringLiteral("CURJOB")).value_or(QString());
}

}  // namespace

void GetJobList() {
    modCommand::SendCommand(QStringLiteral("/r/e/m/z"));
    modReply::Delay(2000);
    EmptyReplyBuffer();
    modCommand::SendCommand(kAllJobs);
    modReply::Delay(2000);

    QString answer = frmTaskbar::instance().txtCharacterWindow.Text();
    if (answer.size() < 3) {
        NoJobListReply = true;
        return;
    }
    NoJobListReply = false;
    answer.remove(QLatin1Char(' '));
    answer.replace(QLatin1Char('\r'), QLatin1Char(','));
    answer.remove(QLatin1Char('\n'));
    for (int n = 1; n <= kMaxJobs; ++n)
        JobNames[n].clear();
    for (int n = 1; n <= kMaxJobs; ++n) {
        const QString field = modCommand::GetField(answer, n);
        if (field.isEmpty()) break;
        JobNames[n] = field;
    }
}

void DeleteJobs() {
    const QString job = modMaintenanceState::JobToDelete;
    const bool allJobs = job == kAllJobs;
    modMessages::ShowStatus(Say(QStringLiteral("Checking for Data ..."), Lang(387) + QStringLiteral(" ...")));
    // Every way out of the dialogue leaves the program's default time-out at 2000 ms.
    modReply::DefaultReplyTimeout = 2000;
    if (!SendableJobName(job)) {
        JobErrorBox(job, 735);
        return;
    }

    QString current = CurrentJob();
    current.remove(QLatin1Char('*'));
    current.remove(QLatin1Char(' '));

    EmptyReplyBuffer();
    modCommand::SendCommand(QStringLiteral("/M/E"));
    if (allJobs) {
        // A running job is stopped first: the logger keeps a job that runs.
        modCommand::SendCommand(QStringLiteral("H"));
        modCommand::SendCommand(QStringLiteral("DELJOB*"));
    } else {
        if (job == current) modCommand::SendCommand(QStringLiteral("H"));
        modCommand::SendCommand(QStringLiteral("DELJOB") + Quoted(job));
    }
    modReply::Delay(2000);

    if (frmTaskbar::instance().txtCharacterWindow.Text().contains(
            QLatin1String("not deleted - it has data"))) {
        modMessages::ShowStatus(Say(QStringLiteral("Found Data for Job"), Lang(388)));
        modReply::Delay(1000);
        if (!DataMayGo(job, allJobs)) {
            dlg::MsgBox(
                Say(QStringLiteral("No Jobs or Data Deleted.     "), Lang(730) + QStringLiteral(".     ")),
                dlg::vbInformation, kTitle);
            return;
        }
        ShowDeleting(
            Say(QStringLiteral("Deleting Job ") + job + QStringLiteral(" and all Data ..."),
                Lang(389) + QLatin1Char(' ') + job + QLatin1Char(' ') + Lang(390) + QStringLiteral(" ...")));

        if (allJobs) {
            AskAfresh(QStringLiteral("DELALARMS*"), QStringLiteral("deleted"), 0);
            AskAfresh(QStringLiteral("DELDATA*"), QStringLiteral("deleted"), 0);
        } else {
            AskAfresh(QStringLiteral("DELDATA") + Quoted(job), QStringLiteral("deleted"), 0);
        }
        if (!Passed()) {
            Box(Say(QStringLiteral("There was an error deleting the Data for Job ") + job,
                    Lang(731) + QLatin1Char(' ') + job),
                dlg::vbCritical);
            return;
        }

        if (allJobs)
            AskAfresh(QStringLiteral("DELJOB*"), QStringLiteral("done"), 0);
        else
            AskAfresh(QStringLiteral("DELJOB") + Quoted(job), QStringLiteral("done"), 6000);
        if (!Passed()) {
            JobErrorBox(job, 732);
            return;
        }
        JobDeletedBox(job, true);
        modReply::Delay(1000);
        return;
    }

    modMessages::ShowStatus(QStringLiteral("No Data Found"));
    modReply::Delay(1000);
    ShowDeleting(Say(QStringLiteral("Deleting Job ") + job + QStringLiteral(" ..."),
                     Lang(393) + QLatin1Char(' ') + job + QStringLiteral(" ...")));
    // The deletion counts only when the logger confirmed it in a line of its own.
    WaitForConfirmation(QStringLiteral("done"), 0);
    if (Passed())
        JobDeletedBox(job, false);
    else
        JobErrorBox(job, 735);
}

}  // namespace modJobs
