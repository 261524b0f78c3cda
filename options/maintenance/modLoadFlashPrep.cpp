// The flash button's preparation: the program is chosen and the logger connected; for an
// older-series logger the program is copied into the work file "temp", cleaned, checked
// against the flash size and converted (imgbuild, objcopy, srecalign) into "temp.sre",
// which the flash download sends. A job-based logger takes the chosen file unchanged.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <limits>

#include "library/Series.h"
#include "library/modAppPath.h"
#include "library/modLanguage.h"
#include "library/modMessages.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/modConnect.h"
#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadProgramParts.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ProgramLauncher.h"
#include "platform/TextFile.h"

namespace modLoad {
namespace {

namespace vms = modVeloMinerSettings;
namespace dlg = platform::Dialogs;
using modLanguage::Say;

constexpr int kFlashLimit = 4090;
const QString kTitle = QStringLiteral(" KoHaul");
const QString kGap = QStringLiteral(".     ");
constexpr qsizetype kToolMessageLimit = 2000;

// A critical flash box over a hidden messages window; detail, when given, says what went wrong.
void FlashError(const QString& text, const QString& detail = QString()) {
    modMessages::HideMessagesWindow();
    QString message = text;
    if (!detail.isEmpty()) message += QLatin1String("\r\r") + detail;
    dlg::MsgBox(message, dlg::vbCritical, kTitle);
}

QString WorkFile(const QString& name) {
    return modAppPath::AppPath + name;
}

// The work files of the preparation and the download, oldest step first.
const QStringList& WorkFileNames() {
    static const QStringList names = {QStringLiteral("temp"), QStringLiteral("cleantemp"),
                                      QStringLiteral("temp.bin"), QStringLiteral("temp.sre")};
    return names;
}

bool SameFile(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// Deletes the work files left by an earlier run, except `keep`, so that no old image can
// be sent in place of this program. The error text, empty when all went.
QString DeleteWorkFiles(const QString& keep) {
    for (const QString& name : WorkFileNames()) {
        QFile file(WorkFile(name));
        if (!file.exists() || SameFile(file.fileName(), keep)) continue;
        if (!file.remove())
            return QStringLiteral("The old work file ") + file.fileName() +
                   QStringLiteral(" could not be deleted: ") + file.errorString() + QLatin1Char('.');
    }
    return {};
}

// The chosen program into "temp"; the error text, empty when it worked.
QString CopyToWorkFile() {
    const QString chosen = ProgramFile;
    const QString temp = WorkFile(QStringLiteral("temp"));
    QString error = DeleteWorkFiles(chosen);
    if (!error.isEmpty()) return error;
    if (!SameFile(chosen, temp)) {
        QFile source(chosen);
        if (!source.copy(temp))
            return QStringLiteral("The program ") + chosen + QStringLiteral(" could not be copied to ") +
                   temp + QStringLiteral(": ") + source.errorString() + QLatin1Char('.');
    }
    // The chosen file itself may have been one of the other work files.
    return DeleteWorkFiles(temp);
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

// Cleans "temp" into "cleantemp"; the error text, empty when it worked.
QString CleanInto(QFile& in, QFile& out, qint64& count) {
    if (!in.open(QIODevice::ReadOnly))
        return in.fileName() + QStringLiteral(" could not be read: ") + in.errorString() + QLatin1Char('.');
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return out.fileName() + QStringLiteral(" could not be written: ") + out.errorString() +
               QLatin1Char('.');
    // A line ends at CR LF, LF or a lone CR, as every program is read.
    programload::ProgramLines lines(in);
    QString text;
    while (lines.next(text)) {
        const QByteArray line = text.toLatin1();
        if (DroppedLine(line)) continue;
        const QByteArray kept = KeptText(line);
        // Characters dropped from inside a word must not leave a RESET for the logger to run.
        if (kept.isEmpty() || DroppedLine(kept)) continue;
        count += kept.size();
        if (out.write(TrimBlanks(kept) + "\r\n") < 0) break;
    }
    if (lines.failed() || in.error() != QFileDevice::NoError)
        return in.fileName() + QStringLiteral(" could not be read: ") + in.errorString() + QLatin1Char('.');
    if (!out.flush() || out.error() != QFileDevice::NoError)
        return out.fileName() + QStringLiteral(" could not be written: ") + out.errorString() +
               QLatin1Char('.');
    return {};
}

// ---- Converters ----

// The converter's executable: in the install folder, else beside this program, else on
// the PATH; empty when none is found.
QString FindTool(const QString& name) {
    for (const QString& candidate : {WorkFile(name), platform::ProgramBesideUs(name)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

QString LastLine(const QByteArray& text) {
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
}

// Runs one converter in AppPath and waits for its end. The text of what went wrong, empty
// when it ended well and left `output` behind.
QString RunTool(const QString& name, const QStringList& arguments, const QString& output) {
    const QString program = FindTool(name);
    if (program.isEmpty())
        return name + QStringLiteral(" was not found in ") + modAppPath::AppPath + QStringLiteral(", in ") +
               QFileInfo(platform::ProgramBesideUs(name)).absolutePath() + QStringLiteral(" or on the PATH.");

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(modAppPath::AppPath);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QByteArray messages;  // the converter's last words, kept short
    QObject::connect(&process, &QProcess::readyReadStandardError, [&process, &messages] {
        messages += process.readAllStandardError();
        if (messages.size() > kToolMessageLimit) messages = messages.right(kToolMessageLimit);
    });
    process.start();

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
        return name + QStringLiteral(" (") + program + QStringLiteral(") could not be started: ") +
               process.errorString() + QLatin1Char('.');
    if (process.exitStatus() == QProcess::CrashExit) return name + QStringLiteral(" stopped abnormally.");
    if (process.exitCode() != 0) {
        QString text =
            name + QStringLiteral(" ended with exit status ") + QString::number(process.exitCode());
        QString said = LastLine(messages);
        if (said.startsWith(name + QLatin1Char(':'))) said = said.mid(name.size() + 1).trimmed();
        return text + (said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + said);
    }
    if (QFileInfo(WorkFile(output)).size() <= 0)
        return name + QStringLiteral(" ended without writing ") + WorkFile(output) + QLatin1Char('.');
    return {};
}

// One converter step; a failure gets the step's box with what went wrong. The outputs of
// an earlier run were deleted before the chain started, so only this run's can follow it.
bool Convert(const QString& name, const QStringList& arguments, const QString& output,
             const QString& failure) {
    const QString error = RunTool(name, arguments, output);
    if (error.isEmpty()) return true;
    FlashError(failure, error);
    return false;
}

}  // namespace

void SendFlashProgram() {
    FlashMode = true;
    PrepareFlashProgram();
    FlashMode = false;
}

void PrepareFlashProgram() {
    ChooseProgramFile();
    if (ProgramFile.isEmpty()) return;
    // A program without a program line is refused before the logger hears anything; a file
    // that cannot be read is told by the step that reads it.
    if (const auto program = platform::ReadWholeFile(ProgramFile);
        program && !programload::HoldsProgramLine(*program)) {
        RefuseProgramWithoutLines(ProgramFile, kTitle);
        return;
    }
    int slot = vms::CurrentVeloMiner;
    modConnect::ConnectToSelectedLogger(slot);
    if (!modConnect::LoggerReached(slot)) return;

    if (!series::IsJobSeries(vms::Model[vms::CurrentVeloMiner])) {
        const QString copyError = CopyToWorkFile();
        if (!copyError.isEmpty()) {
            FlashError(QStringLiteral("There was an error copying the program to the work file.     "),
                       copyError);
            return;
        }
        if (!CleanProgramFile()) return;
        // What the cleaning keeps is what reaches the flash: without a program line the
        // flash would only be erased.
        if (const auto cleaned = platform::ReadWholeFile(WorkFile(QStringLiteral("temp")));
            cleaned && !programload::HoldsProgramLine(*cleaned)) {
            RefuseProgramWithoutLines(ProgramFileTitle, kTitle,
                                      QStringLiteral("for flash, comments, lower-case text and RESET lines "
                                                     "are left out"));
            return;
        }
        if (!CheckFlashProgramSize()) return;
        if (!RunImageBuild() || !RunObjcopy() || !RunSrecAlign()) return;
    }
    SendProgramToFlash();
}

bool CleanProgramFile() {
    FlashCharCount = 0;
    QFile in(WorkFile(QStringLiteral("temp")));
    QFile out(WorkFile(QStringLiteral("cleantemp")));
    qint64 count = 0;  // a file of any size is counted in full
    QString error = CleanInto(in, out, count);
    in.close();
    out.close();
    if (error.isEmpty() && !in.remove())
        error =
            in.fileName() + QStringLiteral(" could not be replaced: ") + in.errorString() + QLatin1Char('.');
    if (error.isEmpty() && !out.rename(in.fileName()))
        error =
            in.fileName() + QStringLiteral(" could not be replaced: ") + out.errorString() + QLatin1Char('.');
    if (!error.isEmpty()) {
        out.remove();
        FlashError(Say(QStringLiteral("There was an error cleaning the file.     "),
                       modLanguage::GetLangText(642) + kGap),
                   error);
        return false;
    }
    // Only the size check reads it, against 4090: a larger count is held at the int's top.
    FlashCharCount = static_cast<int>(std::min<qint64>(count, std::numeric_limits<int>::max()));
    ProgramFile = QStringLiteral("temp");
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
    return Convert(QStringLiteral("imgbuild"), {ProgramFile, ProgramFile + QStringLiteral(".bin")},
                   ProgramFile + QStringLiteral(".bin"),
                   Say(QStringLiteral("There was an error converting the file to a binary image.     "),
                       modLanguage::GetLangText(645) + kGap));
}

bool RunObjcopy() {
    return Convert(
        QStringLiteral("objcopy"),
        {QStringLiteral("--change-addresses=0x60000"), QStringLiteral("-I"), QStringLiteral("binary"),
         QStringLiteral("-O"), QStringLiteral("srec"), ProgramFile + QStringLiteral(".bin"),
         ProgramFile + QStringLiteral(".sre")},
        ProgramFile + QStringLiteral(".sre"),
        Say(QStringLiteral("There was an error converting the binary image file to an S Record file.     "),
            modLanguage::GetLangText(646) + kGap));
}

bool RunSrecAlign() {
    return Convert(
        QStringLiteral("srecalign"), {ProgramFile + QStringLiteral(".sre")},
        ProgramFile + QStringLiteral(".sre"),
        Say(QStringLiteral("There was an error converting the S Record file into fixed format.     "),
            modLanguage::GetLangText(647) + kGap));
}

}  // namespace modLoad
