// The run over the loggers: every configured logger in slot order (or every logger
// that answers on a COM port), each connected, logged on, unloaded, closed and its data
// delivered, then a summary.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "library/modCommand.h"
#include "platform/EndProgram.h"
#include "platform/ProgramLauncher.h"
#include "unload/delivery/modFTP.h"
#include "unload/delivery/modMDB.h"
#include "unload/delivery/modSMTP.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modLoggerDir.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"

namespace {

using engine::AnySelected;

// The COM port numbers of the list "3,12,".
QList<int> ListedPorts(const QString& list) {
    QList<int> ports;
    for (const QString& entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int port = entry.toInt(&ok);
        if (ok) ports << port;
    }
    return ports;
}

// The link type of the current logger; None when no slot is current.
links::LinkType CurrentLinkType() {
    const int slot = vms::CurrentVeloMiner;
    return vms::IsSlot(slot) ? vms::VeloMinerLinkType[slot] : links::LinkType::None;
}

void ShowLanguageMessage(const QString& english, int statusEntry, int boxEntry, int kind) {
    modMessages::ShowMessage(english, GetLangText(statusEntry), QString(),
                             boxEntry ? GetLangText(boxEntry) : QString(), kind);
}

}  // namespace

void frmSmart::UnloadConfiguredLoggers() {
    CheckAnythingToUnload();
    if (run::NoSchedulesSelected) return;
    ResetRunState();
    run::ScheduleNoData.fill(true);
    // Each schedule may put its database aside once in a run.
    modMDB::StartRun();

    for (int slot = 1; slot <= vms::kSlots; ++slot) {
        if (vms::SettingsRecords[slot].isEmpty()) continue;
        // A logger that is not tried is not unloaded either.
        if (modFoundIni::ReportIfDamaged(slot)) {
            run::AnyLoggerIncomplete = true;
            continue;
        }
        if (vms::ConnectionTimeout[slot] == 0) {
            ShowLanguageMessage(QStringLiteral("Warning : Connection Timeout for this veloMiner is Zero"),
                                1010, 0, modMessages::kCritical);
            run::AnyLoggerIncomplete = true;
            continue;
        }
        if (StopRequested) return;
        ResetLoggerState();
        vms::CurrentVeloMiner = slot;
        run::AnyScheduleSelected = AnySelected(slot, run::LastScheduleIndex(vms::Model[slot]));
        if (!run::AnyScheduleSelected) continue;
        modUnloadState::ModemConnected = false;
        modMessages::ErrorShown = false;
        // The logger's folder is this run's before the logger is spoken to: a run that finds
        // it in use leaves the logger to that run.
        if (HoldLoggerFolder(slot) == FolderHold::InUse) continue;

        const links::LinkType link = vms::VeloMinerLinkType[slot];
        const int port = vms::PortOrAddress[slot].toInt();
        bool ok = false;
        if (link == links::LinkType::RS232) {
            if (StopRequested) return;
            ok = ConnectRS232(port);
        } else if (link == links::LinkType::Dialup) {
            if (StopRequested) return;
            ok = ConnectDialup(port);
        } else if (link == links::LinkType::Ethernet) {
            if (StopRequested) return;
            ConnectEthernet(vms::IpAddress[slot], vms::IpPort[slot]);
            ok = LoggerFound;
        }
        if (!ok) {
            run::AnyLoggerIncomplete = true;
            CloseFailedLink();
            modLoggerDir::LetFolderGo();
            continue;
        }
        if (StopRequested) return;

        UnloadLogger(slot);
        if (!run::NoDataFound) AnyDataFound = true;
        // Sent as the link closes: no reply is awaited. A logger whose data could not be
        // written, or did not all come, is not sent it: the command may clear what was not saved.
        if (!vms::CommandAfterUnload[slot].isEmpty() && !LoggerFailed) SendCommandAfterUnload(slot);
        if (link == links::LinkType::Ethernet)
            modEthernet::CloseEthernet();
        else
            modRS232::CloseComPort();

        if (!DeliverData(slot)) return;
        modLoggerDir::LetFolderGo();
        if (!vms::RunAfterUnload[slot].isEmpty()) StartAfterUnloadProgram(slot);
    }
    ShowUnloadSummary();
    FinishRun();
}

void frmSmart::SendCommandAfterUnload(int slot) {
    const QString& command = vms::CommandAfterUnload[slot];
    const QString& description = vms::Description[slot];
    const QString notSent =
        QStringLiteral("The Command after the Unload, ") + command + QStringLiteral(", was not Sent to ") +
        (description.isEmpty() ? QStringLiteral("the ") + vms::Model[slot] : description) +
        engine::PhraseOf(vms::VeloMinerLinkType[slot]).english + vms::PortOrAddress[slot] +
        QStringLiteral(" : ");
    if (TransferIncomplete || StopRequested) {
        const QString text = notSent + QStringLiteral("the Unload was Incomplete");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
        return;
    }
    modCommand::SendCommand(command);
    // The line must take it before the link closes, or closing drops it: a line whose flow
    // control holds it, or whose far end reads nothing, did not deliver it.
    auto& taskbar = frmTaskbar::instance();
    const int socket = modEthernet::SocketIndex;
    const QString held = modCommand::WaitUntilSent(
        taskbar.MSComm1, taskbar.Winsock1.Exists(socket) ? &taskbar.Winsock1(socket) : nullptr);
    if (held.isEmpty()) return;
    const QString text = notSent + held;
    modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kCritical);
    run::AnyLoggerIncomplete = true;
}

void frmSmart::CheckAnythingToUnload() {
    if (StopRequested) return;
    run::NoSchedulesSelected = true;
    run::NoLoggersConfigured = true;
    for (int slot = 1; slot <= vms::kSlots; ++slot) {
        if (!vms::SettingsRecords[slot].isEmpty()) run::NoLoggersConfigured = false;
        // A logger whose record cannot be read is reported by the run, not taken for one
        // with nothing selected.
        const bool damaged = !vms::RecordDamage[slot].isEmpty() || !vms::LineDamage[slot].isEmpty();
        if (AnySelected(slot, vms::kRow - 1) || (damaged && !vms::SettingsRecords[slot].isEmpty()))
            run::NoSchedulesSelected = false;
    }
    // A box or a started program must be able to come to the front.
    modOptions::ClearTopmost();
    if (run::NoLoggersConfigured) {
        // A key or a description that no logger has (the icon of a deleted logger, say)
        // unloads nothing: the exit code and the log say so, not only the box.
        const QString& named = modFoundIni::CommandLine;
        if (named.isEmpty()) {
            modAppPath::HandOverToOptionsProgram(
                modAppPath::NothingSetUpText(QStringLiteral("the logger list ") + modAppPath::AppPath +
                                             QStringLiteral("found.ini holds no veloMiner")));
            return;
        }
        const QString text = QStringLiteral("No veloMiner in found.ini has the ") +
                             (named.startsWith(QStringLiteral("::")) ? QStringLiteral("ID ")
                                                                     : QStringLiteral("Description ")) +
                             named + QStringLiteral(" given to KoHaul : nothing was Unloaded");
        modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
        modAppPath::HandOverToOptionsProgram(QString(), {}, run::kExitNoSuchLogger);
        return;
    }
    if (run::NoSchedulesSelected) {
        ShowLanguageMessage(QStringLiteral("No veloMiner Schedules have been selected"), 951, 908,
                            modMessages::kInformation);
        SavePosition();
        platform::EndProgram(0);
        return;
    }
    modOptions::SetTopmost();
}

void frmSmart::UnloadAllOnComPorts() {
    ResetRunState();
    modRS232::FindAvailableComPorts();
    modMessages::ShowMessage(QStringLiteral("Searching for veloMiners ..."),
                             GetLangText(950) + QStringLiteral(" ..."), QString(), QString(),
                             modMessages::kStatusOnly);
    for (const int port : ListedPorts(modRS232::AvailablePorts)) {
        if (!vms::IsSlot(port)) continue;
        vms::VeloMinerLinkType[port] = links::LinkType::RS232;
        if (StopRequested) return;
        ResetLoggerState();
        vms::CurrentVeloMiner = port;
        // A critical message on an earlier port must not cut this logger's unload short.
        modMessages::ErrorShown = false;
        modUnloadState::ModemConnected = false;
        modRS232::ScanComPortBaudRates(port, QStringLiteral("127"));
        if (!modRS232::ProbeFound) continue;
        LoggerFound = true;
        AnyLoggerFound = true;

        vms::PortOrAddress[port] = QString::number(port);
        vms::Model[port] = engine::FoundModelOf(port);
        vms::OutputDir[port].clear();
        const int last = run::LastScheduleIndex(vms::Model[port]);
        for (int i = 0; i <= last; ++i) {
            vms::ScheduleSelected[port][i] = 1;
            vms::CsvOutput[port][i] = 1;
            vms::HtmlOutput[port][i] = 0;
            vms::UlastMode[port][i] = 0;
        }
        if (StopRequested) return;
        if (HoldLoggerFolder(port) == FolderHold::InUse) continue;
        UnloadLogger(port);
        modLoggerDir::LetFolderGo();
        if (!run::NoDataFound) AnyDataFound = true;
    }
    ShowUnloadSummary();
    FinishRun();
}

void frmSmart::ResetRunState() {
    run::NoDataFound = true;
    run::AnyLoggerFailed = false;
    run::AnyLoggerIncomplete = false;
    run::AnyDeliveryFailed = false;
    run::RunRefused = false;
    AnyLoggerFound = false;
    AnyDataFound = false;
    AnyTransferIncomplete = false;
    AnyLoggerLeftForLater = false;
}

void frmSmart::ResetLoggerState() {
    StopRequested = false;
    modUnloadState::LinkOpen = true;
    rx::RxChunk.clear();
    frmTaskbar::instance().txtCharacterWindow.clear();
    run::StartLogger();
    run::NoSchedulesSelected = false;
    run::NoLoggersConfigured = false;
    run::AnyScheduleSelected = false;
    LoggerFound = false;
    JobName.clear();
    ChosenJob.clear();
    DateOrder.clear();
    LostRecords = 0;
    TransferIncomplete = false;
    LoggerFailed = false;
    UnwritableFolder.clear();
    OutputFolderNotShown = false;
    PendingUlastTime = PendingTime{};
    UlastNotStored = false;
}

void frmSmart::ShowUnloadSummary() {
    if (StopRequested) return;
    // A logger left to another run was not looked for: the run is incomplete, not empty.
    const bool noneFound = !AnyLoggerFound && !AnyLoggerLeftForLater;
    if (noneFound && modOptions::UnloadAll)
        ShowLanguageMessage(QStringLiteral("No veloMiners were Found Connected to this Computer"), 905, 0,
                            modMessages::kInformation);
    else if (noneFound)
        ShowLanguageMessage(QStringLiteral("None of the veMiners were Found"), 904, 0,
                            modMessages::kInformation);
    else if (AnyTransferIncomplete || run::AnyLoggerFailed || run::AnyLoggerIncomplete ||
             AnyLoggerLeftForLater)
        // Some schedule ended before the logger's end mark, a logger's data could not be
        // written, a logger was not reached or was left to another run: what came is kept,
        // not complete, as the exit code says.
        modMessages::ShowMessage(QStringLiteral("Unload incomplete"), QStringLiteral("Unload incomplete"),
                                 QString(), QString(), modMessages::kInformation);
    else if (run::AnyDeliveryFailed) {
        // Rows that wait for the database, an e-mail or an upload not done: said as the exit
        // code says it, also by a run that found nothing new.
        const QString more = QStringLiteral(" : not all of the Data was Delivered");
        const QString english =
            AnyDataFound ? QStringLiteral("Unload completed") : QStringLiteral("No Data was Found to Unload");
        modMessages::ShowMessage(english + more, GetLangText(AnyDataFound ? 906 : 907) + more, QString(),
                                 QString(), modMessages::kInformation);
    } else if (AnyDataFound)
        ShowLanguageMessage(QStringLiteral("Unload completed"), 906, 0, modMessages::kInformation);
    else
        ShowLanguageMessage(QStringLiteral("No Data was Found to Unload"), 907, 0, modMessages::kInformation);
    CloseLoggerLink();
    if (modMessages::SmartVisible) setWindowTitle(QStringLiteral(" veloMiner KoHaul"));
}

void frmSmart::CloseLoggerLink() {
    run::Receiving = false;
    modUnloadState::LinkOpen = false;
    // A logger reached over TCP is let go too, not left logged on until the next connect.
    const bool tcp = modCommand::ConnectionType == links::Connection::Ethernet;
    if (CurrentLinkType() == links::LinkType::Dialup) modRS232::HangUpModem();
    modRS232::CloseComPort();
    if (tcp) modEthernet::CloseEthernet();
    DeleteWorkFiles();
}

void frmSmart::FinishRun() {
    // The run's work is done: closing the window now ends a whole run, not one cut short.
    runActive_ = false;
    if (modOptions::ExitAfterUnload) {
        modOptions::CloseConnections();
        Form_Unload();
        return;
    }
    if (modOptions::HideKoHaulAfterUnload) Form_Unload();
}

void frmSmart::AbandonLogger() {
    LoggerFailed = true;
    run::AnyLoggerFailed = true;
    modCommand::SendCommand(QStringLiteral("Q"));
    modReply::Delay(500);
    // A logger with a password wants it again before it answers anyone.
    modCommand::SendCommand(QStringLiteral("SIGNOFF"));
}

void frmSmart::RefuseRun(const run::UnloadLockHolder& holder) {
    ResetRunState();
    run::RunRefused = true;
    const QString folder = modAppPath::AppPath;
    const QString nothing = QStringLiteral("this one has Unloaded nothing");
    QString text;
    if (!holder.refusal.isEmpty())
        // Nothing a run made: what to do about it is said, as no run can start until it goes.
        text = QStringLiteral("The lock file ") + holder.lockFile + QStringLiteral(" is ") + holder.refusal +
               QStringLiteral(" : no KoHaul can Unload the veloMiners of ") + folder +
               QStringLiteral(
                   " while it is there. If no KoHaul is unloading them, delete it and start KoHaul "
                   "again; ") +
               nothing;
    else if (!holder.computer.isEmpty())
        // Whether it still unloads cannot be told from here: the user can.
        text = QStringLiteral("KoHaul on the computer ") + holder.computer + QStringLiteral(" (process ") +
               QString::number(holder.pid) + QStringLiteral(") is already Unloading the veloMiners of ") +
               folder + QStringLiteral(" : ") + nothing + QStringLiteral(". If ") + holder.computer +
               QStringLiteral(" is no longer unloading, delete ") + holder.lockFile +
               QStringLiteral(" and start KoHaul again");
    else
        text = QStringLiteral("KoHaul is already Unloading the veloMiners of ") + folder +
               (holder.pid > 0 ? QStringLiteral(" (process ") + QString::number(holder.pid) + QLatin1Char(')')
                               : QStringLiteral(" (one that is starting)")) +
               QStringLiteral(" : ") + nothing;
    modMessages::ShowMessage(text, text, QString(), QString(),
                             holder.refusal.isEmpty() ? modMessages::kInformation : modMessages::kCritical);
}

bool frmSmart::DeliverData(int slot) {
    // Each step reports what it could not deliver in a critical message of its own; rows
    // that still wait for a database locked since earlier in the run are only counted.
    const bool errorBefore = modMessages::ErrorShown;
    modMessages::ErrorShown = false;
    bool stopped = false;
    bool rowsWait = false;
    if (vms::MdbOutput[slot] == QLatin1String("1")) {
        FillDatabase(slot);
        const int last = run::LastScheduleIndex(vms::Model[slot]);
        for (int i = 0; i <= last && !rowsWait; ++i)
            rowsWait = vms::ScheduleSelected[slot][i] == 1 && modMDB::RowsWait(i);
    }
    if (!run::NoDataFound) {
        stopped = StopRequested;
        if (!stopped && vms::FtpAfterUnload[slot] == 1) modFTP::SendUnloadToFTP();
        stopped = stopped || StopRequested;
        if (!stopped && vms::EmailAfterUnload[slot] == 1) modSMTP::EmailUnloadedData(slot);
    }
    if (modMessages::ErrorShown || rowsWait) run::AnyDeliveryFailed = true;
    modMessages::ErrorShown = modMessages::ErrorShown || errorBefore;
    return !stopped;
}

void frmSmart::CloseFailedLink() {
    // While the slot is still current, so a dial-up call is hung up before the port
    // closes instead of standing until the run ends.
    if (CurrentLinkType() == links::LinkType::Ethernet)
        modEthernet::CloseEthernet();
    else if (frmTaskbar::instance().MSComm1.PortOpen())
        modRS232::CloseComPort();
}

void frmSmart::FillDatabase(int slot) {
    // In the logger's output folder, under the safe description that folder carries;
    // found once for all the logger's schedules.
    const QString path = modMDB::LoggerDatabasePath(slot);
    if (path.isEmpty()) return;
    modMDB::CreateMdbDatabase(path);
    const int last = run::LastScheduleIndex(vms::Model[slot]);
    // A database made again starts the logger's schedules from the first; each schedule
    // can cause that at most once, so the loop ends.
    int restartsLeft = vms::kRow;
    for (int i = 0; i <= last; ++i) {
        // A schedule with data, or with rows an earlier append could not store.
        if (vms::ScheduleSelected[slot][i] == 1 && (!run::ScheduleNoData[i] || modMDB::RowsWait(i)))
            modMDB::AddCsvToMdb(slot, i, path);
        if (modMDB::MdbRestart) {
            modMDB::MdbRestart = false;
            if (restartsLeft-- > 0) i = -1;
        }
    }
}

void frmSmart::StartAfterUnloadProgram(int slot) {
    const QString text = vms::RunAfterUnload[slot].trimmed();
    // The field names a program, perhaps followed by arguments; a path with blanks that
    // names an existing file is taken whole. Never through a shell.
    QString program = text;
    QStringList arguments;
    const QDir appFolder(modAppPath::AppPath);
    if (!QFileInfo(appFolder.filePath(text)).isFile()) {
        arguments = QProcess::splitCommand(text);
        program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    }
    platform::Launch launch;
    launch.arguments = arguments;
    launch.workingFolder = modAppPath::AppPath;
    QString passedOver;
    QString refused;
    // A program named by its path, or the system's found on the PATH by a bare name, starts
    // only where no one else may change it or a folder on its way.
    const auto take = [&launch, &refused](const QString& path) {
        const platform::FoundProgram found = platform::ProgramToStart(path);
        launch.program = found.path;
        launch.held = found.held;
        if (!found.runs) refused = found.refused;
    };
    if (QDir::isAbsolutePath(program)) {
        take(program);
    } else if (!program.isEmpty()) {
        // A name without a path is looked for in the install folder, which others may write
        // to: only a program of the user's own alone runs from there, as it was looked at;
        // one that was passed over leaves a bare name to the system's programs.
        const platform::FoundProgram found = platform::LookInInstallFolder(program, modAppPath::AppPath);
        passedOver = found.passedOver;
        if (!found.path.isEmpty()) {
            launch.program = QFileInfo(found.path).absoluteFilePath();
            launch.held = found.held;
        } else if (!program.contains(QLatin1Char('/'))) {
            if (const QString onPath = QStandardPaths::findExecutable(program); !onPath.isEmpty())
                take(onPath);
        }
    }
    const QString passedOverText =
        passedOver.isEmpty()
            ? QString()
            : QStringLiteral(" (the one in the Install Folder, ") + appFolder.filePath(program) +
                  QStringLiteral(", was Passed Over : ") + passedOver + QLatin1Char(')');
    // A program that did not start leaves the logger's job undone, as a command not sent does.
    const auto notStarted = [](const QString& said) {
        modMessages::ShowMessage(said, said, QString(), QString(), modMessages::kCritical);
        run::AnyLoggerIncomplete = true;
    };
    if (launch.program.isEmpty()) {
        notStarted(QStringLiteral("The Program to Run after the Unload was not Found : ") +
                   (program.isEmpty() ? text : program) + passedOverText);
        return;
    }
    if (!refused.isEmpty()) {
        notStarted(QStringLiteral("The Program to Run after the Unload, ") + launch.program +
                   QStringLiteral(", was not Started : ") + refused);
        return;
    }
    if (!passedOverText.isEmpty()) {
        const QString note =
            QStringLiteral("The Program to Run after the Unload is ") + launch.program + passedOverText;
        modMessages::ShowMessage(note, note, QString(), QString(), modMessages::kStatusOnly);
    }
    if (QString why; !platform::StartProgram(launch, &why))
        notStarted(QStringLiteral("The Program to Run after the Unload could not be Started : ") +
                   launch.program + (why.isEmpty() ? QString() : QStringLiteral(" : ") + why));
}
