/*
 * Shows the program's message, input, password, open-file and choose-folder boxes, or answers them
 * without showing anything. Each public function first describes its box as a Box and hands it to
 * Intercept. Intercept answers from the active ScriptedResponder, from the log named by
 * KOHAUL_DIALOG_LOG, or with the default answer when no screen is present. A Qt dialog is built
 * only when Intercept returns nullopt. The responder pointer, the default title, the unattended
 * log callback and the flag for text written to standard error are statics shared by every box.
 */
#include "platform/Dialogs.h"

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

#include "platform/Screen.h"
#include "platform/TextFile.h"

namespace platform::Dialogs {
namespace {
// Set by a ScriptedResponder's constructor and cleared by its destructor; while it is non-null,
// every box is answered by that responder.
ScriptedResponder*& ActiveResponder() {
    static ScriptedResponder* responder = nullptr;
    return responder;
}
QString& DefaultTitleText() {
    static QString title;
    return title;
}
std::function<void(const QString&)>& UnattendedLog() {
    static std::function<void(const QString&)> log;
    return log;
}
// Set by TellErrorOutput and never cleared, so ToldErrorOutput reports whether anything at all
// reached standard error during the run.
bool gToldErrorOutput = false;

QString KindName(Kind kind) {
    switch (kind) {
        case Kind::MessageBox:
            return QStringLiteral("MsgBox");
        case Kind::InputBox:
            return QStringLiteral("InputBox");
        case Kind::PasswordBox:
            return QStringLiteral("PasswordBox");
        case Kind::OpenFile:
            return QStringLiteral("OpenFile");
        case Kind::ChooseFolder:
            return QStringLiteral("ChooseFolder");
    }
    return {};
}

std::vector<int> ButtonsOf(int flags) {
    // Only the low three bits choose the button set; a value not listed, vbOKOnly among them,
    // gives OK alone.
    switch (flags & 0x7) {
        case vbOKCancel:
            return {vbOK, vbCancel};
        case vbAbortRetryIgnore:
            return {vbAbort, vbRetry, vbIgnore};
        case vbYesNoCancel:
            return {vbYes, vbNo, vbCancel};
        case vbYesNo:
            return {vbYes, vbNo};
        case vbRetryCancel:
            return {vbRetry, vbCancel};
        default:
            return {vbOK};
    }
}

QString ButtonName(int button) {
    switch (button) {
        case vbOK:
            return QStringLiteral("OK");
        case vbCancel:
            return QStringLiteral("Cancel");
        case vbAbort:
            return QStringLiteral("Abort");
        case vbRetry:
            return QStringLiteral("Retry");
        case vbIgnore:
            return QStringLiteral("Ignore");
        case vbYes:
            return QStringLiteral("Yes");
        case vbNo:
            return QStringLiteral("No");
    }
    // A number that is no known button is named by its digits, so the log and report lines still
    // show it.
    return QString::number(button);
}

// A box as one line: its text, and the answer taken where it asks something.
QString UnattendedLine(const Box& box, const Answer& answer) {
    // Line breaks become spaces, so one box gives one report line.
    QString line = box.text.trimmed();
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1String(" "));
    QString answered;
    if (box.kind == Kind::MessageBox)
        answered = box.buttons() == vbOKOnly ? QString() : ButtonName(answer.button);
    else
        answered =
            answer.cancelled ? ButtonName(vbCancel) : QLatin1Char('"') + answer.text + QLatin1Char('"');
    // answered is empty only for an OK-only message box, which asks nothing; an input answer is
    // always quoted and so never empty.
    if (!answered.isEmpty())
        line += QStringLiteral(" (answered ") + answered +
                QStringLiteral(", its default: no one was there to answer)");
    return line;
}

// Boxes that are not shown: the scripted responder in tests, the log file in
// end-to-end runs, the default answer where no one could answer. Returns nullopt when
// the box must really be shown.
std::optional<Answer> Intercept(const Box& box) {
    // The responder is checked first, so tests see their scripted answers even when a log path is
    // set or no screen is present.
    if (auto* responder = ActiveResponder()) return responder->answer(box);
    const QString logPath = DialogLogPath();
    if (!logPath.isEmpty()) {
        AppendToLog(logPath, FormatForLog(box).toUtf8());
        // A box a user leaves open: it is shown and waits, for tests of what may end it.
        if (qEnvironmentVariableIsSet("KOHAUL_DIALOG_HOLD")) return std::nullopt;
        return DefaultAnswer(box);
    }
    if (Unattended()) {
        const Answer answer = DefaultAnswer(box);
        // Critical and exclamation boxes also go to standard error, so an unattended run still
        // shows its faults.
        ReportUnattended(UnattendedLine(box, answer),
                         box.icon() == vbCritical || box.icon() == vbExclamation);
        return answer;
    }
    return std::nullopt;
}

QString TitleOr(const QString& title) {
    return title.isEmpty() ? DefaultTitle() : title;
}
}  // namespace

QString Box::buttonNames() const {
    QStringList names;
    for (int b : ButtonsOf(flags))
        names << ButtonName(b);
    return names.join(QLatin1Char('/'));
}

QString Box::iconName() const {
    switch (icon()) {
        case vbCritical:
            return QStringLiteral("critical");
        case vbQuestion:
            return QStringLiteral("question");
        case vbExclamation:
            return QStringLiteral("exclamation");
        case vbInformation:
            return QStringLiteral("information");
    }
    return QStringLiteral("none");
}

Answer DefaultAnswer(const Box& box) {
    Answer a;
    switch (box.kind) {
        case Kind::MessageBox: {
            const auto buttons = ButtonsOf(box.flags);
            size_t index = 0;
            // vbDefaultButton3 is tested after vbDefaultButton2, so it wins when both bits are
            // set.
            if (box.flags & vbDefaultButton2) index = 1;
            if (box.flags & vbDefaultButton3) index = 2;
            // The index is clamped to the last button: vbDefaultButton3 with vbYesNo gives index
            // min(2, 1) = 1, which is No.
            a.button = buttons[std::min(index, buttons.size() - 1)];
            return a;
        }
        case Kind::InputBox:
            a.text = box.defaultText;
            return a;
        // Password, open-file and choose-folder boxes default to Cancel, so an unanswered box
        // never supplies a secret or a path.
        default:
            a.button = vbCancel;
            a.cancelled = true;
            return a;
    }
}

bool Unattended() {
    // Holds exactly when none of Intercept's earlier cases applies, so it is true only for a run
    // with no responder, no log and no screen.
    return !ActiveResponder() && DialogLogPath().isEmpty() && !HasScreen();
}

void SetUnattendedLog(std::function<void(const QString& line)> log) {
    UnattendedLog() = std::move(log);
}

void ReportUnattended(const QString& line, bool fault) {
    if (UnattendedLog()) UnattendedLog()(line);
    if (fault) TellErrorOutput(line);
}

void TellErrorOutput(const QString& text) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(text));
    std::fflush(stderr);
    gToldErrorOutput = true;
}

bool ToldErrorOutput() {
    return gToldErrorOutput;
}

void SetDefaultTitle(const QString& title) {
    DefaultTitleText() = title;
}
QString DefaultTitle() {
    if (!DefaultTitleText().isEmpty()) return DefaultTitleText();
    return QCoreApplication::applicationName();
}

ScriptedResponder::ScriptedResponder() {
    ActiveResponder() = this;
}
ScriptedResponder::~ScriptedResponder() {
    // Cleared only if this responder is still the active one, so destroying an older responder
    // does not disconnect a newer one.
    if (ActiveResponder() == this) ActiveResponder() = nullptr;
}
void ScriptedResponder::queueButton(int button) {
    queue_.push_back(Answer{button, {}, false});
}
void ScriptedResponder::queueText(const QString& text) {
    queue_.push_back(Answer{vbOK, text, false});
}
void ScriptedResponder::queueCancel() {
    queue_.push_back(Answer{vbCancel, {}, true});
}

Answer ScriptedResponder::answer(const Box& box) {
    // Every box is recorded before it is answered, including boxes that onBox answers.
    boxes_.push_back(box);
    if (onBox) {
        // onBox goes before the queue; when it returns nullopt, the queued answers are used.
        if (auto a = onBox(box)) return *a;
    }
    // An empty queue falls back to the box's default answer, so a test need not script boxes it
    // does not check.
    if (queue_.empty()) return DefaultAnswer(box);
    Answer a = queue_.front();
    // Answers are taken first in, first out.
    queue_.erase(queue_.begin());
    return a;
}

void AppendToLog(const QString& path, const QByteArray& line) {
    const int fd = OpenForAppending(path);
    QFile log;
    if (fd < 0) return;
    // With AutoCloseHandle the QFile closes fd when it goes out of scope; if open fails, the
    // descriptor is closed here instead.
    if (!log.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    (void)WriteAll(log, line + '\n');
}

QString DialogLogPath() {
    // Empty when the variable is unset, which turns log interception off and lets Unattended
    // decide.
    return QString::fromLocal8Bit(qgetenv("KOHAUL_DIALOG_LOG"));
}

QString FormatForLog(const Box& box) {
    QString text = box.text;
    // Line breaks are written as a backslash and n, so each box is one line of the log; the fields
    // are separated by "|".
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    QString line = KindName(box.kind) + QLatin1Char('|') + box.title + QLatin1Char('|') + text;
    if (box.kind == Kind::MessageBox)
        line += QLatin1Char('|') + box.buttonNames() + QLatin1Char('|') + box.iconName();
    return line;
}

namespace {

// The input and password boxes: the prompt shown as it stands, as a message box's text.
std::optional<QString> AskText(const QString& title, const QString& prompt, QLineEdit::EchoMode echo,
                               const QString& defaultText) {
    QInputDialog dialog;
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    // A long prompt wraps instead of widening the box past the screen.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    dialog.setTextEchoMode(echo);
    dialog.setTextValue(defaultText);
    // Cancel gives nullopt; InputBox turns it into an empty text, while PasswordBox keeps the
    // nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

}  // namespace

int MsgBox(const QString& text, int flags, const QString& title) {
    Box box{Kind::MessageBox, TitleOr(title), text, flags, {}, {}, {}};
    if (auto a = Intercept(box)) return a->button;

    QMessageBox mb;
    mb.setWindowTitle(box.title);
    // A box's text may carry a logger's (a channel name): it is shown as it stands, never
    // read as markup.
    mb.setTextFormat(Qt::PlainText);
    mb.setText(text);
    switch (box.icon()) {
        case vbCritical:
            mb.setIcon(QMessageBox::Critical);
            break;
        case vbQuestion:
            mb.setIcon(QMessageBox::Question);
            break;
        case vbExclamation:
            mb.setIcon(QMessageBox::Warning);
            break;
        case vbInformation:
            mb.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    // Either flag keeps the box above other windows.
    if (flags & (vbSystemModal | vbMsgBoxSetForeground)) mb.setWindowFlag(Qt::WindowStaysOnTopHint);
    const Answer def = DefaultAnswer(box);
    std::vector<std::pair<QPushButton*, int>> made;
    for (int b : ButtonsOf(flags)) {
        QPushButton* button = mb.addButton(
            ButtonName(b), b == vbCancel || b == vbNo ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        made.emplace_back(button, b);
        // The button the default answer would choose is also the box's default button, so Enter
        // gives the same result as an unattended run.
        if (b == def.button) mb.setDefaultButton(button);
    }
    mb.exec();
    // Buttons are matched by pointer, because the numbers live only in made.
    for (auto& [button, number] : made)
        if (mb.clickedButton() == button) return number;
    // A box closed without any of its buttons gives OK when OK is its only button and Cancel
    // otherwise.
    return (flags & 0x7) == vbOKOnly ? vbOK : vbCancel;
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    Box box{Kind::InputBox, TitleOr(title), prompt, 0, defaultText, {}, {}};
    // A cancelled intercepted input gives an empty text, the same as the shown dialog's cancel.
    if (auto a = Intercept(box)) return a->cancelled ? QString() : a->text;
    const auto text = AskText(box.title, prompt, QLineEdit::Normal, defaultText);
    return text.value_or(QString());
}

std::optional<QString> PasswordBox(const QString& prompt, const QString& title) {
    Box box{Kind::PasswordBox, TitleOr(title), prompt, 0, {}, {}, {}};
    if (auto a = Intercept(box)) return a->cancelled ? std::nullopt : std::optional<QString>(a->text);
    return AskText(box.title, prompt, QLineEdit::Password, QString());
}

QString OpenFileDialog(const QString& title, const QString& filter, const QString& startFolder,
                       const QString& defaultSuffix) {
    Box box{Kind::OpenFile, TitleOr(title), QString(), 0, startFolder, filter, defaultSuffix};
    if (auto a = Intercept(box)) return a->cancelled ? QString() : a->text;
    QFileDialog dialog(nullptr, box.title, startFolder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // Only an existing file can be chosen, and an empty selection counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

QString ChooseFolder(const QString& title, const QString& startFolder) {
    Box box{Kind::ChooseFolder, TitleOr(title), QString(), 0, startFolder, {}, {}};
    if (auto a = Intercept(box)) return a->cancelled ? QString() : a->text;
    // On cancel, getExistingDirectory gives an empty text, matching the intercepted cancel.
    return QFileDialog::getExistingDirectory(nullptr, box.title, startFolder);
}

}  // namespace platform::Dialogs
