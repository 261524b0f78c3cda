// Programs to a logger's memory and to its memory card, with the two short dialogues that
// come before them: the memory-card search and the stored-data check.
#include <QBuffer>
#include <QDir>
#include <climits>
#include <optional>

#include "library/frmTaskbar.h"
#include "library/modAppPath.h"
#include "library/modCommand.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/maintenance/modConnect.h"
#include "options/maintenance/modLoad.h"
#include "options/maintenance/modLoadProgramParts.h"
#include "options/maintenance/modLoadText.h"
#include "options/panel/frmMessages.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/PathWalk.h"
#include "platform/TextFile.h"

namespace modLoad {

namespace {

using namespace text;

namespace dlg = platform::Dialogs;
namespace vms = modVeloMinerSettings;

// Caption of every message box raised here except the file-error box in ReadProgramFile, whose
// error line is shown without it.
const QString kTitle = QStringLiteral(" veloMiner KoHaul");
const QString kCr = QStringLiteral("\r");
// Five blanks, appended to the end of most dialogue texts in this file.
const QString kGap = QStringLiteral("     ");

// Unlike Confirmed, this hides the messages window and leaves it hidden, and it is shown whatever
// ShowLoadMessages says.
void Box(const QString& text, int flags) {
    modMessages::HideMessagesWindow();
    dlg::MsgBox(text, flags, kTitle);
}

// A confirmation: Yes goes on. Without load messages it is taken as Yes unseen.
bool Confirmed(const QString& text) {
    if (!modOptions::ShowLoadMessages) return true;
    modMessages::HideMessagesWindow();
    const int answer = dlg::MsgBox(text, dlg::vbYesNo | dlg::vbInformation, kTitle);
    // The button number is kept in LastReply so that code reading modReply::LastReply later sees
    // this answer too.
    modReply::LastReply = QString::number(answer);
    modMessages::ShowMessagesWindow();
    return answer == dlg::vbYes;
}

// The taskbar's character window is where the logger's received characters gather; each read in
// this file goes through DrainReplyBuffer, which also empties it.
auto& ReplyBuffer() {
    return frmTaskbar::instance().txtCharacterWindow;
}

// Takes everything received so far out of the reply buffer.
QString DrainReplyBuffer() {
    auto& buffer = ReplyBuffer();
    const QString text = buffer.Text();
    buffer.clear();
    return text;
}

// The first line of the logger's own answer to `command` (its echo passed over), read
// from an emptied reply buffer within the default reply time-out; nullopt when none came.
std::optional<QString> AnswerTo(const QString& command) {
    // Emptied first so that leftovers from earlier commands are not taken as the answer.
    DrainReplyBuffer();
    modCommand::SendCommand(command);
    // ReplyLines keeps a line's start across drains, so a line cut between two reads is only
    // returned once its CR has come.
    programload::ReplyLines lines;
    const platform::Stopwatch watch;
    const double limit = platform::ScaledTimeoutMs(modReply::DefaultReplyTimeout);
    for (;;) {
        for (const QString& line : lines.take(DrainReplyBuffer())) {
            // Only the first line that is neither blank nor the echo is returned; any later lines
            // drained with it are dropped.
            if (line.isEmpty() || line == command) continue;
            return line;
        }
        // The limit is checked only after a drain gave no answer, and events are pumped for 10 ms
        // between polls so that the buffer can fill.
        if (watch.elapsedMs() >= limit) return std::nullopt;
        platform::PumpEvents(10);
    }
}

// True when the current logger's model name contains "VX4". SendingConfirmed then asks the
// job-series question instead of the memory or card question.
bool JobSeries() {
    return vms::Model[vms::CurrentVeloMiner].contains(QStringLiteral("VX4"));
}

// Both an English text and one built from language entries 593 to 598 are handed to Say.
QString JobSeriesQuestion() {
    return Say(
        QStringLiteral("Caution : You are about to send a new program to the ") + Label() +
            QStringLiteral(".\r\rYou have selected the following file : \r\r") + ProgramFile +
            QStringLiteral("\r\rClick Yes to send the program to the veloMiner, or click No to exit.") + kGap,
        Lang(593) + QLatin1Char(' ') + Label() + QStringLiteral(". ") + Lang(594) +
            QStringLiteral(" BEGIN\"Jobname\" ") + Lang(595) + QStringLiteral(" END ") + Lang(596) +
            QStringLiteral(".\r\r") + Lang(597) + QStringLiteral(" : \r\r") + ProgramFile +
            QStringLiteral("\r\r") + Lang(598) + QStringLiteral(".") + kGap);
}

QString MemoryQuestion() {
    // The card note depends on CardPresent, so a card search must come first; SendProgramFile runs
    // one in memory mode before asking.
    const bool card = CardPresent[vms::CurrentVeloMiner];
    const QString note =
        !card ? QString()
              : Say(QStringLiteral("The memory card plugged into it is left as it is"), Lang(583)) +
                    QLatin1Char('.');
    return Say(
        QStringLiteral("Caution : You are about to send a new program to the ") + Label() +
            QStringLiteral(". This action will permanently delete any existing programs in the "
                           "velominer's internal memory and will replace them with the one you have "
                           "selected. ") +
            note + QStringLiteral("\r\rYou have selected the following file : \r\r") + ProgramFile +
            QStringLiteral("\r\rClick Yes to send the program to the veloMiner, or click No to exit.") + kGap,
        Lang(585) + QLatin1Char(' ') + Label() + QStringLiteral(". ") + Lang(586) + QStringLiteral(". ") +
            note + QStringLiteral("\r\r") + Lang(587) + QStringLiteral(" : \r\r") + ProgramFile +
            QStringLiteral("\r\r") + Lang(588) + QStringLiteral(".") + kGap);
}

QString CardQuestion() {
    return Say(
        QStringLiteral("Caution : You are about to send a new program to the memory card plugged into "
                       "the ") +
            Label() +
            QStringLiteral(". This action will permanently erase any existing programs currently stored "
                           "on the memory card and will replace them with the one you have selected."
                           "\r\rYou have selected the following file : \r\r") +
            ProgramFile +
            QStringLiteral("\r\rClick Yes to send the program to the card, or click No to exit."),
        Lang(589) + QLatin1Char(' ') + Label() + QStringLiteral(". ") + Lang(590) + QStringLiteral(".\r\r") +
            Lang(591) + QStringLiteral(" : \r\r") + ProgramFile + QStringLiteral("\r\r") + Lang(592) +
            QLatin1Char('.'));
}

// The questions before anything is sent; false when the user said No.
bool SendingConfirmed() {
    if (!modOptions::ShowLoadMessages) return true;
    if (JobSeries()) {
        // A VX4-series logger in card mode is sent to with no question at all.
        if (CardMode || Confirmed(JobSeriesQuestion())) return true;
        Status(QStringLiteral("Program not Sent to the veloMiner"), 329);
    } else if (CardMode) {
        if (Confirmed(CardQuestion())) return true;
        Status(QStringLiteral("Program not Sent to the Card"), 328);
        modReply::Delay(1000);
        // CardMode is cleared here because SendProgramFile returns at once on false, before its
        // own reset at the end.
        CardMode = false;
        modMessages::HideMessagesWindow();
        return false;
    } else {
        if (Confirmed(MemoryQuestion())) return true;
        Status(QStringLiteral("Program not Sent to the veloMiner"), 327);
    }
    modReply::Delay(1000);
    modMessages::HideMessagesWindow();
    return false;
}

// The progress bar over a character count of any size: the bar's own range is an int,
// so a very large count is shown in larger steps.
class ProgressOverCount {
public:
    // Example: a total of 5,000,000,000 gives a divisor of 5,000,000,000 / 2,147,483,647 + 1 = 3
    // and a range of 1,666,666,666. Any total up to INT_MAX gives a divisor of 1, so the range
    // equals the count. A total of 0 gives a range of 0.
    explicit ProgressOverCount(qint64 total) : divisor_(total / INT_MAX + 1) {
        modMessages::ResetProgress(static_cast<int>(total / divisor_));
    }
    void advance(qint64 characters) {
        done_ += characters;
        // The target comes from the running total, not from each step, so rounding does not add
        // up. With a divisor of 3, advancing by 2 gives no step, and advancing by 2 again gives a
        // total of 4 and one step.
        const auto target = static_cast<int>(done_ / divisor_);
        if (target <= shown_) return;
        modMessages::StepProgress(target - shown_);
        shown_ = target;
    }

private:
    qint64 divisor_;
    qint64 done_ = 0;
    int shown_ = 0;
};

void LineErrorBox(const programload::LineReport& report) {
    // A line that is not known is named as the last one it can be; the language table has
    // no words for that, so its form only marks it.
    const QString number = QString::number(report.line);
    // n goes into the English texts and languageN into the language-table ones. A line of 3 that
    // is not known reads "3 or a line before it" or "3 (?)".
    const QString n = number + (report.known ? QString() : QStringLiteral(" or a line before it"));
    const QString languageN = number + (report.known ? QString() : QStringLiteral(" (?)"));
    modMessages::HideMessagesWindow();
    Status(QStringLiteral("Error in veloMiner command file : line ") + n, 332, QLatin1Char(' ') + languageN);
    modMessages::HideMessagesWindow();
    dlg::MsgBox(
        Say(QStringLiteral(
                "There was a syntax error or a programmatic error in the veloMiner command file at "
                "line ") +
                n +
                (report.known ? QString()
                              : QStringLiteral(" (the veloMiner does not echo the lines it is sent, so "
                                               "which one is not known)")) +
                QStringLiteral(
                    ". The rest of the file was not sent to the veloMiner.\r\rThe file you selected "
                    "was : \r\r") +
                ProgramFile,
            Lang(600) + QLatin1Char(' ') + languageN + QStringLiteral(". ") + Lang(601) +
                QStringLiteral(".\r\r") + Lang(602) + QStringLiteral(" : \r\r") + ProgramFile),
        dlg::vbCritical, kTitle);
}

// In memory mode a single box reports that the program was sent and is running. In card mode a
// success box is followed by a question about starting the card program.
void CompletionBoxes() {
    const QString label = Label();
    if (!CardMode) {
        Box(Say(QStringLiteral("Program sent successfully to the ") + label +
                    QStringLiteral(" and started running.") + kGap,
                Lang(603) + QLatin1Char(' ') + label + QStringLiteral(" .") + kGap),
            dlg::vbInformation);
        return;
    }
    Box(Say(QStringLiteral("Program sent successfully to the memory card plugged into the ") + label +
                QLatin1Char('.') + kGap,
            Lang(605) + QLatin1Char(' ') + label + QLatin1Char('.') + kGap),
        dlg::vbInformation);
    // Asked whatever the load messages say.
    const int answer = dlg::MsgBox(
        Say(QStringLiteral("Do you want to start running the new memory card program now ?") + kGap,
            Lang(606) + kGap),
        dlg::vbYesNo | dlg::vbQuestion, kTitle);
    if (answer != dlg::vbYes) return;
    // Any answer line at all counts as started, since its content is not looked at. With no answer
    // within the time-out, nothing more is shown.
    if (!AnswerTo(QStringLiteral("RUNPROG"))) return;
    Box(Say(QStringLiteral("Memory card program started.") + kGap, Lang(607) + QLatin1Char('.') + kGap),
        dlg::vbInformation);
}

// Sends the program file's lines. Returns the logger's report of a wrong line, nullopt when
// every line was taken. A link that went down stops the sending: lostAfter is then the last
// line sent.
std::optional<programload::LineReport> SendLines(const QByteArray& program, const QString& prefix,
                                                 const QString& errorPrefix, qint64& lostAfter) {
    // The bytes already read are sent from memory, and they are split into lines the same way
    // CharacterCount splits them, so the progress steps add up to the bar's range.
    QBuffer file;
    file.setData(program);
    file.open(QIODevice::ReadOnly);
    programload::ProgramLines lines(file);
    programload::LineErrorJudge judge(errorPrefix);
    ProgressOverCount progress(programload::CharacterCount(program));
    qint64 lineNumber = 0;
    QString line;
    while (lines.next(line)) {
        ++lineNumber;
        // The count leaves out the prefix, as CharacterCount does, so that the bar ends at its
        // range.
        progress.advance(line.size());
        const QString sent = prefix + line;
        modCommand::SendCommand(sent);
        // The judge is told of the line before any reply is read, so that the line's echo can be
        // matched to it.
        judge.sent(lineNumber, sent);
        // Each line gets a 100 ms pause before its replies are read.
        modReply::Delay(100);
        // What came in belongs to this line or to one before it; nothing is thrown away.
        if (auto failed = judge.look(DrainReplyBuffer())) return failed;
        // The link is checked only after the replies, so a report that has already arrived wins
        // over a lost link. lostAfter is then at least 1, which the caller's test for lostAfter >
        // 0 relies on.
        if (modCommand::ConnectionType == links::Connection::None) {
            lostAfter = lineNumber;
            return std::nullopt;
        }
        // The program is ending: nothing more goes out.
        if (modPanelState::AbortRequested) return std::nullopt;
    }
    // The bar is filled and 500 ms allowed for the last line's replies before the final look.
    modMessages::FillProgress();
    modReply::Delay(500);
    // A report that came after its line's pause still counts.
    return judge.lookLast(DrainReplyBuffer());
}

}  // namespace

std::optional<QByteArray> ReadProgramFile(const QString& title) {
    // Every double quote is removed from the global ProgramFile itself, not only from the path
    // that is read.
    ProgramFile.remove(QLatin1Char('"'));
    QString error;
    auto program = platform::ReadWholeFile(ProgramFile, &error);
    // The bytes are returned only if at least one line holds more than blanks before a comment. A
    // file that was read but holds no program line gets the refusal box instead.
    if (program && programload::HoldsProgramLine(*program)) return program;
    if (program) {
        RefuseProgramWithoutLines(ProgramFile, title);
        return std::nullopt;
    }
    // Another user's link would hand the logger any file of the user's: said as such.
    const QString planted =
        platform::RefusedAsOthers(error)
            ? QStringLiteral(
                  "\r\rAnother user put what stands at its name, or on the way to it: nothing "
                  "of it was read, and nothing was sent to the veloMiner.")
            : QString();
    modMessages::HideMessagesWindow();
    // The reader's error text and the path are shown first with no caption, then a general error
    // box under the caller's title.
    dlg::MsgBox(error + QStringLiteral(" : ") + ProgramFile + planted, dlg::vbOKOnly);
    modMessages::HideMessagesWindow();
    dlg::MsgBox(Say(QStringLiteral("There was an error opening the File.") + kGap,
                    Lang(599) + QLatin1Char('.') + kGap),
                dlg::vbCritical, title);
    return std::nullopt;
}

void RefuseProgramWithoutLines(const QString& path, const QString& title, const QString& note) {
    modMessages::HideMessagesWindow();
    // The note is shown in brackets only when it is not empty.
    dlg::MsgBox(QStringLiteral("The file ") + path + QStringLiteral(" holds no program lines") +
                    (note.isEmpty() ? QString() : QStringLiteral(" (") + note + QLatin1Char(')')) +
                    QStringLiteral(", so nothing was sent to the veloMiner: its program was left as it is.") +
                    kGap,
                dlg::vbCritical, title);
}

void SendProgramToLogger() {
    CardMode = false;
    ProgramSent = false;
    const QString& commandLine = modPanelState::CommandLine;
    // With a command line, the file is everything after its first blank; "x C:\a b.cmd" gives
    // "C:\a b.cmd". With no blank, ProgramFile is left empty and nothing is done.
    if (!commandLine.isEmpty()) {
        const qsizetype blank = commandLine.indexOf(QLatin1Char(' '));
        ProgramFile = blank < 0 ? QString() : commandLine.mid(blank + 1);
    } else {
        ChooseProgramFile();
    }
    if (ProgramFile.isEmpty()) return;
    const std::optional<QByteArray> program = ReadProgramFile(kTitle);
    if (!program) return;
    int slot = vms::CurrentVeloMiner;
    modConnect::ConnectToSelectedLogger(slot);
    // If the logger was not reached, nothing is sent and the form's buttons are enabled again.
    if (modConnect::LoggerReached(vms::CurrentVeloMiner))
        SendProgramFile(*program);
    else
        modMessages::EnableVeloMinerFormButtons();
}

void SendProgramToCard() {
    CardMode = true;
    ProgramSent = false;
    // The card path always asks for a file, whatever the command line holds.
    ChooseProgramFile();
    if (ProgramFile.isEmpty()) return;
    const std::optional<QByteArray> program = ReadProgramFile(kTitle);
    if (!program) return;
    int slot = vms::CurrentVeloMiner;
    modConnect::ConnectToSelectedLogger(slot);
    if (!modConnect::LoggerReached(vms::CurrentVeloMiner)) return;
    modMessages::ShowMessagesWindow();
    SearchForMemoryCard();
    modMessages::HideMessagesWindow();
    // A search with no clear answer leaves CardPresent as it was, so the value from an earlier
    // search decides here.
    if (!CardPresent[vms::CurrentVeloMiner]) {
        Box(Say(QStringLiteral("No memory card found in the ") + Label() + QLatin1Char('.') + kGap,
                Lang(629) + QLatin1Char(' ') + Label() + QLatin1Char('.') + kGap),
            dlg::vbCritical);
        return;
    }
    SendProgramFile(*program);
}

void ChooseProgramFile() {
    modMessages::HideMessagesWindow();
    QString title;
    // FlashMode is checked before CardMode, so it wins when both are set.
    if (FlashMode)
        title = QStringLiteral(" Choose a Program to Send to Flash in the ");
    else if (CardMode)
        title = QStringLiteral(" Choose a Program to Send to the Card in the ");
    else
        title = QStringLiteral(" Choose a Program to Send to the ");
    title += Label() + QStringLiteral(" ...");
    // The dialogue offers every file, with "cmd" as the default suffix; a cancelled dialogue
    // leaves ProgramFile empty.
    ProgramFile =
        dlg::OpenFileDialog(title, QStringLiteral("All Files (*)"), QString(), QStringLiteral("cmd"));
    ProgramFileTitle = ProgramFile;
    // The working directory is set to AppPath after each choice, whether the dialogue was
    // cancelled or not.
    QDir::setCurrent(modAppPath::AppPath);
}

// The steps run in this order: card search in memory mode, confirmation, stored-data check, card
// set-up, stop command, error prefix, the lines, then the outcome and clean-up. A No or a refused
// erase returns before any line is sent.
void SendProgramFile(const QByteArray& program) {
    // In card mode every program line is sent with ";" in front.
    const QString prefix = CardMode ? QStringLiteral(";") : QString();
    modMessages::ShowMessagesWindow();
    // In card mode SendProgramToCard has already searched.
    if (!CardMode) SearchForMemoryCard();
    if (!SendingConfirmed()) return;
    if (!CheckForStoredData()) {
        modMessages::HideMessagesWindow();
        return;
    }

    const QString label = Label();
    if (CardMode) {
        modCommand::SendCommand(QStringLiteral("H /E"));
        modReply::Delay(1000);
        modReply::SendTest(QStringLiteral("CPROG"), QStringLiteral("CPROG"), 1, kCr, 1, 0);
        Status(QStringLiteral("Sending Program to Card in the ") + label + QStringLiteral(" ..."), 331,
               QLatin1Char(' ') + label + QStringLiteral(" ..."));
    } else {
        Status(QStringLiteral("Sending New Program to the ") + label + QStringLiteral(" ..."), 330,
               QLatin1Char(' ') + label + QStringLiteral(" ..."));
    }
    // Sent in both modes, after the card set-up when there is one.
    modCommand::SendCommand(QStringLiteral("END /E/h/M/U CSCANS CALARMS G"));
    modReply::Delay(1000);

    // The logger's error reports start with its answer to "13SV": the line after its echo.
    const QString errorPrefix = AnswerTo(QStringLiteral("13SV")).value_or(QString());
    modReply::Delay(500);
    DrainReplyBuffer();

    qint64 lostAfter = 0;
    const std::optional<programload::LineReport> failedLine =
        SendLines(program, prefix, errorPrefix, lostAfter);
    // The outcomes are checked in order: a lost link first, then a wrong line, and an abort skips
    // every outcome box.
    if (lostAfter > 0) {
        Box(QStringLiteral("The link to the ") + Label() + QStringLiteral(" was lost after line ") +
                QString::number(lostAfter) +
                QStringLiteral(" of the program was sent: the program was not sent whole.") + kGap,
            dlg::vbCritical);
    } else if (failedLine) {
        LineErrorBox(*failedLine);
    } else if (!modPanelState::AbortRequested) {
        if (CardMode) {
            // In card mode one more bare CR is sent after the last line.
            modCommand::SendCommand(kCr);
            modReply::Delay(500);
        }
        // Sent only once every line has left: a line that holds them (its flow control, a
        // far end that reads nothing) would drop the rest as it closes, and a link that went
        // down meanwhile took nothing more.
        const QString held = modReply::WaitUntilSent();
        if (!modConnect::LinkOpen()) {
            Box(QStringLiteral("The link to the ") + Label() +
                    QStringLiteral(" was lost before the whole program had left this computer: the "
                                   "program was not sent whole.") +
                    kGap,
                dlg::vbCritical);
        } else if (!held.isEmpty()) {
            Box(modConnect::NotSentText(
                    QStringLiteral("The program ") + ProgramFile + QStringLiteral(" was not sent whole"),
                    held),
                dlg::vbCritical);
        } else {
            // ProgramSent becomes true only on this path.
            ProgramSent = true;
            CompletionBoxes();
        }
    }

    // Every send that got as far as the lines ends here. With a command line, the program then
    // exits with a code chosen by ProgramSent.
    modMessages::ShowStatus(QString());
    CardMode = false;
    modMessages::HideMessagesWindow();
    if (!modPanelState::CommandLine.isEmpty())
        platform::EndProgram(ProgramSent ? modPanelState::kExitDone : modPanelState::kExitNotDone);
}

void SearchForMemoryCard() {
    // The progress value is reset only if the messages form is already loaded.
    if (frmMessages::isLoaded()) frmMessages::instance().setProgressValue(0);
    modMessages::ShowMessagesWindow();
    Status(QStringLiteral("Searching for Memory Card ..."), 339, QStringLiteral(" ..."));
    modCommand::SendCommand(QStringLiteral("END"));
    modReply::Delay(500);
    modCommand::SendCommand(QStringLiteral("/h/R/u/n/E/d/t"));
    modReply::Delay(500);
    // What the stop and setting commands brought back is thrown away before the card query.
    DrainReplyBuffer();
    modReply::Delay(1000);

    // The value line after the echoed command: "1" a card, "0" none, else nothing known.
    const std::optional<QString> answer = AnswerTo(QStringLiteral("9SV(FF0) /U/N"));
    if (!answer) return;
    const int slot = vms::CurrentVeloMiner;
    // '1' is tested first, so an answer holding both digits, such as "10", counts as a card.
    if (answer->contains(QLatin1Char('1'))) {
        CardPresent[slot] = true;
        Status(QStringLiteral("Memory Card Found"), 340);
    } else if (answer->contains(QLatin1Char('0'))) {
        CardPresent[slot] = false;
        Status(QStringLiteral("No Memory Card Found"), 341);
    } else {
        // With neither digit, CardPresent is left unchanged and there is no pause.
        return;
    }
    modReply::Delay(1000);
}

bool CheckForStoredData() {
    Status(QStringLiteral("Checking for Data ..."), 333, QStringLiteral(" ..."));
    // Preset to "0", so LastReply does not hold a Yes from an earlier question.
    modReply::LastReply = QStringLiteral("0");
    DrainReplyBuffer();
    const QString command = QStringLiteral("H BEGIN");
    modCommand::SendCommand(command);
    // After a 2 s wait the buffer is drained once; later characters are not looked at.
    modReply::Delay(2000);

    // The logger's own lines, its echo of the command passed over.
    bool held = false;
    programload::ReplyLines lines;
    QStringList received = lines.take(DrainReplyBuffer());
    // rest() adds the last line even without its CR, so a final "E4" line still counts.
    received << lines.rest();
    for (const QString& line : received)
        if (line != command && line.contains(QStringLiteral("E4"))) held = true;

    const int slot = vms::CurrentVeloMiner;
    const bool card = CardPresent[slot];
    if (!held) {
        Status(QStringLiteral("No Matching Data Found"), 338);
        modReply::Delay(1000);
        modMessages::ShowMessagesWindow();
        return true;
    }

    // Without load messages the data is erased unasked, as if Yes had been clicked.
    if (modOptions::ShowLoadMessages) {
        modMessages::HideMessagesWindow();
        if (card)
            Status(QStringLiteral("Data Found on Card"), 335);
        else
            Status(QStringLiteral("Data Found in Memory"), 354);
        modReply::Delay(1000);
        const int answer = dlg::MsgBox(programload::StoredDataWarning(card, ClearingPrograms, Label()),
                                       dlg::vbYesNo | dlg::vbExclamation, kTitle);
        modReply::LastReply = QString::number(answer);
    } else {
        modReply::LastReply = QString::number(dlg::vbYes);
    }
    if (modReply::LastReply != QString::number(dlg::vbYes)) return false;

    modMessages::ShowMessagesWindow();
    if (card)
        Status(QStringLiteral("Deleting Card Data ..."), 337, QStringLiteral(" ..."));
    else
        Status(QStringLiteral("Deleting Memory Data ..."), 336, QStringLiteral(" ..."));
    modMessages::AnimateProgress();
    // Returns true once the clear commands have gone out; their result is not checked here.
    modCommand::SendCommand(QStringLiteral("/E"));
    modReply::Delay(1000);
    modReply::SendTest(QStringLiteral("CLEAR CDATA"), QStringLiteral("CLEAR"), 1, QStringLiteral("CDATA"), 1,
                       0);
    return true;
}

}  // namespace modLoad
