// Deleting a logger's programs, one or all of its jobs, and the programs on its memory
// card, over the link the logger window's clear buttons opened.
#include <QPointer>
#include <QStringList>

#include "library/Series.h"
#include "library/modCommand.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/frmDelJob.h"
#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadText.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

namespace modLoad {

namespace {

using namespace text;

namespace dlg = platform::Dialogs;
namespace msg = modMessages;
using modReply::Delay;

// Title of the warnings and boxes here; only the result boxes of the internal program delete use
// kResultTitle instead.
const QString kTitle = QStringLiteral(" veloMiner KoHaul");
// The results of deleting the internal programs carry no leading blank.
const QString kResultTitle = QStringLiteral("veloMiner KoHaul");
// Ends the one-sentence box texts: a full stop followed by padding blanks.
const QString kEnd = QStringLiteral(".     ");

// The slot of the logger every operation here works on; it indexes Model and CardPresent.
int Slot() {
    return modVeloMinerSettings::CurrentVeloMiner;
}

// A Yes/No warning; Yes without asking while load messages are off.
bool Agreed(const QString& question) {
    // With load messages off every warning counts as Yes, so the delete goes ahead without asking.
    if (!modOptions::ShowLoadMessages) return true;
    msg::HideMessagesWindow();
    return dlg::MsgBox(question, dlg::vbYesNo | dlg::vbExclamation, kTitle) == dlg::vbYes;
}

void Box(const QString& text, int icon, const QString& title = kTitle) {
    msg::HideMessagesWindow();
    dlg::MsgBox(text, dlg::vbOKOnly | icon, title);
    msg::HideMessagesWindow();
}

// The logger confirmed the command: its own answer line (never its echo of the command)
// names the marker.
bool Confirmed(const QString& command, const QString& marker) {
    // AskAnswerLine gives the logger's own answer line, or nothing when none came; no answer
    // counts as a failure.
    const auto answer = modReply::AskAnswerLine(command);
    const bool confirmed = answer && answer->contains(marker);
    // LastResult and LastReply are set as a judged test would set them, so later readers see this
    // outcome; a failure leaves LastReply empty.
    modReply::LastResult = confirmed ? links::Result::Pass : links::Result::Fail;
    modReply::LastReply = confirmed ? *answer : QString();
    return confirmed;
}

// The chooser's entries: the jobs in the logger's order, then the entry for all jobs.
// An echoing logger's echo of the list command is no job.
QStringList JobChoices() {
    QStringList entries;
    // Stops at the first empty name or at kMaxJobs, and skips a name equal to kAllJobs, so that
    // entry appears once, at the end: with names A, B, then an empty one, the list is A, B,
    // kAllJobs.
    for (int n = 1; n <= modJobs::kMaxJobs && !modJobs::JobNames[n].isEmpty(); ++n)
        if (modJobs::JobNames[n] != modJobs::kAllJobs) entries << modJobs::JobNames[n];
    entries << modJobs::kAllJobs;
    return entries;
}

// Shows the chooser and waits, with events flowing, until it has gone.
void ChooseJob(const QStringList& entries) {
    // Any earlier chooser is unloaded first, so the one shown starts fresh with these entries.
    frmDelJob::unloadInstance();
    // The QPointer turns null if the chooser is destroyed, so the wait below ends whether the
    // chooser is hidden or deleted.
    QPointer<frmDelJob> chooser = &frmDelJob::instance();
    chooser->ShowJobs(entries);
    chooser->show();
    // Polls every 20 ms with events running, so the chooser stays usable; its answer comes back
    // through modMaintenanceState::JobDeleteConfirmed.
    while (chooser && chooser->isVisible())
        platform::PumpEvents(20);
    frmDelJob::unloadInstance();
}

// Job-based loggers: warns, reads the job list, lets the user pick in the chooser, and deletes
// only when the chooser confirmed.
void DeleteJobOfLogger() {
    const QString& label = Label();
    if (!Agreed(Say(QStringLiteral("WARNING : You are about to delete a job from internal memory in the ") +
                        label +
                        QStringLiteral(". You will be asked to choose which job you want to delete.    \r\r"
                                       "Click Yes to search for current jobs or click No to Exit."),
                    Lang(624) + QLatin1Char(' ') + label + QStringLiteral(". ") + Lang(625) +
                        QStringLiteral(".    \r\r") + Lang(626) + QLatin1Char('.')))) {
        msg::HideMessagesWindow();
        return;
    }

    msg::ShowMessagesWindow();
    msg::ShowStatus(Say(QStringLiteral("Getting Job List ..."), Lang(343) + QStringLiteral(" ...")));
    Delay(1000);
    modJobs::GetJobList();
    // The flag is cleared so the next list starts unmarked; the user is told there is nothing to
    // delete.
    if (modJobs::NoJobListReply) {
        modJobs::NoJobListReply = false;
        Box(Say(QStringLiteral("There are no jobs in the VX422 to delete.     "), Lang(627) + kEnd),
            dlg::vbInformation);
        return;
    }

    msg::HideMessagesWindow();
    // Cleared before the chooser opens, so only a confirmation given in this chooser lets
    // DeleteJobs run.
    modMaintenanceState::JobDeleteConfirmed = false;
    ChooseJob(JobChoices());

    msg::ShowMessagesWindow();
    if (modMaintenanceState::JobDeleteConfirmed) {
        // The outcome of DeleteJobs is not checked here; only the status line follows it.
        modJobs::DeleteJobs();
        msg::ShowStatus(Say(QStringLiteral("Deleting Job ..."), Lang(344) + QStringLiteral(" ...")));
    } else {
        msg::HideMessagesWindow();
        dlg::MsgBox(Say(QStringLiteral("No Jobs deleted.     "), Lang(628) + kEnd), dlg::vbInformation,
                    kTitle);
        msg::ShowMessagesWindow();
    }
    msg::HideMessagesWindow();
}

// Older series: warns, then deletes every internal program with one command, judged by the
// logger's answer.
void DeleteProgramsOfLogger() {
    const QString& label = Label();
    SearchForMemoryCard();
    if (!Agreed(
            Say(QStringLiteral("WARNING : You are about to delete all programs in internal memory in the ") +
                    label + QStringLiteral(".     \r\rClick Yes to delete the programs or No to Exit."),
                Lang(620) + QLatin1Char(' ') + label + QStringLiteral(".     \r\r") + Lang(621) +
                    QLatin1Char('.')))) {
        msg::HideMessagesWindow();
        return;
    }

    msg::ShowMessagesWindow();
    // Returns with no box of its own when CheckForStoredData says the caller may not go on.
    if (!CheckForStoredData()) return;
    Delay(100);
    msg::ResetProgress(10);
    msg::ShowStatus(Say(QStringLiteral("Deleting Programs ..."), Lang(342) + QStringLiteral(" ...")));
    msg::AnimateProgress();
    // Success needs the logger's answer line to contain CSCANS; its echo of the command does not
    // count.
    const bool deleted = Confirmed(QStringLiteral("CALARMS CSCANS"), QStringLiteral("CSCANS"));
    Delay(1000);

    msg::HideMessagesWindow();
    if (deleted)
        dlg::MsgBox(Say(QStringLiteral("Programs successfully deleted from the ") + label + kEnd,
                        Lang(623) + QLatin1Char(' ') + label + kEnd),
                    dlg::vbInformation, kResultTitle);
    else
        dlg::MsgBox(Say(QStringLiteral("There was an error deleting the Programs from the ") + label + kEnd,
                        Lang(622) + QLatin1Char(' ') + label + kEnd),
                    dlg::vbCritical, kResultTitle);
}

}  // namespace

// The logger's model decides the path: a job-based series deletes a chosen job, an older series
// all internal programs.
void DeleteProgramsOrJob() {
    if (series::IsJobSeries(modVeloMinerSettings::Model[Slot()]))
        DeleteJobOfLogger();
    else
        DeleteProgramsOfLogger();
}

// Warns, checks for a card, erases with /E, then queries CPROG and reports success only when the
// answer names it.
void DeleteCardPrograms() {
    const QString& label = Label();
    if (!Agreed(Say(QStringLiteral("WARNING : You are about delete all programs stored on the memory card "
                                   "plugged into the ") +
                        label +
                        QStringLiteral(".     \r\rClick Yes to delete all programs on the card, or "
                                       "click No to exit."),
                    Lang(630) + QLatin1Char(' ') + label + QStringLiteral(".     \r\r") + Lang(631) +
                        QLatin1Char('.')))) {
        // A refusal is shown for a second on the status line, not in a box.
        msg::ShowMessagesWindow();
        msg::ShowStatus(Say(QStringLiteral("Card Programs not Deleted"), Lang(664)));
        Delay(1000);
        msg::HideMessagesWindow();
        return;
    }

    // The search sets CardPresent for this slot; without a card nothing is sent to the logger.
    SearchForMemoryCard();
    if (!CardPresent[Slot()]) {
        Box(Say(QStringLiteral("No memory card found in the ") + label + kEnd,
                Lang(632) + QLatin1Char(' ') + label + kEnd),
            dlg::vbCritical);
        return;
    }

    msg::ResetProgress(10);
    msg::ShowStatus(
        Say(QStringLiteral("Deleting Memory Card Programs ..."), Lang(345) + QStringLiteral(" ...")));
    msg::AnimateProgress();
    // No answer is awaited for /E; its outcome is judged only by the CPROG query after the
    // one-second pause.
    modCommand::SendCommand(QStringLiteral("/E"));
    Delay(1000);
    // Success is said only when the logger confirmed it.
    if (Confirmed(QStringLiteral("CPROG"), QStringLiteral("CPROG")))
        Box(Say(QStringLiteral("Memory card programs successfully deleted.     "), Lang(633) + kEnd),
            dlg::vbInformation);
    else
        Box(QStringLiteral("There was an error deleting the programs on the memory card in the ") + label +
                kEnd,
            dlg::vbCritical);
}

}  // namespace modLoad
