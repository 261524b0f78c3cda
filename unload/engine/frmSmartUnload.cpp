// The unload of one connected logger: the output folders and file names of its selected
// schedules, its data details and job, a transfer per schedule, and the completion
// message. This is where the output tree is laid out:
//
//   base/                        OutputDir of the logger, else AppPath & "UnloadAll/"
//     temp                       the raw stream of the transfer (work file)
//     <description>/             the logger's folder (LoggerDir) when it has a description
//     ComPort<n>/<model>/        ... a serial or dial-up logger without one
//     <host>/<model>/            ... a TCP logger without one ("." of the host as "_")
//     <folder>_key<n>/           ... where that would meet the folder of a logger listed
//                                earlier (modLoggerDir); n is the digits of its key
//       <stem><L>.csv | .khp     data file of schedule L (sched<L>.* in one-file mode)
//       filename<L>.txt          the name of schedule L's latest data file
//       html/<L>.htm             the schedule's HTML page, and its work files
//       temp0 .. temp11          the database work file of each schedule: rows that wait
//       temp<n>.storing[2]       ... set aside while the database stores its rows
//       transfer<L>.txt          the note of schedule L's transfer while it is under way
//       <file>.kept              what an unload cut short had added to a file changed since
//
// The stem is the digits of the short date (day and month of two digits each, in the
// locale's order) and of the time when the schedule is prepared, so every unload writes
// a new data file.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "platform/DesktopLauncher.h"
#include "platform/OutputFile.h"
#include "platform/ProgramLauncher.h"
#include "platform/TextFile.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modLoggerDir.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modOptions.h"

namespace {

struct LinkPhrase {
    QString english;
    QString language;
};

LinkPhrase PhraseOf(links::LinkType linkType) {
    if (linkType == links::LinkType::Dialup)
        return {QStringLiteral(" via the Modem on Com "), GetLangText(960)};
    if (linkType == links::LinkType::Ethernet) return {QStringLiteral(" at "), GetLangText(961)};
    return {QStringLiteral(" on Com "), GetLangText(954)};
}

}  // namespace

void frmSmart::UnloadLogger(int slot) {
    if (StopRequested || !vms::IsSlot(slot)) return;
    TransferIncomplete = false;
    sf::ScheduleLetters = series::ScheduleLetters(vms::Model[slot]);
    const int last = run::LastScheduleIndex(vms::Model[slot]);
    UnwritableFolder.clear();
    sf::LoggerFolder = platform::OutputFolder();
    for (int i = 0; i <= last && !StopRequested; ++i)
        if (vms::ScheduleSelected[slot][i] == 1) PrepareScheduleFiles(slot, i);
    if (StopRequested) return;
    if (!UnwritableFolder.isEmpty()) {
        // Nothing of this logger could be kept: it is let go, and the run goes on.
        AbandonLogger();
        const QString text = QStringLiteral("The Output Folder cannot be Written : ") + UnwritableFolder;
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
        return;
    }
    if (!GetDataDetails(slot)) {
        // A reply that did not come is a failure (said in a critical message); a logger
        // running no job, or none chosen, has nothing to unload.
        if (modMessages::ErrorShown) run::AnyLoggerIncomplete = true;
        return;
    }
    if (StopRequested) return;

    const bool jobBased = series::IsJobSeries(vms::Model[slot]);
    const bool jobKnown = !JobName.isEmpty() && run::JobListOk;
    if (!jobBased || jobKnown) {
        run::AnyScheduleSelected = engine::AnySelected(slot, last);
        if (run::AnyScheduleSelected) {
            if (!jobBased) {
                pbStatus.setValue(0);
                run::DataPointsReceived = 0;
            }
            for (int i = 0; i <= last && !StopRequested; ++i) {
                if (vms::ScheduleSelected[slot][i] != 1) continue;
                UnloadSchedule(slot, i);
                if (modMessages::ErrorShown) {
                    run::AnyLoggerIncomplete = true;
                    return;
                }
            }
            if (StopRequested) return;
        }
    }

    const LinkPhrase link = PhraseOf(vms::VeloMinerLinkType[slot]);
    pbStatus.setValue(0);
    const QString& description = vms::Description[slot];
    const QString& model = vms::Model[slot];
    const QString& port = vms::PortOrAddress[slot];
    const QChar blank = QLatin1Char(' ');
    QString english;
    QString language;
    if (!run::NoDataFound || TransferIncomplete) {
        // A transfer that ended before its end mark makes the unload incomplete, whatever came.
        const QString outcome =
            TransferIncomplete ? QStringLiteral("Incomplete") : QStringLiteral("Complete");
        const QString languageOutcome = TransferIncomplete ? outcome : GetLangText(967);
        english = (description.isEmpty() ? QStringLiteral("Unload from the ") + model
                                         : QStringLiteral("Unload from ") + description) +
                  link.english + port + blank + outcome;
        language = (description.isEmpty() ? GetLangText(966) + blank + model
                                          : GetLangText(968) + blank + description) +
                   blank + link.language + blank + port + blank + languageOutcome;
    } else if (!jobBased || jobKnown) {
        // A job-based logger without a job to unload says nothing more here.
        english = (description.isEmpty() ? QStringLiteral("No Data Found for the ") + model
                                         : QStringLiteral("No Data Found for ") + description) +
                  link.english + port;
        language = (description.isEmpty() ? GetLangText(969) + blank + model
                                          : GetLangText(970) + blank + description) +
                   blank + link.language + blank + port;
    }
    if (!english.isEmpty())
        modMessages::ShowMessage(english, language, QString(), QString(), modMessages::kStatusOnly);
}

void frmSmart::PrepareScheduleFiles(int slot, int index) {
    if (StopRequested || !engine::IsSlotSchedule(slot, index) || !UnwritableFolder.isEmpty()) return;

    const QString base = modLoggerDir::BaseFolder(vms::OutputDir[slot]);
    sf::OutputBaseDir = base;
    sf::LoggerDir = modLoggerDir::LoggerFolder(slot, base);
    // Made one level at a time from the base down, never through a link planted below it,
    // and held open: every later step in the logger's folder goes to the folder opened here.
    const QStringList levels = sf::LoggerDir.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    platform::OutputFolder folder;
    auto problem = platform::MakeOutputFolders(base, levels, &folder);
    if (!problem && vms::HtmlOutput[slot][index] == 1) {
        QString reason;
        if (!folder.enter(QStringLiteral("html"), true, &reason).isOpen())
            problem = platform::OutputFolderProblem{sf::LoggerDir + QStringLiteral("html/"), reason};
    }
    if (problem) {
        UnwritableFolder = problem->folder + QStringLiteral(" (") + problem->reason + QLatin1Char(')');
        // The logger has no folder: nothing of it goes there, nor through what stands there.
        sf::LoggerDir.clear();
        sf::LoggerFolder = platform::OutputFolder();
        return;
    }
    if (!sf::LoggerFolder.isOpen()) sf::LoggerFolder = folder;
    // Before anything of this unload, whatever uses the schedule's files (its transfer, the
    // database step) finds them as the last complete unload left them.
    RecoverTransfer(slot, index);

    // Date and time from one reading of the clock, so midnight cannot split them.
    const QString stem =
        DataFileStem(QDateTime::currentDateTime(), QLocale::system().dateFormat(QLocale::ShortFormat));
    const QString letter = sf::ScheduleLetters.mid(index, 1);
    const QString extension =
        vms::CsvOutput[slot][index] == 0 ? QStringLiteral(".khp") : QStringLiteral(".csv");
    QString name = stem + letter + extension;
    if (modOptions::SaveToOneFile) {
        name = QStringLiteral("sched") + letter + extension;
        sf::CurrentDataFiles[index] = sf::LoggerDir + name;
    }
    sf::DataFilePath[slot][index] = sf::LoggerDir + name;
    // The note of the latest data file's name; without it the data is still written.
    const QString note = sf::LoggerDir + QStringLiteral("filename") + letter + QStringLiteral(".txt");
    if (const QString reason = platform::WriteOutputLines(note, {name}); !reason.isEmpty()) {
        const QString text = QStringLiteral("The Name of the Data File could not be Saved to ") + note +
                             QStringLiteral(" (") + reason + QLatin1Char(')');
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
    }
    if (vms::HtmlOutput[slot][index] == 1)
        sf::HtmlFilePath[slot][index] =
            sf::LoggerDir + QStringLiteral("html/") + letter + QStringLiteral(".htm");
    if (modOptions::ShowDir) ShowOutputFolder(sf::LoggerDir);
}

void frmSmart::ShowOutputFolder(const QString& folder) {
    if (platform::OpenWithDesktop(folder) || OutputFolderNotShown) return;
    OutputFolderNotShown = true;
    const QString text = QStringLiteral("The unload directory ") + folder +
                         QStringLiteral(" could not be shown: the desktop has no program to open it.");
    // Said on the status line and in the log only: a box would hold the run until someone
    // clicks it, and a scheduled run has nobody to.
    modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
}

QString frmSmart::DataFileStem(const QDateTime& now, const QString& shortDateFormat) {
    // The short date's day, month and year in its order, day and month always of two
    // digits: with "M/d/yy", 1/15/26 and 11/5/26 would both give 11526. A day or month
    // spelled out is taken as its number, a weekday or quoted text is left out.
    QString format;
    for (qsizetype k = 0; k < shortDateFormat.size();) {
        const QChar c = shortDateFormat[k];
        if (c == QLatin1Char('\'')) {
            const qsizetype close = shortDateFormat.indexOf(QLatin1Char('\''), k + 1);
            k = close < 0 ? shortDateFormat.size() : close + 1;
            continue;
        }
        qsizetype run = 1;
        while (k + run < shortDateFormat.size() && shortDateFormat[k + run] == c)
            ++run;
        if (c == QLatin1Char('d') && run <= 2)
            format += QStringLiteral("dd");
        else if (c == QLatin1Char('M'))
            format += QStringLiteral("MM");
        else if (c == QLatin1Char('y'))
            format += run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
        k += run;
    }
    if (format.count(QLatin1Char('d')) != 2 || format.count(QLatin1Char('M')) != 2 ||
        !format.contains(QLatin1Char('y')))
        format = QStringLiteral("ddMMyyyy");
    // Numbers only, so the digits are "0" to "9" whatever the locale writes.
    return now.date().toString(format) + now.time().toString(QStringLiteral("HHmmss"));
}

void frmSmart::GetDesktopFolder() {
    DesktopFolder = platform::DesktopFolder();
    if (DesktopFolder.isEmpty() || modOptions::DesktopDir.isEmpty()) return;
    const QString folder = DesktopFolder + QLatin1Char('/') + modOptions::DesktopDir;
    if (QDir().mkpath(folder)) DesktopFolder = folder;
}
