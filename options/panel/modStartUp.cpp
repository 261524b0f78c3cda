#include "options/panel/modStartUp.h"

#include <QCoreApplication>
#include <memory>

#include "library/CommandLine.h"
#include "library/frmTaskbar.h"
#include "library/modAppPath.h"
#include "library/modComPortErrors.h"
#include "library/modComPortSearch.h"
#include "library/modCommand.h"
#include "library/modEmailList.h"
#include "library/modFoundIni.h"
#include "library/modInstall.h"
#include "library/modLanguage.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRecordFields.h"
#include "library/modReply.h"
#include "library/modSettingsFile.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmTerminal.h"
#include "options/maintenance/modConnect.h"
#include "options/maintenance/modLoad.h"
#include "options/panel/frmOptions.h"
#include "platform/Clock.h"
#include "platform/ComPortMap.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/JobOutcome.h"
#include "platform/ProgramLauncher.h"
#include "platform/ProgramLock.h"
#include "platform/TextFile.h"

namespace modStartUp {

namespace {
std::optional<QStringList> gArguments;
// Held while this program runs in the install folder: a second one would write the
// settings files from its own copy and undo what this one stored, or the other way round.
std::unique_ptr<platform::ProgramLock> gInstanceLock;
// The command line's command has reached the logger.
bool gJobDone = false;
}  // namespace

void Reset() {
    gArguments.reset();
    gInstanceLock.reset();
    gJobDone = false;
}

void SetProgramArguments(const std::optional<QStringList>& arguments) {
    gArguments = arguments;
}

QString ProgramCommandLine() {
    return (gArguments ? *gArguments : QCoreApplication::arguments().mid(1)).join(QLatin1Char(' '));
}

namespace {

namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;
using modPanelState::CommandLine;

const QString kSettingsTag = QStringLiteral("veloMinerSettings=");
// A found.ini line's number stands in its first characters.
constexpr qsizetype kLineNumberSpan = 4;

QString Lang(int entry) {
    return modLanguage::GetLangText(entry);
}

// The number a found.ini line starts with (blanks before it passed over); 0 for none.
int LineNumber(const QString& textBeforeTag) {
    const QString head = textBeforeTag.left(kLineNumberSpan).trimmed();
    qsizetype digits = 0;
    while (digits < head.size() && head[digits] >= QLatin1Char('0') && head[digits] <= QLatin1Char('9'))
        ++digits;
    return head.left(digits).toInt();
}

// Every option the control panel keeps, read into its global (a missing options.ini is
// made with the defaults on the first read). "Smart" keys and the two FTP keys without a
// global are read and kept nowhere.
void ReadOptions() {
    struct Key {
        const char* section;
        const char* key;
    };
    static constexpr Key kKeys[] = {
        {"Smart", "SmartTop"},
        {"Smart", "SmartLeft"},
        {"Options", "UseLangFile"},
        {"Options", "Language"},
        {"Options", "AvailablePorts"},
        {"Options", "ModemTimeout"},
        {"Options", "OptionsTop"},
        {"Options", "OptionsLeft"},
        {"Options", "MessagesTop"},
        {"Options", "MessagesLeft"},
        {"veloMiners", "veloMinersTop"},
        {"veloMiners", "veloMinersLeft"},
        {"Options", "LastSearch"},
        {"Options", "SiteID"},
        {"Options", "UnloadAll"},
        {"Options", "ShowKoHaulOnStartup"},
        {"Options", "RunKoHaulOnStartup"},
        {"Options", "ShowDir"},
        {"Options", "SaveToDesktop"},
        {"Options", "DesktopDir"},
        {"Options", "SaveToOneFile"},
        {"Options", "HideKoHaulAfterUnload"},
        {"Options", "ExitAfterUnload"},
        {"Options", "LastUveloMiner"},
        {"Options", "ShowMessages"},
        {"Options", "ShowLoadMessages"},
        {"Options", "SaveLogFile"},
        {"Options", "LogFileSize"},
        {"Options", "FindPorts"},
        {"Options", "SMTPServerName"},
        {"Options", "SMTPPort"},
        {"Options", "SMTPServerRequiresAuthentication"},
        {"Options", "SMTPAuthenticationType"},
        {"Options", "SMTPSender"},
        {"Options", "SMTPUserName"},
        {"Options", "SMTPPassword"},
        {"Options", "SMTPRememberPassword"},
        {"Options", "SMTPTimeout"},
        {"Options", "FTPServername"},
        {"Options", "FTPUserName"},
        {"Options", "FTPPassword"},
        {"Options", "FTPStartDirectory"},
        {"Options", "FTPRememberPassword"},
        {"Options", "FTPTimeout"},
        {"Options", "Icons"},
        {"Options", "LockControls"},
    };
    for (const Key& k : kKeys)
        modOptions::ReadOption(QLatin1String(k.section), QLatin1String(k.key));
}

// With the port search off, the ports the options name are the available ones; a field
// that names no port from 1 to 16 marks none.
void MarkAvailablePorts() {
    using modComPortSearch::kPorts;
    for (int i = 1; i <= kPorts; ++i) {
        bool ok = false;
        const int port = modCommand::GetField(modOptions::AvailablePorts, i).trimmed().toInt(&ok);
        if (ok && port >= 1 && port <= kPorts) modComPortSearch::PortAvailable[port] = true;
    }
}

// The settings window of CurrentVeloMiner, opened as the options window's View button opens
// it and turned to its unload options page. The program then lives while that window is
// open: its closing ends it. Returns whether the start-up goes on.
bool OpenSettingsWindowFromCommandLine() {
    constexpr int kUnloadOptionsPage = 2;
    // The View button takes the slot the command line chose, once.
    modPanelState::VeloMinerFromCommandLine = false;
    const QPointer<frmVeloMiners> window = ShowVeloMinerForm(vms::CurrentVeloMiner);
    if (window) window->tsVelominers->setCurrentIndex(kUnloadOptionsPage);
    return true;
}

// A hidden settings window of CurrentVeloMiner sends the program file through its Program
// button, which ends the program.
void SendProgramFromCommandLine() {
    const QPointer<frmVeloMiners> window = LoadVeloMinerForm(vms::CurrentVeloMiner);
    if (!window) {
        platform::EndProgram(modPanelState::kExitNotDone);
        return;
    }
    window->cmdProgram->click();
}

// The terminal window is shown before the connection is made for it; closing it ends the
// program.
void OpenTerminalForCommandLine() {
    modPanelState::IconTerminal = true;
    frmTerminal::Open();
    modPanelState::TerminalConnecting = true;
}

// Connects to CurrentVeloMiner, sends the command text as one line and ends the program,
// or, with the terminal, leaves the program running. Returns whether the start-up goes on.
bool SendCommandFromCommandLine(const CommandLineJob& job) {
    const bool terminal = job.form == CommandForm::CommandWithTerminal;
    if (terminal) OpenTerminalForCommandLine();

    int slot = vms::CurrentVeloMiner;
    modConnect::ConnectToSelectedLogger(slot);
    // The connection has told the user why; nothing is sent to a line that did not reach
    // its logger (a modem whose dial failed would take the command itself).
    if (!modConnect::VeloMinerConnected) {
        platform::EndProgram(modPanelState::kExitNotDone);
        return false;
    }
    if (terminal) modPanelState::TerminalConnecting = false;

    const bool lang = modLanguage::LanguageInUse;
    modMessages::ShowStatus(lang ? Lang(302) + QStringLiteral(" ...")
                                 : QStringLiteral("Sending Command to veloMiner ..."));
    modReply::Delay(1000);
    // A link that went away before or while the command went out did not take it, nor did
    // a line that held it until now (its flow control, a far end that reads nothing): closing
    // would drop it. That is said, never shown as sent.
    QString held;
    if (modConnect::LinkOpen()) {
        modCommand::SendCommand(job.commandText);
        platform::PumpEvents(0);
        held = modReply::WaitUntilSent();
    }
    // Each report ends the program: a command line is set.
    if (!modConnect::LinkOpen()) {
        modConnect::ReportLinkLost();
        return false;
    }
    if (!held.isEmpty()) {
        modConnect::ReportNotSent(
            QStringLiteral("The command \"") + job.commandText + QStringLiteral("\" was not sent"), held);
        return false;
    }
    gJobDone = true;
    modMessages::ShowStatus(lang ? Lang(303) : QStringLiteral("Command Sent"));
    if (!job.commandText.isEmpty() && modOptions::ShowMessages)
        dlg::MsgBox(lang ? Lang(560) + QStringLiteral(".     ")
                         : QStringLiteral("Command successfully sent to the veloMiner.     "),
                    dlg::vbOKOnly | dlg::vbInformation,
                    lang ? QLatin1Char(' ') + Lang(503) : QStringLiteral(" veloMiner KoHaul"));
    modReply::Delay(1000);
    if (terminal) {
        // The job is done; the terminal is the user's now. kohaul, waiting, may end.
        platform::TellOutcome(modPanelState::kExitDone);
        return true;
    }
    platform::EndProgram(modPanelState::kExitDone);
    return false;
}

// Takes the install folder for this program alone. False when another control panel has it
// or its lock file is no lock (the user is told which, and this one must end); a folder
// where no lock can be made (read-only, so nothing can be stored either) is worked in
// without one. A run that writes no settings (`sharing`) runs beside the one that has it,
// and stores nothing.
bool LockInstallFolder(bool sharing) {
    if (gInstanceLock) return true;
    auto lock =
        std::make_unique<platform::ProgramLock>(modAppPath::AppPath + QStringLiteral("kohaulop.lock"));
    const platform::ProgramLock::Outcome outcome = lock->tryLock();
    if (outcome == platform::ProgramLock::Outcome::Taken) {
        gInstanceLock = std::move(lock);
        return true;
    }
    if (outcome == platform::ProgramLock::Outcome::Unavailable) return true;
    if (sharing) {
        modPanelState::InstallFolderHeld = false;
        return true;
    }
    const qint64 pid = lock->holderProcessId();
    const QString computer = lock->holderComputer();
    QString text;
    if (!lock->refusal().isEmpty())
        text = QStringLiteral("KoHaul Options cannot open the install folder ") + modAppPath::AppPath +
               QStringLiteral(": its lock file ") + lock->path() + QStringLiteral(" is ") + lock->refusal() +
               QStringLiteral(". If no KoHaul Options has the folder open, delete it and start again.     ");
    else
        text = QStringLiteral("KoHaul Options is already open for the install folder ") +
               modAppPath::AppPath +
               (computer.isEmpty() ? QString() : QStringLiteral(" on the computer ") + computer) +
               // A lock being made, or a damaged one, names no process.
               (pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString()) +
               QStringLiteral(
                   ". Only one may change the settings at a time, so that "
                   "neither undoes what the other stored: please use the one that is "
                   "open, or close it and start again.") +
               (computer.isEmpty()
                    ? QString()
                    : QStringLiteral(" If ") + computer + QStringLiteral(" no longer has it open, delete ") +
                          lock->path() + QStringLiteral(" and start again.")) +
               QStringLiteral("     ");
    dlg::MsgBox(text, dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
    return false;
}

// The command line without its double quotes; empty when it holds no "::".
QString CleanCommandLine(const QString& arguments) {
    QString line = arguments;
    line.remove(QLatin1Char('"'));
    return line.contains(QStringLiteral("::")) ? line : QString();
}

// The command line names a logger no record has (the icon of a logger since deleted): said,
// also to a script that started us, and the program ends.
void EndForNoSuchLogger(const QString& id) {
    platform::ReportProgramFailure(
        QStringLiteral("No veloMiner in ") + modAppPath::AppPath + QStringLiteral("found.ini has the ID ::") +
            id +
            QStringLiteral(" (a desktop icon of a veloMiner that was deleted, say), so the command line \"") +
            CommandLine + QStringLiteral("\" was not carried out.     "),
        QStringLiteral(" veloMiner KoHaul"));
    platform::EndProgram(modPanelState::kExitNoSuchLogger);
}

// Acts on the command line. Returns whether the start-up goes on.
bool HandleCommandLine(const QString& arguments) {
    CommandLine = CleanCommandLine(arguments);
    if (CommandLine.isEmpty()) {
        frmOptions::Load().show();
        return true;
    }
    const CommandLineJob job = ReadCommandLine(CommandLine);
    // Hidden. With no logger configured, its opening asks whether to search, and a "No"
    // now ends the program.
    frmOptions::Load();

    const int slot = FindLoggerSlot(job.id);
    if (slot == 0) {
        EndForNoSuchLogger(job.id);
        return false;
    }
    vms::CurrentVeloMiner = slot;

    switch (job.form) {
        case CommandForm::SettingsWindow:
            modPanelState::VeloMinerFromCommandLine = true;
            return OpenSettingsWindowFromCommandLine();
        case CommandForm::Program:
            modPanelState::RunMode = QStringLiteral("IconProgram");
            SendProgramFromCommandLine();
            return false;
        case CommandForm::Command:
        case CommandForm::CommandWithTerminal:
            return SendCommandFromCommandLine(job);
        case CommandForm::None:
            break;
    }
    return true;
}

}  // namespace

CommandLineJob ReadCommandLine(const QString& commandLine) {
    CommandLineJob job;
    if (!commandLine.contains(QStringLiteral("::"))) return job;
    const qsizetype percent = commandLine.indexOf(QLatin1Char('%'));
    if (percent < 0 && !commandline::HoldsPath(commandLine)) {
        job.form = CommandForm::SettingsWindow;
        job.id = commandLine.mid(2);
        return job;
    }
    // The key is the text before the first blank.
    const qsizetype blank = commandLine.indexOf(QLatin1Char(' '));
    job.id = (blank < 0 ? commandLine : commandLine.left(blank)).mid(2);
    if (percent < 0) {
        job.form = CommandForm::Program;
        if (blank >= 0) job.programPath = commandLine.mid(blank + 1);
        return job;
    }
    // Only the first "%" starts the command, and only a "%" in the last place is dropped.
    const bool terminal = commandLine.endsWith(QLatin1Char('%'));
    job.form = terminal ? CommandForm::CommandWithTerminal : CommandForm::Command;
    job.commandText = commandLine.mid(percent + 1);
    if (terminal) job.commandText.chop(1);
    return job;
}

int FindLoggerSlot(const QString& id) {
    const auto lines = platform::ReadTextLines(modAppPath::AppPath + QStringLiteral("found.ini"));
    if (!lines) return 0;
    const QString key = QStringLiteral("::") + id;
    for (const QString& line : *lines) {
        const qsizetype tag = line.indexOf(kSettingsTag, 0, Qt::CaseInsensitive);
        if (tag < 0) continue;
        // The key field itself: "::5" is neither "::52" nor a "::5" in a description.
        const QString record = line.mid(tag + kSettingsTag.size());
        const auto fields = modRecordFields::CutFields(record);
        const auto keyField = static_cast<size_t>(modRecordFields::kKeyField);
        if (fields.size() <= keyField || fields[keyField] != key) continue;
        // The first line with the key is its logger's. Its number is the slot, as long as
        // that slot holds this very record: a number that disagrees with the file's order
        // must not send the job to another logger.
        const int slot = LineNumber(line.left(tag));
        return vms::IsSlot(slot) && vms::SettingsRecords[slot] == record ? slot : 0;
    }
    return 0;
}

void Form_Load() {
    const QString arguments = ProgramCommandLine();

    // The install folder stored for the folder we were started in; the first run stores
    // this folder and stamps install.ini there.
    modAppPath::SetAppPath(modAppPath::StoredAppPath());
    modPanelState::RunMode.clear();
    if (modInstall::FirstRunNeeded(arguments)) modInstall::InstallOnFirstRun();
    // The options window, a logger's settings window and the terminal store settings; a
    // command or a program sent to a logger stores none.
    const CommandLineJob job = ReadCommandLine(CleanCommandLine(arguments));
    if (!LockInstallFolder(job.form == CommandForm::Command || job.form == CommandForm::Program)) {
        platform::EndProgram(modPanelState::kExitFolderInUse);
        return;
    }
    platform::SetComPortMapFolder(modAppPath::AppPath);
    // What a writer that ended midway left of the settings files goes.
    modSettingsFile::DropLeftNewFiles(modAppPath::AppPath);

    // Every slot starts free, with empty schedule rows and e-mail lists.
    for (int slot = 1; slot <= vms::kSlots; ++slot) {
        vms::ClearVeloMinerSlot(slot);
        modEmailList::EmailAddr[slot] = {};
    }

    ReadOptions();
    modOptions::ReadTerminalSettings();
    modFoundIni::ReadFoundIni();

    if (modOptions::Language.isEmpty()) modOptions::Language = QStringLiteral("English");
    modLanguage::LanguageInUse = modOptions::UseLangFile;
    if (modLanguage::LanguageInUse) modLanguage::LoadLanguageFile();
    // A COM port map that cannot be read is told before any port is looked at.
    if (const QString unread = modComPortErrors::ComPortMapUnreadText(); !unread.isEmpty())
        dlg::MsgBox(unread + QStringLiteral(".     "), dlg::vbOKOnly | dlg::vbExclamation,
                    QStringLiteral(" veloMiner KoHaul"));

    // Beside the control panel that has the folder nothing may offer a search (the options
    // window's opening does, with no logger configured): a key no logger has ends it here.
    if (!modPanelState::InstallFolderHeld && FindLoggerSlot(job.id) == 0) {
        CommandLine = CleanCommandLine(arguments);
        EndForNoSuchLogger(job.id);
        return;
    }

    modEmailList::MaxEmails = 20;
    modReply::DefaultReplyTimeout = 5000;

    platform::MSComm& port = frmTaskbar::instance().MSComm1;
    if (port.PortOpen()) port.setPortOpen(false);
    modReceive::RThresholdValue = 1;

    if (modOptions::FindPorts) {
        modComPortSearch::FindAvailableComPorts();
        // The port list belongs to the options window: its opening runs here, hidden.
        frmOptions::Load();
        modComPortSearch::FillComPortList(false);
    } else {
        MarkAvailablePorts();
    }

    if (!HandleCommandLine(arguments)) return;

    if (modPanelState::OptionsShown && frmOptions::isLoaded()) {
        frmOptions& options = frmOptions::instance();
        options.cmdOk->setFocus();
        options.setWindowTitle(QStringLiteral(" veloMiner KoHaul Options 2.37"));
        modReply::Delay(800);
        // Closing the window during the pause has ended the program.
        if (frmOptions::isLoaded())
            frmOptions::instance().setWindowTitle(QStringLiteral(" veloMiner KoHaul Options"));
    }

    // The loggers a search found while the options window opened, in slot order.
    for (int slot = 1; slot <= modComPortSearch::FoundPortCount; ++slot) {
        if (frmVeloMiners* window = VeloMinerForms[slot]) {
            window->show();
            window->setFocus();
        }
    }
}

int SessionEndExitCode() {
    // What the line still held for the logger when the end came was dropped: not sent.
    if (frmTaskbar::instance().MSComm1.DroppedAtEnd() > 0) return modPanelState::kExitNotDone;
    if (gJobDone || modLoad::ProgramSent || CleanCommandLine(ProgramCommandLine()).isEmpty())
        return modPanelState::kExitDone;
    return modPanelState::kExitNotDone;
}

}  // namespace modStartUp
