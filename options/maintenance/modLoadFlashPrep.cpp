// The flash button's preparation: the program is chosen and the logger connected; for an
// older-series logger the program is copied into the work file "temp", cleaned, checked
// against the flash size and converted (imgbuild, objcopy, srecalign) into "temp.sre",
// which the flash download sends. A job-based logger takes the chosen file unchanged.
// Every work file lies in the chain's folder of the user's alone (modLoadFlashParts.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "library/Series.h"
#include "library/modAppPath.h"
#include "library/modLanguage.h"
#include "library/modMessages.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/modConnect.h"
#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadFlashParts.h"
#include "options/maintenance/modLoadProgramParts.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/PathWalk.h"
#include "platform/ProgramLauncher.h"
#include "platform/TextFile.h"

namespace modLoad {
namespace {

namespace vms = modVeloMinerSettings;
namespace dlg = platform::Dialogs;
using modLanguage::Say;
using platform::FolderEntry;
using platform::OutputFolder;

constexpr int kFlashLimit = 4090;
const QString kTitle = QStringLiteral(" KoHaul");
const QString kGap = QStringLiteral(".     ");
constexpr qsizetype kToolMessageLimit = 2000;
// The work files; the converters' command lines name them so.
const QString kTemp = QStringLiteral("temp");
const QString kCleanTemp = QStringLiteral("cleantemp");
const QString kImage = QStringLiteral("temp.bin");
const QString kSRecords = QStringLiteral("temp.sre");

// A critical flash box over a hidden messages window; detail, when given, says what went wrong.
void FlashError(const QString& text, const QString& detail = QString()) {
    modMessages::HideMessagesWindow();
    QString message = text;
    if (!detail.isEmpty()) message += QLatin1String("\r\r") + detail;
    dlg::MsgBox(message, dlg::vbCritical, kTitle);
}

// The chosen program, as read before the connection, into "temp", once any work files of an
// earlier step are gone, so that no old image can be sent in place of this program. The
// error text, empty when it worked.
QString CopyToWorkFile(const QByteArray& program) {
    QString error;
    const OutputFolder& folder = FlashWorkFolder(&error);
    if (!folder.isOpen()) return error;
    const QStringList names = {kTemp, kCleanTemp, kImage, kSRecords};
    // Every name is looked at before any goes: a refusal leaves them all as they were.
    for (const QString& name : names)
        if (error = WorkFileRefusal(folder, name); !error.isEmpty()) return error;
    for (const QString& name : names)
        if (error = ClearWorkFile(folder, name); !error.isEmpty()) return error;
    return WriteWorkFile(folder, kTemp, program);
}

// ---- Cleaning ----

bool IsBlank(char c) {
    return c == ' ';
}

QByteArray TrimBlanks(const QByteArray& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool DroppedLine(const QByteArray& line) {
    if (line.isEmpty()) return true;
    const QByteArray trimmed = TrimBlanks(line);
    for (const char* start : {"RESET", "\\", "D=\\", "T=\\"})
        if (trimmed.startsWith(start)) return true;
    return false;
}

// The characters of one line that the logger's flash program keeps.
QByteArray KeptText(const QByteArray& line) {
    static const QByteArray kKept =
        QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.()[]{}=-+*^:<>%/$,# \t");
    QByteArray kept;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'') break;
        if (c == '"') {
            kept += line.mid(i);  // from the first double quote on, everything stays
            break;
        }
        if (kKept.contains(c) || (c >= 'a' && c <= 'z' && i > 0 && line[i - 1] == '/')) kept += c;
    }
    return kept;
}

// The program's lines as the flash keeps them, each ended by CR LF; the characters kept are
// added to count, before blanks are trimmed.
QByteArray Cleaned(const QByteArray& program, qint64& count) {
    QBuffer in;
    in.setData(program);
    in.open(QIODevice::ReadOnly);
    // A line ends at CR LF, LF or a lone CR, as every program is read.
    programload::ProgramLines lines(in);
    QByteArray cleaned;
    QString text;
    while (lines.next(text)) {
        const QByteArray line = text.toLatin1();
        if (DroppedLine(line)) continue;
        const QByteArray kept = KeptText(line);
        // Characters dropped from inside a word must not leave a RESET for the logger to run.
        if (kept.isEmpty() || DroppedLine(kept)) continue;
        count += kept.size();
        cleaned += TrimBlanks(kept) + "\r\n";
    }
    return cleaned;
}

// Cleans "temp" into a new "cleantemp", which then takes the name "temp"; the error text,
// empty when it worked.
QString CleanWorkFile(const OutputFolder& folder, qint64& count) {
    QString error;
    const auto program = ReadWorkFile(folder, kTemp, &error);
    if (!program) return error;
    if (error = WriteWorkFile(folder, kCleanTemp, Cleaned(*program, count)); !error.isEmpty()) return error;
    // Whatever took the name "temp" meanwhile is replaced, never written through.
    if (const QString reason = folder.rename(kCleanTemp, kTemp); !reason.isEmpty()) {
        if (folder.entry(kCleanTemp).ownFile()) (void)folder.remove(kCleanTemp);
        return folder.path() + kTemp + QStringLiteral(" could not be replaced: ") + reason + QLatin1Char('.');
    }
    return QString();
}

// ---- Converters ----

// A converter found, and what is started.
struct Tool {
    QString path;             // the file that runs, for messages; empty when none was found
    platform::Launch launch;  // it, held as it was looked at
    QString passedOver;       // why the install folder's file of that name does not run
    QString refused;          // why the file found (`path`) may not be started
};

// The file holds the same file as the entry.
bool SameFile(const QString& path, const FolderEntry& entry) {
    struct stat st {};
    return entry.kind == FolderEntry::Kind::File && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           static_cast<quint64>(st.st_dev) == entry.device && static_cast<quint64>(st.st_ino) == entry.inode;
}

// The install folder, reached a folder at a time (another user's link on the way is refused,
// never followed), where a converter is looked for first; closed when it cannot be reached.
OutputFolder InstallFolder() {
    const platform::WalkedName at = platform::WalkToFolder(modAppPath::AppPath);
    if (!at.ok()) return OutputFolder();
    OutputFolder folder = OutputFolder::Open(modAppPath::AppPath);
    // The folder held must be the one reached.
    struct stat reached {};
    struct stat held {};
    if (!folder.isOpen() || ::fstat(at.folder(), &reached) != 0 ||
        ::stat(QFile::encodeName(folder.heldPath(QStringLiteral("."))).constData(), &held) != 0 ||
        reached.st_dev != held.st_dev || reached.st_ino != held.st_ino)
        return OutputFolder();
    return folder;
}

// The converter's executable: the user's own in the install folder (run as it was looked
// at, held open, whatever takes its name meanwhile), else the one beside this program, else
// the one on the PATH (never one in the install folder), either started only as
// platform::ProgramToStart allows and holds it.
void FindTool(const QString& name, Tool& tool) {
    const OutputFolder folder = InstallFolder();
    const QString inFolder = modAppPath::AppPath + name;
    const FolderEntry entry = folder.entry(name);
    if (entry.kind == FolderEntry::Kind::Link) {
        tool.passedOver =
            QStringLiteral("it is a symbolic link, and only a plain file of yours is run from there");
    } else if (entry.kind == FolderEntry::Kind::Folder || entry.kind == FolderEntry::Kind::Other) {
        tool.passedOver = QStringLiteral("it is no plain file");
    } else if (entry.kind == FolderEntry::Kind::File) {
        QFile held;
        const QString reason = folder.openForReading(held, name);
        struct stat st {};
        if (!reason.isEmpty())
            tool.passedOver = reason;
        else if (!held.isOpen() || ::fstat(static_cast<int>(held.handle()), &st) != 0)
            tool.passedOver = QStringLiteral("it could not be opened");
        else
            tool.passedOver = platform::ProgramRefusal(st, inFolder);
        if (tool.passedOver.isEmpty())
            tool.passedOver = platform::InterpreterRefusal(static_cast<int>(held.handle()));
        const int fd =
            tool.passedOver.isEmpty() ? ::fcntl(static_cast<int>(held.handle()), F_DUPFD_CLOEXEC, 0) : -1;
        if (fd >= 0) {
            tool.path = tool.launch.program = inFolder;
            tool.launch.held = std::make_shared<const platform::HeldProgram>(fd);
            return;
        }
        if (tool.passedOver.isEmpty()) tool.passedOver = QStringLiteral("it could not be opened");
    }
    const QString beside = platform::ProgramBesideUs(name);
    struct stat st {};
    QString found = ::lstat(QFile::encodeName(beside).constData(), &st) == 0 ? beside : QString();
    if (found.isEmpty()) {
        found = QStandardPaths::findExecutable(name);
        // The PATH may name the install folder: its file was looked at above (the folder the
        // name stands in is compared, not where a link there leads).
        const QString at = QFileInfo(QFileInfo(found).absolutePath()).canonicalFilePath();
        if (!found.isEmpty() && at == QFileInfo(modAppPath::AppPath).canonicalFilePath()) found.clear();
    }
    if (found.isEmpty()) return;
    // Installed beside this program, the install folder's file is the one beside it.
    if (SameFile(found, entry)) tool.passedOver.clear();
    const platform::FoundProgram program = platform::ProgramToStart(found);
    tool.path = tool.launch.program = found;
    tool.launch.held = program.held;
    if (!program.runs)
        tool.refused =
            program.path.isEmpty() ? QString::fromLocal8Bit(std::strerror(ENOENT)) : program.refused;
}

QString LastLine(const QByteArray& text) {
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
}

// Runs one converter in the chain's work folder and waits for its end. The text of what went wrong, empty
// when it ended well and left `output` behind there, a plain file of the user's own.
QString RunTool(const QString& name, const QStringList& arguments, const OutputFolder& folder,
                const QString& output) {
    Tool tool;
    FindTool(name, tool);
    const QString passedOver = tool.passedOver.isEmpty()
                                   ? QString()
                                   : QStringLiteral("The ") + name + QStringLiteral(" in ") +
                                         modAppPath::AppPath + QStringLiteral(" was passed over: ") +
                                         tool.passedOver + QLatin1Char('.');
    if (tool.path.isEmpty())
        return name + QStringLiteral(" was not found in ") + modAppPath::AppPath + QStringLiteral(", in ") +
               QFileInfo(platform::ProgramBesideUs(name)).absolutePath() +
               QStringLiteral(" or on the PATH.") +
               (passedOver.isEmpty() ? QString() : QLatin1Char(' ') + passedOver);
    const QString ran = name + QStringLiteral(" (") + tool.path + QLatin1Char(')');
    if (!tool.refused.isEmpty())
        return ran + QStringLiteral(" was not started: ") + tool.refused + QLatin1Char('.') +
               (passedOver.isEmpty() ? QString() : QLatin1Char(' ') + passedOver);
    if (!passedOver.isEmpty()) {
        modMessages::HideMessagesWindow();
        dlg::MsgBox(
            passedOver + QStringLiteral("\r\r") + tool.path + QStringLiteral(" is run in its place.     "),
            dlg::vbExclamation, kTitle);
    }

    const QString started = platform::StartedPath(tool.launch);
    QProcess process;
    process.setProgram(started);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder.heldPath(QString()));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QByteArray messages;  // the converter's last words, kept short
    QObject::connect(&process, &QProcess::readyReadStandardError, [&process, &messages] {
        messages += process.readAllStandardError();
        if (messages.size() > kToolMessageLimit) messages = messages.right(kToolMessageLimit);
    });
    {
        const platform::PassHeldProgram pass(tool.launch);
        // program-door: the converter as FindTool held it, by the one rule or the install folder's.
        process.start();
        process.waitForStarted();
    }

    const platform::Stopwatch watch;
    const double limit = platform::ScaledTimeoutMs(kConverterTimeoutMs);
    while (process.state() != QProcess::NotRunning && watch.elapsedMs() < limit)
        platform::PumpEvents(20);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return name + QStringLiteral(" did not finish within ") +
               QString::number(kConverterTimeoutMs / 1000) + QStringLiteral(" seconds and was stopped.");
    }
    messages += process.readAllStandardError();
    if (process.error() == QProcess::FailedToStart)
        return ran + QStringLiteral(" could not be started: ") + process.errorString() + QLatin1Char('.');
    if (process.exitStatus() == QProcess::CrashExit) return ran + QStringLiteral(" stopped abnormally.");
    if (process.exitCode() != 0) {
        QString text = ran + QStringLiteral(" ended with exit status ") + QString::number(process.exitCode());
        QString said = LastLine(messages);
        // Its own name before what it said, or the name it was started by.
        for (const QString& prefix : {name, started})
            if (said.startsWith(prefix + QLatin1Char(':'))) said = said.mid(prefix.size() + 1).trimmed();
        return text + (said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + said);
    }
    const FolderEntry made = folder.entry(output);
    if (made.kind == FolderEntry::Kind::None || (made.ownFile() && made.size <= 0))
        return ran + QStringLiteral(" ended without writing ") + folder.path() + output + QLatin1Char('.');
    return WorkFileRefusal(folder, output);
}

// One converter step in the chain's work folder; a failure gets the step's box with what went
// wrong. Its input must be the user's own work file, and its output's name is made free first
// (unless it rewrites its input), so only this run's output can follow it.
bool Convert(const QString& name, const QStringList& arguments, const QString& input, const QString& output,
             const QString& failure) {
    QString error;
    const OutputFolder& folder = FlashWorkFolder(&error);
    if (folder.isOpen()) error = WorkFileRefusal(folder, input);
    if (error.isEmpty() && output != input) error = WriteWorkFile(folder, output, QByteArray());
    if (error.isEmpty()) error = RunTool(name, arguments, folder, output);
    if (error.isEmpty()) return true;
    FlashError(failure, error);
    return false;
}

}  // namespace

void SendFlashProgram() {
    FlashMode = true;
    PrepareFlashProgram();
    FlashMode = false;
    ReleaseFlashWorkFolder();
}

void PrepareFlashProgram() {
    ChooseProgramFile();
    if (ProgramFile.isEmpty()) return;
    // A file that cannot be read, or holds no program line, is refused before the logger
    // hears anything. What is read here is what is sent (job-based) or copied: the file is
    // not read again after the connection.
    const std::optional<QByteArray> program = ReadProgramFile(kTitle);
    if (!program) return;
    int slot = vms::CurrentVeloMiner;
    modConnect::ConnectToSelectedLogger(slot);
    if (!modConnect::LoggerReached(slot)) return;

    if (!series::IsJobSeries(vms::Model[vms::CurrentVeloMiner])) {
        const QString copyError = CopyToWorkFile(*program);
        if (!copyError.isEmpty()) {
            FlashError(QStringLiteral("There was an error copying the program to the work file.     "),
                       copyError);
            return;
        }
        if (!CleanProgramFile()) return;
        // What the cleaning keeps is what reaches the flash: without a program line the
        // flash would only be erased.
        if (const auto cleaned = ReadWorkFile(FlashWorkFolder(), kTemp, nullptr);
            cleaned && !programload::HoldsProgramLine(*cleaned)) {
            RefuseProgramWithoutLines(ProgramFileTitle, kTitle,
                                      QStringLiteral("for flash, comments, lower-case text and RESET lines "
                                                     "are left out"));
            return;
        }
        if (!CheckFlashProgramSize()) return;
        if (!RunImageBuild() || !RunObjcopy() || !RunSrecAlign()) return;
    }
    SendProgramToFlash(*program);
}

bool CleanProgramFile() {
    FlashCharCount = 0;
    qint64 count = 0;  // a file of any size is counted in full
    QString error;
    const OutputFolder& folder = FlashWorkFolder(&error);
    if (folder.isOpen()) error = CleanWorkFile(folder, count);
    if (!error.isEmpty()) {
        FlashError(Say(QStringLiteral("There was an error cleaning the file.     "),
                       modLanguage::GetLangText(642) + kGap),
                   error);
        return false;
    }
    // Only the size check reads it, against 4090: a larger count is held at the int's top.
    FlashCharCount = static_cast<int>(std::min<qint64>(count, std::numeric_limits<int>::max()));
    ProgramFile = kTemp;
    return true;
}

bool CheckFlashProgramSize() {
    if (FlashCharCount <= kFlashLimit) return true;
    const QString text = Say(
        QStringLiteral("Series 3 veloMiners can only have a program in flash that is less then 4090 bytes "
                       "in size.     \rThe size of ") +
            ProgramFileTitle + QStringLiteral(" is larger than 4090 characters.     "),
        modLanguage::GetLangText(643) + kGap + QStringLiteral("\rThe size of ") + ProgramFileTitle +
            QLatin1Char(' ') + modLanguage::GetLangText(644) + kGap);
    FlashError(text);
    modMessages::ShowStatus(Say(QStringLiteral("Program not Sent"), modLanguage::GetLangText(351)));
    modReply::Delay(1000);
    return false;
}

bool RunImageBuild() {
    return Convert(QStringLiteral("imgbuild"), {kTemp, kImage}, kTemp, kImage,
                   Say(QStringLiteral("There was an error converting the file to a binary image.     "),
                       modLanguage::GetLangText(645) + kGap));
}

bool RunObjcopy() {
    return Convert(
        QStringLiteral("objcopy"),
        {QStringLiteral("--change-addresses=0x60000"), QStringLiteral("-I"), QStringLiteral("binary"),
         QStringLiteral("-O"), QStringLiteral("srec"), kImage, kSRecords},
        kImage, kSRecords,
        Say(QStringLiteral("There was an error converting the binary image file to an S Record file.     "),
            modLanguage::GetLangText(646) + kGap));
}

bool RunSrecAlign() {
    return Convert(
        QStringLiteral("srecalign"), {kSRecords}, kSRecords, kSRecords,
        Say(QStringLiteral("There was an error converting the S Record file into fixed format.     "),
            modLanguage::GetLangText(647) + kGap));
}

}  // namespace modLoad
