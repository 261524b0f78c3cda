#include "unload/support/modMessages.h"

#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/TextFile.h"
#include "unload/engine/frmSmart.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modMessages {

QString AppTitle = QStringLiteral("veloMiner KoHaul");
bool ErrorShown = false;
bool SmartVisible = false;
bool LogFailureReported = false;
namespace {
// The text of the last line meant for the log, kept or not.
QString gLastLogText;
}  // namespace

void Reset() {
    AppTitle = QStringLiteral("veloMiner KoHaul");
    ErrorShown = false;
    SmartVisible = false;
    LogFailureReported = false;
    gLastLogText.clear();
}

namespace {

const QString kMask = QStringLiteral("****");
// Shorter passwords would equal ordinary numbers and words ("Com 1", a baud rate).
constexpr qsizetype kShortestSecret = 4;

bool IsWordCharacter(const QString& text, qsizetype i) {
    return i >= 0 && i < text.size() && text.at(i).isLetterOrNumber();
}

// Replaces the secret where it stands as a whole token: bounded on each side by the
// text's end or a character that is neither a letter nor a digit.
void MaskWholeTokens(QString& text, const QString& secret) {
    qsizetype from = 0;
    while ((from = text.indexOf(secret, from)) >= 0) {
        const qsizetype end = from + secret.size();
        if (IsWordCharacter(text, from - 1) || IsWordCharacter(text, end)) {
            ++from;
            continue;
        }
        text.replace(from, secret.size(), kMask);
        from += kMask.size();
    }
}

// The length of the date-and-time stamp that begins a log line with its ": " (0 when the
// line has none). The stamp is the program's own and never holds a password.
qsizetype StampLength(const QString& line) {
    static const QRegularExpression stamp(QStringLiteral("^.{0,48}?\\d\\d:\\d\\d:\\d\\d: "));
    const QRegularExpressionMatch match = stamp.match(line);
    return match.hasMatch() ? match.capturedEnd() : 0;
}

// The log opened for appending. The install folder may be shared: a link another user put at
// the log's name, or on the way to it, is never written through. Empty when open, else why not.
QString OpenLog(QFile& log, const QString& path) {
    QString why;
    const int fd = platform::OpenForAppending(path, &why);
    if (fd < 0) return why;
    if (!log.open(fd, QIODevice::Append | QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return log.errorString();
    }
    return QString();
}

const QString kLogName = QStringLiteral("kohaul.log");
const QString kBackupName = QStringLiteral("kohaul.log.bak");

// Writes one line to the log. Empty when written, else what failed: the file and why. A log
// past its size moves to its backup first, in its folder as reached, in one step; when it
// cannot (another user's file or link at either name), that is said and the line still goes
// to the log as it stands (*written says whether it did).
QString WriteLogLine(const QString& line, bool* written = nullptr) {
    const QString path = modAppPath::AppPath + kLogName;
    const auto failed = [&path](const QString& why) {
        return path + QStringLiteral(" (") + why + QLatin1Char(')');
    };
    QFile log;
    if (QString why = OpenLog(log, path); !why.isEmpty()) return failed(why);
    QString rotation;
    const double limitBytes = modOptions::LogFileSize * 1024.0;
    if (static_cast<double>(log.size()) > limitBytes) {
        log.close();
        rotation = platform::MoveAside(path, kBackupName);
        if (QString why = OpenLog(log, path); !why.isEmpty()) return failed(why);
    }
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (log.write(bytes) != bytes.size() || !log.flush()) return failed(log.errorString());
    if (written) *written = true;
    return rotation.isEmpty() ? QString() : failed(rotation);
}

void LogLine(const QString& stamp, const QString& text);

void Show(const QString& english, const QString& language, QString englishBox, QString languageBox, int kind,
          bool logIt) {
    int icon = 0;
    if (kind == kCritical) {
        icon = platform::Dialogs::vbCritical;
        ErrorShown = true;
    } else if (kind == kStatusOnly || kind == kInformation) {
        icon = platform::Dialogs::vbInformation;
    }
    if (englishBox.isEmpty()) englishBox = english;
    if (languageBox.isEmpty()) languageBox = language;

    ShowStatus(modLanguage::LanguageInUse ? language : english);
    modReply::Delay(1000);
    // Where no one could see a box (a scheduled run), the log holds the message; what went
    // wrong also goes to standard error, whatever ShowMessages says.
    if (kind != kStatusOnly && modOptions::ShowMessages && !platform::Dialogs::Unattended()) {
        const QString box = modLanguage::LanguageInUse ? languageBox : englishBox;
        platform::Dialogs::MsgBox(HideSecrets(box) + QStringLiteral(".     "),
                                  platform::Dialogs::vbOKOnly | icon, QLatin1Char(' ') + AppTitle);
    }
    if (logIt) LogLine(LogTimeText() + QStringLiteral(": "), english);
    if (kind == kCritical) TellIfUnattended(english);
}

// Only the message text is masked: the stamp's digits must survive whatever a password is.
void LogLine(const QString& stamp, const QString& text) {
    gLastLogText = HideSecrets(text);
    if (!modOptions::SaveLogFile) return;
    bool written = false;
    const QString failed = WriteLogLine(stamp + HideSecrets(text), &written);
    if (failed.isEmpty() || LogFailureReported) return;
    // Reported once per run. A log that cannot be written never cuts an unload short: the
    // report leaves ErrorShown as it was.
    LogFailureReported = true;
    const bool errorShown = ErrorShown;
    const QString failure = QStringLiteral("Log File Failure : ") + failed;
    // A log that still takes lines (only its move to the backup failed) says it too, where a
    // run without boxes is read.
    if (written) (void)WriteLogLine(LogTimeText() + QStringLiteral(": ") + failure);
    Show(failure, failure, QString(), QString(), kCritical, false);
    ErrorShown = errorShown;
}

}  // namespace

QString HideSecrets(QString text) {
    QStringList secrets;
    auto add = [&secrets](const QString& secret) {
        if (secret.size() >= kShortestSecret && !secrets.contains(secret)) secrets << secret;
    };
    for (int slot = 1; slot <= modVeloMinerSettings::kSlots; ++slot)
        add(modVeloMinerSettings::LoggerPassword[slot]);
    add(modOptions::SMTPPassword);
    add(modOptions::FTPPassword);
    // The longest first, so a password that holds another one is hidden whole.
    std::stable_sort(secrets.begin(), secrets.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : secrets)
        MaskWholeTokens(text, secret);
    return text;
}

QString LogTimeText() {
    const QDateTime now = QDateTime::currentDateTime();
    return QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("HH:mm:ss"));
}

void ShowMessage(const QString& english, const QString& language, const QString& englishBox,
                 const QString& languageBox, int kind) {
    Show(english, language, englishBox, languageBox, kind, true);
}

void ShowStatus(const QString& text) {
    if (!SmartVisible || !frmSmart::isLoaded()) return;
    frmSmart::instance().ShowStatusText(QStringLiteral("-> ") + HideSecrets(text));
    if (!modRS232::PortSearchRunning) modReply::Delay(500);
}

void AppendToLogFile(const QString& line) {
    const qsizetype stamp = StampLength(line);
    LogLine(line.left(stamp), line.mid(stamp));
}

void LogBeforeOptions(const QString& text) {
    gLastLogText = text;
    QFile log;
    // The program ends after this line: a log that cannot be written has no one to tell.
    if (!OpenLog(log, modAppPath::AppPath + kLogName).isEmpty()) return;
    log.write((LogTimeText() + QStringLiteral(": ") + text).toUtf8() + "\r\n");
}

void TellIfUnattended(const QString& english) {
    if (platform::Dialogs::Unattended()) platform::Dialogs::TellErrorOutput(HideSecrets(english));
}

void TellEndIfUntold(int code) {
    if (code == 0 || !platform::Dialogs::Unattended() || platform::Dialogs::ToldErrorOutput()) return;
    platform::Dialogs::TellErrorOutput(gLastLogText.isEmpty() ? QStringLiteral("ended with the exit code ") +
                                                                    QString::number(code)
                                                              : gLastLogText);
}

void AssertFailure(const QString& text) {
    ShowMessage(QStringLiteral("Assertion Failure : ") + text, QStringLiteral("Assertion Failure"), QString(),
                QString(), kCritical);
    platform::EndProgram(1);
}

}  // namespace modMessages
