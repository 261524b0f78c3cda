#include "library/modInstall.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QSysInfo>

#include "library/modAppPath.h"
#include "platform/DesktopLauncher.h"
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

// The programs lie next to the running executable.
QString ProgramPath(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

}  // namespace

bool FirstRunNeeded(const QString& commandLine) {
    const QString stamp = platform::ReadFirstLine(modAppPath::AppPath + QStringLiteral("install.ini"));
    return stamp.size() < kShortestStamp && !commandLine.contains(QLatin1Char('&'));
}

void InstallOnFirstRun() {
    const QString folder = QDir::currentPath();
    if (!platform::WriteTextLines(QDir(folder).filePath(QStringLiteral("install.ini")), {StampLine()}))
        return;

    const QString key = platform::SettingKeyForFolder(folder);
    platform::SaveSetting(key, folder);
    modAppPath::SetAppPath(platform::GetSetting(key));

    // Nothing to register here; the icons start the programs in the install folder.
    if (platform::CreateDesktopLauncher(QStringLiteral("KoHaul Options"),
                                        ProgramPath(QStringLiteral("kohaulop")), {}, modAppPath::AppPath)
            .isEmpty())
        return;
    platform::CreateDesktopLauncher(QStringLiteral("KoHaul"), ProgramPath(QStringLiteral("kohaul")), {},
                                    modAppPath::AppPath);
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
