#include "library/modInstall.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QSysInfo>

#include "library/modAppPath.h"
#include "library/modOptions.h"
#include "library/modSettingsFile.h"
#include "platform/DesktopLauncher.h"
#include "platform/Dialogs.h"
#include "platform/ProgramLauncher.h"
#include "platform/TextFile.h"
#include "platform/UserSetting.h"

namespace modInstall {

namespace {

constexpr qsizetype kShortestStamp = 4;
constexpr qsizetype kNullSearchSpan = 255;

QString StampLine() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // The locale's long time form without its time zone.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return QStringLiteral("KoHaul was installed on ") + locale.toString(now.date(), QLocale::ShortFormat) +
           QStringLiteral(" at ") + locale.toString(now.time(), timeFormat.trimmed()) + QLatin1Char('.');
}

}  // namespace

bool InstallFolderStamped(const QString& folder, QString* refused) {
    const QString path = QDir(folder).filePath(QStringLiteral("install.ini"));
    QString error;
    const auto lines = platform::ReadTextLines(path, &error);
    if (!lines && refused && !platform::NothingAt(path)) *refused = error;
    return lines && lines->value(0).size() >= kShortestStamp;
}

bool FirstRunNeeded(const QString& commandLine) {
    if (commandLine.contains(QLatin1Char('&'))) return false;
    // Without a stored folder the install folder is only the start folder standing in:
    // a stamp found there does not make the folder known to kohaul.
    if (!modAppPath::InstallFolderStored()) return true;
    QString refused;
    const bool stamped = InstallFolderStamped(modAppPath::AppPath, &refused);
    // A stamp that stands there and is refused (another user's link, a pipe) is said; the
    // folder is not set up again from here, which would record another install folder.
    if (!refused.isEmpty()) {
        modOptions::ReportUnreadable(QStringLiteral("The install stamp "),
                                     modAppPath::AppPath + QStringLiteral("install.ini"), refused,
                                     QStringLiteral("KoHaul Options does not set the folder up again"));
        return false;
    }
    return !stamped;
}

bool StampInstallFolder(const QString& folder) {
    return modOptions::WriteSettingsFile(QDir(folder).filePath(QStringLiteral("install.ini")), {StampLine()});
}

void InstallOnFirstRun() {
    const QString folder = QDir::currentPath();
    if (!StampInstallFolder(folder)) return;

    const QString key = platform::SettingKeyForFolder(folder);
    // A setting that could not be stored is told; this run still works in the folder.
    const bool stored = platform::SaveSetting(key, folder);
    if (!stored) {
        namespace dlg = platform::Dialogs;
        dlg::MsgBox(
            modSettingsFile::NotSavedText(platform::UserSettingsPath(), QString()) + QStringLiteral(".     "),
            dlg::vbOKOnly | dlg::vbExclamation, QStringLiteral(" veloMiner KoHaul"));
    }
    modAppPath::SetAppPath(stored ? platform::GetSetting(key) : folder);

    // Nothing to register here; the icons start the programs in the install folder: this
    // one, and kohaul as the programs find each other. They are a convenience: once one
    // cannot be placed, no further one is tried.
    if (platform::CreateDesktopLauncher(QStringLiteral("KoHaul Options"),
                                        platform::ProgramBesideUs(QStringLiteral("kohaulop")), {},
                                        modAppPath::AppPath)
            .isEmpty())
        return;
    const QString kohaul = QStringLiteral("kohaul");
    const QString found = platform::FindProgram(kohaul, modAppPath::AppPath);
    if (found.isEmpty()) {
        platform::ReportProgramFailure(platform::ProgramNotFoundText(kohaul, modAppPath::AppPath) +
                                           QStringLiteral(" No KoHaul icon was placed on the desktop.     "),
                                       QStringLiteral(" veloMiner KoHaul"));
        return;
    }
    (void)platform::CreateDesktopLauncher(QStringLiteral("KoHaul"), found, {}, modAppPath::AppPath);
}

QString GetWindowsVersionText() {
    return QSysInfo::prettyProductName() + QStringLiteral("\r\n") + QStringLiteral("Version Number = ") +
           QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() + QStringLiteral("\r\n");
}

QString TrimAtNull(QString& text) {
    const qsizetype null = text.left(kNullSearchSpan).indexOf(QChar(0));
    if (null >= 0) text.truncate(null);
    return text;
}

}  // namespace modInstall
