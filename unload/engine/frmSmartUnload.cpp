// The unload of one connected logger: the output folders and file names of its selected
// schedules, its data details and job, a transfer per schedule, and the completion
// message. This is where the output tree is laid out:
//
//   base/                        OutputDir of the logger, else AppPath & "UnloadAll/"
//     <description>/             the logger's folder (LoggerDir) when it has a description
//     ComPort<n>/<model>/        ... a serial or dial-up logger without one
//     <host>/<model>/            ... a TCP logger without one ("." of the host as "_")
//     <folder>_key<n>/           ... where that folder is another logger's (modLoggerDir);
//                                n is the digits of its key
//       kohaul-owner.txt         the mark naming the install folder and logger it is kept for
//       kohaul-folder.lock       held by the run that unloads the logger
//       kohaul-stream.tmp        the raw stream of a job-based transfer (work file; .kept: a file
//                                one had to move from its name)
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
#include <QFileInfo>
#include <QLocale>

#include "library/OptionValues.h"
#include "platform/DesktopLauncher.h"
#include "platform/Dialogs.h"
#include "platform/OutputFile.h"
#include "platform/ProgramLauncher.h"
#include "platform/TextFile.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/modLoggerDir.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modOptions.h"

using engine::LinkPhrase;
using engine::PhraseOf;

void frmSmart::UnloadLogger(int slot) {
    if (StopRequested || !vms::IsSlot(slot)) return;
    TransferIncomplete = false;
    sf::ScheduleLetters = series::ScheduleLetters(vms::Model[slot]);
    const int last = run::LastScheduleIndex(vms::Model[slot]);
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
    if (TransferIncomplete) modMessages::TellIfUnattended(english);
}

void frmSmart::PrepareScheduleFiles(int slot, int index) {
    if (StopRequested || !engine::IsSlotSchedule(slot, index) || !UnwritableFolder.isEmpty()) return;
    if (!modLoggerDir::Holds(slot) && HoldLoggerFolder(slot) != FolderHold::Held) {
        if (UnwritableFolder.isEmpty()) UnwritableFolder = sf::OutputBaseDir;
        return;
    }
    if (vms::HtmlOutput[slot][index] == 1) {
        // Entered in the folder the run holds, never through a link planted at its name.
        QString reason;
        // Held from here on: every file of the page goes into this folder, whatever its name
        // holds by then.
        sf::HtmlFolder = sf::HeldLoggerFolder().enter(QStringLiteral("html"), true, &reason);
        if (!sf::HtmlFolder.isOpen()) {
            UnwritableFolder = sf::LoggerDir + QStringLiteral("html/ (") + reason + QLatin1Char(')');
            // The logger has no folder: nothing of it goes there, nor through what stands there.
            sf::LoggerDir.clear();
            sf::LoggerFolder = platform::OutputFolder();
            return;
        }
    }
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
    const QString note = sf::LoggerDir + sf::DataFileNoteName(letter);
    if (const QString reason = sf::ReplaceLoggerFile(note, {name}); !reason.isEmpty()) {
        engine::FileNotWritten(QStringLiteral("The Name of the Data File could not be Saved to ") + note +
                               QStringLiteral(" (") + reason + QLatin1Char(')'));
    }
    if (vms::HtmlOutput[slot][index] == 1)
        sf::HtmlFilePath[slot][index] = sf::LoggerDir + QStringLiteral("html/") + sf::PageName(letter);
    if (modOptions::ShowDir) ShowOutputFolder(sf::LoggerDir);
}

frmSmart::FolderHold frmSmart::HoldLoggerFolder(int slot) {
    if (!vms::IsSlot(slot)) return FolderHold::Unwritable;
    if (modLoggerDir::Holds(slot)) return FolderHold::Held;
    modLoggerDir::LetFolderGo();
    const QString base = modLoggerDir::BaseFolder(vms::OutputDir[slot]);
    sf::OutputBaseDir = base;
    sf::LoggerDir.clear();
    sf::LoggerFolder = platform::OutputFolder();
    sf::HtmlFolder = platform::OutputFolder();
    auto unwritable = [this](const QString& folder, const QString& reason) {
        modLoggerDir::LetFolderGo();
        UnwritableFolder = folder + QStringLiteral(" (") + reason + QLatin1Char(')');
        return FolderHold::Unwritable;
    };
    // UnloadAll in the install folder that another user put there (a link to elsewhere, a
    // folder of theirs) is no place for the logger's files: nothing is done there, not even
    // the clearing of old work files (DeleteWorkFiles).
    if (vms::OutputDir[slot].isEmpty())
        if (const QString refusal = modLoggerDir::DefaultBaseRefusal(); !refusal.isEmpty()) {
            sf::OutputBaseDir.clear();
            return unwritable(base, refusal);
        }
    // A folder found another logger's once it is locked (another run marked it meanwhile)
    // is passed over, and the next of the logger's names tried.
    QStringList passOver;
    for (int attempt = 0; attempt < 4; ++attempt) {
        QStringList refused;
        const QString folder = modLoggerDir::LoggerFolder(slot, base, passOver, &refused);
        for (const QString& mark : attempt == 0 ? refused : QStringList()) {
            const QString text = QStringLiteral("The Folder Mark ") + mark +
                                 QStringLiteral(" is not Trusted : that Folder is left to its Owner");
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
        }
        if (folder.isEmpty())
            return unwritable(base, QStringLiteral("every folder name of this veloMiner is another's"));
        // Made one level at a time from the base down, never through a link planted below it.
        const QStringList levels = folder.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        platform::OutputFolder held;
        if (const auto problem = platform::MakeOutputFolders(base, levels, &held))
            return unwritable(problem->folder, problem->reason);
        modLoggerDir::LockHolder holder;
        const modLoggerDir::Lock lock = modLoggerDir::LockFolder(slot, folder, &holder);
        // A folder put in the place of the one made, between the two, took the lock: the
        // names are looked at again.
        if (lock == modLoggerDir::Lock::Taken && !modLoggerDir::LockLiesIn(held)) {
            modLoggerDir::Release();
            continue;
        }
        // Read again now that no other run can mark the folder meanwhile.
        const modLoggerDir::Owner owner = modLoggerDir::OwnerOf(slot, base, folder);
        if (owner == modLoggerDir::Owner::Other) {
            modLoggerDir::LetFolderGo();
            passOver << folder;
            continue;
        }
        if (lock == modLoggerDir::Lock::Unavailable)
            return unwritable(folder, QStringLiteral("no lock file can be made there"));
        // Something at the lock's name that no run made: no lock can be made there.
        if (lock == modLoggerDir::Lock::HeldElsewhere && !holder.refusal.isEmpty())
            return unwritable(folder, holder.lockFile + QStringLiteral(" is ") + holder.refusal);
        if (lock == modLoggerDir::Lock::HeldElsewhere) {
            const LinkPhrase link = PhraseOf(vms::VeloMinerLinkType[slot]);
            const QString name =
                vms::Description[slot].isEmpty()
                    ? QStringLiteral("the ") + vms::Model[slot] + link.english + vms::PortOrAddress[slot]
                    : vms::Description[slot];
            const QString process = holder.pid > 0 ? QStringLiteral("process ") + QString::number(holder.pid)
                                                   : QStringLiteral("one that is starting");
            QString text =
                QStringLiteral("The Folder ") + folder + QStringLiteral(" of ") + name +
                (holder.computer.isEmpty() ? QStringLiteral(" is in use by another KoHaul (") + process
                                           : QStringLiteral(" is in use by KoHaul on the computer ") +
                                                 holder.computer + QStringLiteral(" (") + process) +
                QStringLiteral(") : this veloMiner is left for a later Unload");
            // Whether it still unloads cannot be told from here: the user can.
            if (!holder.computer.isEmpty())
                text += QStringLiteral(". If ") + holder.computer +
                        QStringLiteral(" is no longer unloading, delete ") + holder.lockFile;
            modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
            modMessages::TellIfUnattended(text);
            AnyLoggerLeftForLater = true;
            run::AnyLoggerIncomplete = true;
            return FolderHold::InUse;
        }
        if (owner == modLoggerDir::Owner::Nobody)
            if (const QString reason = modLoggerDir::MarkFolder(slot, held); !reason.isEmpty())
                return unwritable(folder + modLoggerDir::kOwnerMark, reason);
        sf::LoggerDir = folder;
        // Every later step in the logger's folder goes to the folder made and locked here.
        sf::LoggerFolder = held;
        return FolderHold::Held;
    }
    return unwritable(base, QStringLiteral("every folder name of this veloMiner is another's"));
}

void frmSmart::ShowOutputFolder(const QString& folder) {
    // Where no one could see it (a scheduled run), the folder is not shown.
    if (platform::Dialogs::Unattended()) return;
    QString why;
    if (platform::OpenWithDesktop(folder, &why) || OutputFolderNotShown) return;
    OutputFolderNotShown = true;
    const QString text = QStringLiteral("The unload directory ") + folder +
                         QStringLiteral(" could not be shown: the desktop has no program to open it") +
                         (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
                         QLatin1Char('.');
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
    // One plain folder name below the desktop, as the options window takes it: a path
    // ("/", "..") would carry the user's data into another folder, another user's too.
    if (!optionvalues::IsDesktopFolderName(modOptions::DesktopDir)) {
        const QString text =
            QStringLiteral("No Copy was Made on the Desktop : DesktopDir=") + modOptions::DesktopDir +
            QStringLiteral(
                " in options.ini is no Folder Name (the letters A to Z and a to z, the digits 0 "
                "to 9 and \"_\" alone)");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
        DesktopFolder.clear();
        return;
    }
    const QString folder = DesktopFolder + QLatin1Char('/') + modOptions::DesktopDir;
    if (platform::MakeFolders(folder).isEmpty()) DesktopFolder = folder;
}
