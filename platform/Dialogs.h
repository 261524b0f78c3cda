#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Message boxes, the input box, the hidden password prompt and the file and folder
// choosers. The flag and answer numbers are the classic message-box ones, so callers
// pass the button set, icon and default button as one number.
namespace platform::Dialogs {

// Button sets.
constexpr int vbOKOnly = 0;
constexpr int vbOKCancel = 1;
constexpr int vbAbortRetryIgnore = 2;
constexpr int vbYesNoCancel = 3;
constexpr int vbYesNo = 4;
constexpr int vbRetryCancel = 5;
// Icons.
constexpr int vbCritical = 16;
constexpr int vbQuestion = 32;
constexpr int vbExclamation = 48;
constexpr int vbInformation = 64;
// Default button.
constexpr int vbDefaultButton2 = 256;
constexpr int vbDefaultButton3 = 512;
// Window behaviour (kept on top; no other meaning here).
constexpr int vbSystemModal = 4096;
constexpr int vbMsgBoxSetForeground = 65536;
// Answers.
constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbAbort = 3;
constexpr int vbRetry = 4;
constexpr int vbIgnore = 5;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

enum class Kind { MessageBox, InputBox, PasswordBox, OpenFile, ChooseFolder };

// One box as the user would have seen it.
struct Box {
    Kind kind = Kind::MessageBox;
    QString title;
    QString text;
    int flags = 0;          // message boxes: buttons + icon + default button
    QString defaultText;    // input boxes: the pre-filled answer; choosers: the start folder
    QString filter;         // file chooser
    QString defaultSuffix;  // file chooser: added to a typed name without an extension
    int icon() const { return flags & 0x70; }
    int buttons() const { return flags & 0x7; }
    QString buttonNames() const;
    QString iconName() const;
};

// What a box returns: a button number for message boxes, a text for the others
// (an empty text is Cancel).
struct Answer {
    int button = vbOK;
    QString text;
    bool cancelled = false;
};

// The default answer of a box: its default button; the pre-filled text of an input box;
// Cancel for the password prompt and the choosers.
Answer DefaultAnswer(const Box& box);

int MsgBox(const QString& text, int flags = vbOKOnly, const QString& title = QString());
// Returns the typed text, or an empty text for Cancel.
QString InputBox(const QString& prompt, const QString& title, const QString& defaultText = QString());
// The typed characters are hidden. Returns nullopt for Cancel.
std::optional<QString> PasswordBox(const QString& prompt, const QString& title);
// Returns the chosen file, or an empty text for Cancel.
QString OpenFileDialog(const QString& title, const QString& filter, const QString& startFolder = QString(),
                       const QString& defaultSuffix = QString());
// Returns the chosen folder, or an empty text for Cancel.
QString ChooseFolder(const QString& title, const QString& startFolder = QString());

// The title a box gets when its caller gives none.
void SetDefaultTitle(const QString& title);
QString DefaultTitle();

// Tests: every box is recorded and answered from a queue instead of being shown.
class ScriptedResponder {
public:
    ScriptedResponder();
    ~ScriptedResponder();
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;

    void queueButton(int button);
    void queueText(const QString& text);
    void queueCancel();
    // Called for each box before the queue is read; may return its own answer.
    std::function<std::optional<Answer>(const Box&)> onBox;

    const std::vector<Box>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

    Answer answer(const Box& box);

private:
    std::vector<Box> boxes_;
    std::vector<Answer> queue_;
};

// No one can answer a box or see a window: there is no screen (platform::HasScreen), and no
// test stands in for the user (a scripted responder, KOHAUL_DIALOG_LOG). A box then waits
// for no one: it is answered by its default, and its text, with that answer, goes to the
// program's log (SetUnattendedLog) and, when it reports a fault (a critical or exclamation
// icon), to standard error, which a scheduler passes on.
bool Unattended();
// Where a program keeps its log: each line an unattended box or window leaves.
void SetUnattendedLog(std::function<void(const QString& line)> log);
// A box or window that no one could answer: the line goes to the program's log and, for a
// fault, to standard error.
void ReportUnattended(const QString& line, bool fault);
// One line on standard error, "<program>: <text>": what went wrong, for whoever reads a
// job's output.
void TellErrorOutput(const QString& text);
// Some line went to standard error through TellErrorOutput.
bool ToldErrorOutput();

// Where KOHAUL_DIALOG_LOG points, each box is appended to that file and answered with
// its default instead of being shown; with KOHAUL_DIALOG_HOLD set as well, it is shown
// after it is appended and stays open until something ends it, as a box a user leaves.
QString DialogLogPath();
// Adds the line (and a line end) to a log an executable under test keeps for the test
// (KOHAUL_DIALOG_LOG, KOHAUL_LAUNCH_LOG), through the log's appender.
void AppendToLog(const QString& path, const QByteArray& line);
// One line per box as the log holds it.
QString FormatForLog(const Box& box);

}  // namespace platform::Dialogs
