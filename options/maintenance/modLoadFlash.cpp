// The flash memory of a logger: erasing its program area, and sending a program to it.
//
// Older series: the logger's bootstrap loader erases the program area and takes the
// S-records made from the program ("temp.sre"); a reset then starts the new program.
// Job-based series: the job file is sent as it is, and the logger is told to run the job
// from flash after its next reset.
#include <QBuffer>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "library/Series.h"
#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/modConnect.h"
#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadFlashParts.h"
#include "options/maintenance/modLoadProgramParts.h"
#include "options/maintenance/modLoadText.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

namespace modLoad {

namespace {

using namespace text;

namespace dlg = platform::Dialogs;
namespace msg = modMessages;
namespace vms = modVeloMinerSettings;

const QString kTitle = QStringLiteral(" KoHaul");
const QString kVeloMinerTitle = QStringLiteral(" veloMiner KoHaul");
const QString kCrCr = QStringLiteral("\r\r");
// The older series' S-record file and the work files of the flash preparation, in the
// chain's work folder (modLoadFlashParts.h).
const QString kSRecordFile = QStringLiteral("temp.sre");
const QStringList kWorkFiles = {QStringLiteral("temp"), QStringLiteral("temp.bin"), kSRecordFile};

void Box(const QString& text, int icon, const QString& title) {
    msg::HideMessagesWindow();
    dlg::MsgBox(text, icon, title);
}

// Yes without asking when the load questions are off.
bool Confirmed(const QString& question, const QString& title) {
    if (!modOptions::ShowLoadMessages) return true;
    msg::HideMessagesWindow();
    return dlg::MsgBox(question, dlg::vbYesNo | dlg::vbExclamation, title) == dlg::vbYes;
}

// Sends the command on an empty reply buffer, so that only what the logger answers to it
// can pass the wait (DefaultReplyTimeout). True when it passed.
bool Ask(const QString& command, const QString& startMarker, int startCount, const QString& endMarker,
         int endCount) {
    frmTaskbar::instance().txtCharacterWindow.clear();
    modReply::SendTest(command, startMarker, startCount, endMarker, endCount, 0);
    return modReply::LastResult == links::Result::Pass;
}

// The job-based series confirms a setting with a line that starts with its word; the echo
// of the command names the word too, so the answer is judged on its own line, never on
// the echo. True when it was confirmed (then LastReply).
bool Confirms(const QString& command, const QString& word) {
    const std::optional<QString> answer = modReply::AskAnswerLine(command);
    const bool confirmed = answer && answer->trimmed().startsWith(word);
    modReply::LastResult = confirmed ? links::Result::Pass : links::Result::Fail;
    modReply::LastReply = confirmed ? *answer : QString();
    return confirmed;
}

// ---- The older series' flash commands ----

bool EnterBootstrap() {
    return Ask(QChar(26) + QStringLiteral("BOOTSTRAP"), QStringLiteral("Bootstrap mode"), 1,
               QStringLiteral("\r"), 2);
}

bool EraseFlash() {
    return Ask(QStringLiteral("EF 60000,1"), QStringLiteral("Erasing FLASH memory"), 1,
               QStringLiteral("Erase successful\r"), 1);
}

bool ResetLogger() {
    return Ask(QStringLiteral("J"), QStringLiteral("Velominer"), 1, QStringLiteral("Done.\r"), 1);
}

// A step failed: the logger is reset without a wait before the box.
void SendResetAndPause() {
    modCommand::SendCommand(QStringLiteral("J"));
    modReply::Delay(1000);
}

// The lines of a file read whole, one at a time, as every program is read
// (programload::ProgramLines): without their line ends (CR LF, LF or a lone CR), one
// character per byte, so that every line reaches the logger as the file holds it.
class LineReader {
public:
    // The lines of a file read whole already.
    explicit LineReader(const QByteArray& bytes) : device_(std::make_unique<QBuffer>()), lines_(*device_) {
        static_cast<QBuffer&>(*device_).setData(bytes);
        open_ = device_->open(QIODevice::ReadOnly);
    }
    // False at the end of the file, and when it cannot be read further (failed() says so).
    bool next(QString& line) { return open_ && lines_.next(line); }
    bool failed() const { return !open_ || lines_.failed(); }

private:
    std::unique_ptr<QIODevice> device_;
    programload::ProgramLines lines_;
    bool open_ = false;
};

// The sum of the lengths of the file's lines, line ends not counted; -1 when it cannot be
// read. The progress bar's maximum, so a count past its range is held at the top.
int CharacterCount(LineReader&& reader) {
    qint64 count = 0;
    QString line;
    while (reader.next(line))
        count += line.size();
    if (reader.failed()) return -1;
    return static_cast<int>(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

// Sends every line of the open file, each as one command line, the bar moving by its length.
// The events run between lines, so the bar is drawn and the link keeps sending. False when
// the file could not be read to its end, the link went down or the program is ending.
bool SendLines(LineReader& reader, const std::function<void(const QString&)>& onLine = {}) {
    QString line;
    while (reader.next(line)) {
        if (onLine) onLine(line);
        modCommand::SendCommand(line);
        msg::StepProgress(static_cast<int>(line.size()));
        platform::PumpEvents(0);
        if (modCommand::ConnectionType == links::Connection::None || modPanelState::AbortRequested)
            return false;
    }
    if (reader.failed()) return false;
    // The logger's answers to what follows come only once the lines have reached it; a link
    // that went down meanwhile has nothing left to send, and did not take the file.
    return modReply::WaitUntilSent().isEmpty() && modCommand::ConnectionType != links::Connection::None;
}

// The whole number the stored firmware version begins with; -1 when it begins with no digit.
int FirmwareMajor(const QString& version) {
    qsizetype digits = 0;
    while (digits < version.size() && version.at(digits) >= QLatin1Char('0') &&
           version.at(digits) <= QLatin1Char('9') && digits < 9)
        ++digits;
    return digits == 0 ? -1 : version.left(digits).toInt();
}

// The job name of a job file's line: the text between its first two double quotes, when the
// line holds BEGIN directly followed by a double quote; nullopt for any other line.
std::optional<QString> JobNameOf(const QString& line) {
    if (!line.contains(QLatin1String("BEGIN\""))) return std::nullopt;
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    const qsizetype close = line.indexOf(QLatin1Char('"'), open + 1);
    return close < 0 ? line.mid(open + 1) : line.mid(open + 1, close - open - 1);
}

// ---- Boxes of the flash download ----

// `detail`, when given, says what went wrong in the box's second paragraph.
void DownloadErrorBox(const QString& detail = QString()) {
    Box(Say(QStringLiteral("There was an error sending the file to the veloMiner.     ") + kCrCr,
            Lang(662) + QStringLiteral(".     ") + kCrCr) +
            detail,
        dlg::vbCritical, kVeloMinerTitle);
}

// A failure once the logger has been told something: reset, then the error box, which says
// when the link to the logger went down.
void DownloadFailed() {
    SendResetAndPause();
    const bool linkLost = modCommand::ConnectionType == links::Connection::None;
    DownloadErrorBox(linkLost ? QStringLiteral("The link to the ") + Label() + QStringLiteral(" was lost.")
                              : QString());
}

// The question before a download: the warning, the chosen file, what Yes does.
struct DownloadQuestion {
    QString warning;  // follows the label
    QString yes;
    int firstEntry;    // the language entries of its four pieces, from this one on
    int refusedEntry;  // the status when the user says No
};

// The download may go on; a refusal is said on the status line for a second, the messages
// window shown (older series) or hidden.
bool DownloadConfirmed(const DownloadQuestion& q, bool showOnRefusal) {
    const int e = q.firstEntry;
    const QString text =
        Say(QStringLiteral("WARNING : You are about to send a new program to Flash RAM in the ") + Label() +
                q.warning + kCrCr + QStringLiteral("You have selected the following file : "),
            Lang(e) + QLatin1Char(' ') + Label() + QStringLiteral(". ") + Lang(e + 1) + QLatin1Char('.') +
                kCrCr + Lang(e + 2) + QStringLiteral(" : ")) +
        kCrCr + ProgramFileTitle + kCrCr + Say(q.yes, Lang(e + 3) + QLatin1Char('.'));
    if (Confirmed(text, kTitle)) return true;
    if (showOnRefusal)
        msg::ShowMessagesWindow();
    else
        msg::HideMessagesWindow();
    Status(QStringLiteral("Program not Sent to Flash"), q.refusedEntry);
    modReply::Delay(1000);
    return false;
}

// ---- Erase ----

// nullopt when the user kept the flash; else whether the logger confirmed the erase.
std::optional<bool> ClearJobFlash() {
    const QString question = Say(
        QStringLiteral("You are about to erase the program area of Flash in the ") + Label() +
            QStringLiteral(". This will permanently delete any veloMiner programs stored in Flash. Programs "
                           "stored on the internal B: drive and those stored o memory cards will not be "
                           "affected. ") +
            kCrCr + QStringLiteral("Click Yes to erase the Flash in the veloMiner, or click No to exit."),
        Lang(637) + QLatin1Char(' ') + Label() + QStringLiteral(". ") + Lang(638) + QStringLiteral(". ") +
            kCrCr + Lang(639) + QLatin1Char('.'));
    if (!Confirmed(question, kTitle)) return std::nullopt;
    msg::ShowMessagesWindow();
    msg::ResetProgress(10);
    Status(QStringLiteral("Erasing Flash ..."), 350, QStringLiteral(" ..."));
    msg::AnimateProgress();
    // The box tells of the flash: the erase setting decides it.
    Confirms(QStringLiteral("DELONRESET"), QStringLiteral("DELONRESET"));
    return Confirms(QStringLiteral("DELFLASHONRESET"), QStringLiteral("DELFLASHONRESET"));
}

// nullopt when the user kept the flash; else whether every step passed.
std::optional<bool> ClearOlderFlash() {
    const QString question = Say(
        QStringLiteral("WARNING : You are about to clear the Flash in the ") + Label() +
            QStringLiteral(". This action requires that the veloMiner be reset, which will also delete all "
                           "programs currently running in the veloMiner and will permanently erase any Data "
                           "stored in internal memory. Programs and Data stored on memory cards will not be "
                           "affected.") +
            kCrCr +
            QStringLiteral(
                "Click Yes to delete all programs and Data stored in internal memory, and to erase "
                "the Flash in the veloMiner, or click No to exit."),
        Lang(634) + QLatin1Char(' ') + Label() + QLatin1Char('.') + Lang(635) + QStringLiteral(". ") + kCrCr +
            Lang(636) + QLatin1Char('.'));
    if (!Confirmed(question, kVeloMinerTitle)) {
        msg::ShowMessagesWindow();
        Status(QStringLiteral("Flash Program not Cleared"), 663);
        modReply::Delay(1000);
        return std::nullopt;
    }
    msg::ShowMessagesWindow();
    modReply::DefaultReplyTimeout = 4000;
    msg::ResetProgress(11);
    Status(QStringLiteral("Erasing veloMiner Flash RAM ..."), 346, QStringLiteral(" ..."));
    modCommand::SendCommand(QStringLiteral("H"));
    modReply::Delay(3000);
    msg::StepProgress(2);
    if (!EnterBootstrap()) return false;
    modReply::Delay(500);
    msg::StepProgress(2);
    if (!EraseFlash()) return false;
    Status(QStringLiteral("veloMiner Flash RAM Erased"), 347);
    modReply::Delay(500);
    msg::StepProgress(2);
    Status(QStringLiteral("Resetting veloMiner ..."), 348, QStringLiteral(" ..."));
    modReply::Delay(500);
    msg::StepProgress(2);
    if (!ResetLogger()) return false;
    Status(QStringLiteral("veloMiner Reset"), 349);
    msg::StepProgress(2);
    modReply::Delay(500);
    msg::FillProgress();
    modReply::Delay(500);
    modReply::DefaultReplyTimeout = 2000;
    return true;
}

// ---- Download ----

void SendOlderProgramToFlash() {
    const DownloadQuestion question{
        QStringLiteral(
            ". This action requires that the veloMiner be reset, which will also delete all programs "
            "currently running in the veloMiner and will permanently erase any Data stored in internal "
            "memory. Programs and Data stored on memory cards will not be affected. The new program "
            "will automatically start running once the veloMiner has been reset."),
        QStringLiteral("Click Yes to delete all programs and Data stored in internal memory, and to send the "
                       "program to Flash RAM in the veloMiner, or click No to exit."),
        648, 352};
    if (!DownloadConfirmed(question, true)) return;
    msg::ShowMessagesWindow();
    // The S-records are read before the logger hears anything, from the chain's work folder,
    // and only from the user's own work file: a file that cannot be read never leaves the
    // logger with an erased flash.
    QString error;
    const platform::OutputFolder& folder = FlashWorkFolder(&error);
    const auto records = folder.isOpen() ? ReadWorkFile(folder, kSRecordFile, &error) : std::nullopt;
    if (!records) {
        DownloadErrorBox(error);
        return;
    }
    LineReader reader(*records);
    msg::ResetProgress(CharacterCount(LineReader(*records)));

    // A bootstrap or erase that fails stops the download: nothing is sent to a logger whose
    // flash was not erased.
    if (!EnterBootstrap()) {
        DownloadFailed();
        return;
    }
    Status(QStringLiteral("Erasing veloMiner Flash RAM ..."), 353, QStringLiteral(" ..."));
    modReply::Delay(500);
    if (!EraseFlash()) {
        DownloadFailed();
        return;
    }
    Status(QStringLiteral("veloMiner Flash RAM Erased"), 354);
    modReply::Delay(500);
    Status(QStringLiteral("Sending file to the ") + Label(), 355, QLatin1Char(' ') + Label());
    modReply::Delay(500);
    if (!SendLines(reader)) {
        DownloadFailed();
        return;
    }
    msg::FillProgress();
    Status(QStringLiteral("File sent to the ") + Label(), 356, QLatin1Char(' ') + Label());
    modReply::Delay(500);
    Status(QStringLiteral("Resetting veloMiner ..."), 357, QStringLiteral(" ..."));
    modReply::Delay(500);

    modReply::DefaultReplyTimeout = 5000;
    if (ResetLogger()) {
        Status(QStringLiteral("veloMiner Reset"), 358);
        modReply::Delay(500);
        Status(QStringLiteral("Program Sent"), 359);
        Box(Say(QStringLiteral("Program successfully sent to Flash in the ") + Label() +
                    QStringLiteral(" and started running.     "),
                Lang(652) + QLatin1Char(' ') + Label() + QLatin1Char(' ') + Lang(653) +
                    QStringLiteral(".     ")),
            dlg::vbInformation, kTitle);
    } else if (modCommand::ConnectionType == links::Connection::None) {
        // The link went down before the reset: whether the logger took the whole file is not
        // known, so the work files stay for another try.
        DownloadFailed();
        return;
    } else {
        Box(QStringLiteral("The program was sent to Flash in the ") + Label() +
                QStringLiteral(", but the veloMiner did not confirm its reset.     "),
            dlg::vbCritical, kTitle);
    }
    RemoveWorkFiles(kWorkFiles);
    modReply::Delay(500);
}

void SendJobProgramToFlash(const QByteArray& program) {
    // The version decides whether the flash must be asked for; without one nothing is sent.
    const int major = FirmwareMajor(vms::FirmwareVersion[vms::CurrentVeloMiner]);
    if (major < 0) {
        Status(QStringLiteral("Program not Sent to Flash"), 360);
        DownloadErrorBox(
            QStringLiteral("The stored firmware version \"") + vms::FirmwareVersion[vms::CurrentVeloMiner] +
            QStringLiteral("\" does not begin with a number, so whether the flash must be asked for "
                           "is not known: nothing was sent."));
        return;
    }
    const DownloadQuestion question{
        QStringLiteral(". This action will delete any programs currently stored in Flash."),
        QStringLiteral(
            "Click Yes to send the program to the veloMiner and delete all programs stored in Flash, "
            "or click No to exit."),
        654, 360};
    if (!DownloadConfirmed(question, false)) return;
    msg::ShowMessagesWindow();
    LineReader reader(program);
    msg::ResetProgress(CharacterCount(LineReader(program)));
    Status(QStringLiteral("Sending file to the ") + Label(), 361, QLatin1Char(' ') + Label());
    modReply::Delay(500);

    // The whole file goes, empty lines included; the first BEGIN line names the job.
    std::optional<QString> job;
    const bool sent = SendLines(reader, [&job](const QString& line) {
        if (!job) job = JobNameOf(line);
    });
    msg::FillProgress();
    if (!sent) {
        DownloadFailed();
        return;
    }
    modCommand::SendCommand(QStringLiteral("H"));
    modReply::Delay(1000);

    // Success only when the logger took every setting it was sent.
    bool confirmed = Confirms(QStringLiteral("RUNJOBONRESET\"") + job.value_or(QString()) + QLatin1Char('"'),
                              QStringLiteral("RUNJOBONRESET"));
    if (major <= 4)
        confirmed = Confirms(QStringLiteral("FLASHONRESET"), QStringLiteral("FLASHONRESET")) && confirmed;
    if (confirmed) {
        Status(QStringLiteral("File sent to to the ") + Label(), 362, QLatin1Char(' ') + Label());
        modReply::Delay(500);
        Status(QStringLiteral("Program Sent"), 363);
        Box(QStringLiteral("Program successfully sent to Flash in the ") + Label() + QStringLiteral(".     "),
            dlg::vbInformation, kTitle);
    } else {
        DownloadErrorBox();
    }

    msg::HideMessagesWindow();
    const QString resetQuestion =
        Say(QStringLiteral("Do you want to reset the veloMiner and start running the new program now ?     "),
            Lang(660) + QStringLiteral(" ?     "));
    if (dlg::MsgBox(resetQuestion, dlg::vbYesNo | dlg::vbQuestion, kTitle) == dlg::vbYes) {
        Status(QStringLiteral("Resetting veloMiner ..."), 364, QStringLiteral(" ..."));
        modReply::Delay(500);
        modReply::DefaultReplyTimeout = 10000;
        modCommand::SendCommand(QStringLiteral("SINGLEPUSH"));
        // Said reset only once the command has left: the link closes after this, and a line
        // that holds it (its flow control, a far end that reads nothing) would drop it.
        if (const QString held = modReply::WaitUntilSent(); !held.isEmpty()) {
            Box(modConnect::NotSentText(QStringLiteral("The reset command SINGLEPUSH was not sent"), held),
                dlg::vbCritical, kVeloMinerTitle);
            return;
        }
        Status(QStringLiteral("veloMiner Reset"), 365);
        modReply::Delay(500);
        // After a send that failed the reset starts no new program: the last word says so,
        // never what reads as success.
        if (confirmed)
            Box(Say(QStringLiteral("veloMiner reset and Flash program started.     "),
                    Lang(661) + QStringLiteral(".     ")),
                dlg::vbInformation, kVeloMinerTitle);
        else
            Box(QStringLiteral(
                    "veloMiner reset, but the new program was not loaded: it was not sent to Flash "
                    "in the ") +
                    Label() + QStringLiteral(".     "),
                dlg::vbExclamation, kVeloMinerTitle);
    }
    modReply::Delay(500);
}

}  // namespace

void ClearFlash() {
    const std::optional<bool> erased =
        series::IsJobSeries(vms::Model[vms::CurrentVeloMiner]) ? ClearJobFlash() : ClearOlderFlash();
    if (!erased) return;
    if (*erased) {
        Box(Say(QStringLiteral("Flash successfully erased in the ") + Label() + QStringLiteral(".     "),
                Lang(640) + QLatin1Char(' ') + Label() + QStringLiteral(".     ")),
            dlg::vbInformation, kTitle);
    } else {
        SendResetAndPause();
        Box(Say(QStringLiteral("There was an error erasing the Flash in the ") + Label() +
                    QStringLiteral(".     ") + kCrCr,
                Lang(641) + QLatin1Char(' ') + Label() + QStringLiteral(".     ") + kCrCr),
            dlg::vbCritical, kTitle);
    }
    msg::HideMessagesWindow();
}

void SendProgramToFlash(const QByteArray& program) {
    if (series::IsJobSeries(vms::Model[vms::CurrentVeloMiner]))
        SendJobProgramToFlash(program);
    else
        SendOlderProgramToFlash();
}

}  // namespace modLoad
