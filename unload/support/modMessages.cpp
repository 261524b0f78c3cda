#include "unload/support/modMessages.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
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

namespace {

const QString kMask = QStringLiteral("****");

// Writes one line to the log; false when any step failed.
bool WriteLogLine(const QString& line) {
    const QString path = modAppPath::AppPath + QStringLiteral("kohaul.log");
    {
        QFile touch(path);
        if (!touch.open(QIODevice::Append | QIODevice::WriteOnly)) return false;
    }
    const double limitBytes = modOptions::LogFileSize * 1024.0;
    if (static_cast<double>(QFile(path).size()) > limitBytes) {
        const QString backup = modAppPath::AppPath + QStringLiteral("kohaul.log.bak");
        if (QFile::exists(backup) && !QFile::remove(backup)) return false;
        if (!QFile::copy(path, backup)) return false;
        if (!QFile::remove(path)) return false;
    }
    QFile log(path);
    if (!log.open(QIODevice::Append | QIODevice::WriteOnly)) return false;
    const QByteArray bytes = line.toUtf8() + "\r\n";
    return log.write(bytes) == bytes.size() && log.flush();
}

void LogLine(const QString& line);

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
    if (kind != kStatusOnly && modOptions::ShowMessages) {
        const QString box = modLanguage::LanguageInUse ? languageBox : englishBox;
        platform::Dialogs::MsgBox(HideSecrets(box) + QStringLiteral(".     "),
                                  platform::Dialogs::vbOKOnly | icon, QLatin1Char(' ') + AppTitle);
    }
    if (logIt) LogLine(LogTimeText() + QStringLiteral(": ") + english);
}

void LogLine(const QString& line) {
    if (!modOptions::SaveLogFile || WriteLogLine(HideSecrets(line))) return;
    // The failure's own report is not logged, so a log that cannot be written gives one
    // critical message per line and no more.
    const QString failure = QStringLiteral("Log File Failure");
    Show(failure, failure, QString(), QString(), kCritical, false);
}

}  // namespace

QString HideSecrets(QString text) {
    auto hide = [&text](const QString& secret) {
        if (!secret.isEmpty()) text.replace(secret, kMask);
    };
    for (int slot = 1; slot <= modVeloMinerSettings::kSlots; ++slot)
        hide(modVeloMinerSettings::LoggerPassword[static_cast<size_t>(slot)]);
    hide(modOptions::SMTPPassword);
    hide(modOptions::FTPPassword);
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
    LogLine(line);
}

void AssertFailure(const QString& text) {
    ShowMessage(QStringLiteral("Assertion Failure : ") + text, QStringLiteral("Assertion Failure"), QString(),
                QString(), kCritical);
    platform::EndProgram(1);
}

}  // namespace modMessages
