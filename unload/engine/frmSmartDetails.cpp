// The data details of a logged-on logger: the status replies the file headers need,
// then by series its job and the job's record count per schedule (job-based), or its
// amount of logged data and which selected schedules hold any (older series).

#include <QtGlobal>

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/VbConvert.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmJob.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modOptions.h"
#include "unload/support/modReply.h"

namespace {

constexpr double kDataAmountLimit = 1e6;  // a "4SV" value from here on is not an amount

using engine::ConnectionFailed;

// One query of the data details with the logger's own time-out; a query without its
// reply is reported.
bool Query(const QString& command, const QString& passMarker, const QString& endMarker) {
    if (modReply::SendTest(command, passMarker, 1, endMarker, 1, 0)) return true;
    ConnectionFailed();
    return false;
}

// A job name goes back to the logger between quotes, in one command line: a name that
// holds a line end would send the rest of it as a command of its own.
bool SendableJobName(const QString& job) {
    return !job.contains(QLatin1Char('\r')) && !job.contains(QLatin1Char('\n'));
}

// The status line of the probe of one schedule.
void ProbeStatus(const QString& letter, const QString& outcome = QString(), int outcomeEntry = 0) {
    const bool language = modLanguage::LanguageInUse;
    QString text = (language ? GetLangText(972) : QStringLiteral("Getting Details of Logged Data")) +
                   QStringLiteral(" : ") + letter;
    if (!outcome.isEmpty())
        text += QStringLiteral(" -> ") + (language && outcomeEntry ? GetLangText(outcomeEntry) : outcome);
    modMessages::ShowStatus(text);
}

}  // namespace

bool frmSmart::GetDataDetails(int slot) {
    if (!vms::IsSlot(slot)) return false;
    modMessages::ShowMessage(QStringLiteral("Getting Data Details ..."),
                             GetLangText(971) + QStringLiteral(" ..."), QString(), QString(),
                             modMessages::kStatusOnly);
    if (StopRequested) return false;
    const bool jobBased = series::IsJobSeries(vms::Model[slot]);

    if (!jobBased) {
        if (!Query(QStringLiteral("P31"), QStringLiteral(","), QStringLiteral("\r"))) return false;
        QString order = modCommand::GetField(modReply::LastReply, 4, QStringLiteral(",:"));
        order.remove(QLatin1Char(' '));
        DateOrder = order == QLatin1String("2") ? order : QStringLiteral("1");
    }
    if (!Query(QStringLiteral("STATUS10"), QStringLiteral(","), QStringLiteral("\r"))) return false;
    sf::Status10Reply = modReply::LastReply;
    if (!Query(QStringLiteral("/h/U STATUS1"), QStringLiteral("iner"), QStringLiteral("\r\n"))) return false;
    if (!Query(QStringLiteral("STATUS10"), QStringLiteral(","), QStringLiteral("\r"))) return false;
    sf::ScheduleProgramText = modReply::LastReply;
    if (!Query(QStringLiteral("/H STATUS1"), QStringLiteral("S,"), QStringLiteral("\r\n"))) return false;

    auto& records = run::ScheduleRecords[slot];
    if (jobBased) {
        if (!Query(QStringLiteral("STATUS14"), QStringLiteral("S,"), QStringLiteral("\r\n"))) return false;
        sf::Status14Reply = modReply::LastReply;
        if (StopRequested) return false;
        if (!Query(QStringLiteral("CURJOB"), QString(), QStringLiteral("\r"))) return false;
        JobName = modCommand::GetField(modReply::LastReply, 2, QStringLiteral(";")).remove(QLatin1Char('"'));
        if (!SendableJobName(JobName)) {
            const QString text = QStringLiteral("The Name of the Job running in the ") + vms::Model[slot] +
                                 QStringLiteral(" holds a Line End : its Data is not Unloaded");
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
            JobName.clear();
            return false;
        }
        if (JobName.isEmpty()) {
            // No job runs: without boxes nobody could choose one.
            if (!modOptions::ShowMessages) return false;
            // A list shorter than the last one must not show the last one's names.
            modReply::JobNames.fill(QString());
            run::JobListOk = modReply::GetJobList();
            if (!run::JobListOk) {
                modMessages::ShowMessage(
                    QStringLiteral("There were no jobs found in the ") + vms::Model[slot],
                    GetLangText(665) + QLatin1Char(' ') + vms::Model[slot], QString(), QString(),
                    modMessages::kInformation);
                return false;
            }
            ChosenJob.clear();
            frmJob& chooser = frmJob::instance();
            // A name that cannot go back to the logger is not offered.
            for (int n = 1; n < modReply::JobNames.size() && !modReply::JobNames[n].isEmpty(); ++n)
                if (modReply::JobNames[n] != QLatin1String("DIRJOBS") &&
                    SendableJobName(modReply::JobNames[n]))
                    chooser.cbxJobs.addItem(modReply::JobNames[n]);
            chooser.cbxJobs.setCurrentIndex(chooser.cbxJobs.count() > 0 ? 0 : -1);
            chooser.show();
            chooser.Form_Resize();
            chooser.AnswerWhereLogged();
            while (frmJob::isLoaded() && frmJob::instance().isVisible())
                platform::PumpEvents(20);
            frmJob::unloadInstance();
            JobName = ChosenJob;
            if (JobName.isEmpty()) return false;
        }
        if (!GetDIRJOB(JobName, slot)) return false;
    } else {
        modReceive::CountDataPoints = false;
        if (!Query(QStringLiteral("2SV"), QStringLiteral(":I,0,"), QStringLiteral(":\r"))) return false;
        if (StopRequested) return false;
        if (const auto amount = platform::ToDouble(modReply::LastReply)) records[0] = *amount;
        if (!Query(QStringLiteral("4SV"), QStringLiteral(":I,0,"), QStringLiteral(":\r"))) return false;
        if (const auto amount = platform::ToDouble(modReply::LastReply); amount && *amount < kDataAmountLimit)
            records[1] = *amount;
        records[2] = records[0] + records[1];
        run::DataAmount = records[2];
        if (StopRequested) return false;
        // A dial-up call is not spent on probes: every selected schedule is transferred.
        if (vms::VeloMinerLinkType[slot] != links::LinkType::Dialup) {
            if (!Query(QStringLiteral("/M/r STATUS1"), QStringLiteral("S,"), QStringLiteral("\r\n")))
                return false;
            const QString letters = series::ScheduleLetters(vms::Model[slot]);
            for (int k = 0; k < letters.size(); ++k) {
                if (vms::ScheduleSelected[slot][k] != 1) continue;
                const QString letter = letters.mid(k, 1);
                ProbeStatus(letter);
                if (!Query(QStringLiteral("U") + letter, QString(), QStringLiteral("\r"))) return false;
                const QString reply = modReply::LastReply.toLower();
                if (reply.contains(QLatin1String("no data found")) ||
                    reply.contains(QLatin1String("data memory empty"))) {
                    vms::ScheduleSelected[slot][k] = 0;
                    ProbeStatus(letter, QStringLiteral("No Data"), 973);
                } else {
                    ProbeStatus(letter, QStringLiteral("Found Data"));
                    if (!Query(QStringLiteral("Q STATUS1"), QStringLiteral("S,"), QStringLiteral("\r\n")))
                        return false;
                }
            }
            if (!Query(QStringLiteral("/m STATUS1"), QStringLiteral("S,"), QStringLiteral("\r\n")))
                return false;
        }
    }

    if (run::DataAmount <= 3) run::NoDataFound = true;
    pbStatus.setMinimum(0);
    if (run::DataAmount != 0) pbStatus.setMaximum(engine::BarValue(run::DataAmount));
    return true;
}

namespace {

// Where the job's entry name ends in the job directory: after its name in quotes; where
// the logger lists names without quotes, after the bare name that starts an entry ("J,"
// at the start of a line) and is followed by no more of a name. A job whose name is part
// of another job's name, or of a date, is never taken for it. -1 when the job is not listed.
qsizetype JobEntryEnd(const QString& listing, const QString& jobName) {
    const QString quoted = QLatin1Char('"') + jobName + QLatin1Char('"');
    if (const qsizetype at = listing.indexOf(quoted); at >= 0) return at + quoted.size();
    const QString entry = QStringLiteral("J,") + jobName;
    for (qsizetype at = listing.indexOf(entry); at >= 0; at = listing.indexOf(entry, at + 1)) {
        const bool lineStart =
            at == 0 || listing[at - 1] == QLatin1Char('\n') || listing[at - 1] == QLatin1Char('\r');
        const qsizetype end = at + entry.size();
        const bool nameEnds = end == listing.size() || QStringLiteral(";,< \r\n").contains(listing[end]);
        if (lineStart && nameEnds) return end;
    }
    return -1;
}

}  // namespace

QString frmSmart::DIRJOB4(const QString& jobName) {
    // The whole listing up to its "99;;", then the job's entry in it.
    if (!modReply::SendTest(QStringLiteral("DIRJOB*"), QString(), 0, QStringLiteral("99;;"), 1, 0)) {
        ConnectionFailed();
        return QString();
    }
    const QString& listing = modReply::LastReply;
    const qsizetype end = JobEntryEnd(listing, jobName);
    if (end < 0) {
        // As when the logger never names the job: the wait for it would run out.
        ConnectionFailed();
        return QString();
    }
    return listing.mid(end);
}

bool frmSmart::GetDIRJOB(const QString& jobName, int slot) {
    if (!vms::IsSlot(slot)) return false;
    const QString reply = DIRJOB4(jobName);
    if (reply.isEmpty()) return false;
    // Only the job's own line counts: the entries before its first line end.
    const qsizetype cr = reply.indexOf(QLatin1Char('\r'));
    const QString firstLine = cr < 0 ? reply : reply.left(cr);
    const QString letters = QStringLiteral("ABCDEFGHIJKX");
    for (int i = 0; i < letters.size(); ++i) {
        const qsizetype start = firstLine.indexOf(QLatin1Char('<') + letters.at(i) + QLatin1Char(','));
        if (start < 0) continue;
        const qsizetype close = reply.indexOf(QLatin1Char('>'), start);
        const QString entry = close < 0 ? reply.mid(start) : reply.mid(start, close - start);
        if (const auto count = platform::ToDouble(modCommand::GetField(entry, 5)))
            run::ScheduleRecords[slot][i] = *count;
    }
    return true;
}
