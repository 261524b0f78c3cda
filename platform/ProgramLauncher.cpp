#include "platform/ProgramLauncher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <cstdio>

#include "platform/Dialogs.h"

namespace platform {
namespace {
RecordedLauncher*& ActiveRecorder() {
    static RecordedLauncher* recorder = nullptr;
    return recorder;
}
}  // namespace

bool RecordedLaunch(const Launch& launch) {
    if (auto* recorder = ActiveRecorder()) {
        recorder->record(launch);
        return true;
    }
    const QString logPath = LaunchLogPath();
    if (logPath.isEmpty()) return false;
    Dialogs::AppendToLog(logPath, FormatForLaunchLog(launch).toUtf8());
    return true;
}

QString LaunchLogPath() {
    return QString::fromLocal8Bit(qgetenv("KOHAUL_LAUNCH_LOG"));
}

QString FormatForLaunchLog(const Launch& launch) {
    QJsonObject line;
    if (launch.program.isEmpty()) {
        line[QStringLiteral("open")] = launch.openedPath;
    } else {
        line[QStringLiteral("program")] = launch.program;
        line[QStringLiteral("arguments")] = QJsonArray::fromStringList(launch.arguments);
        line[QStringLiteral("folder")] = launch.workingFolder;
        line[QStringLiteral("style")] = launch.style == WindowStyle::MinimizedWithFocus
                                            ? QStringLiteral("minimized")
                                            : QStringLiteral("normal");
    }
    return QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

RecordedLauncher::RecordedLauncher() {
    ActiveRecorder() = this;
}
RecordedLauncher::~RecordedLauncher() {
    if (ActiveRecorder() == this) ActiveRecorder() = nullptr;
}

bool StartProgram(const Launch& launch) {
    if (RecordedLaunch(launch)) return true;
    if (launch.program.isEmpty()) return false;
    return QProcess::startDetached(launch.program, launch.arguments, launch.workingFolder);
}

bool OpenWithDesktop(const QString& path) {
    Launch launch;
    launch.openedPath = path;
    if (RecordedLaunch(launch)) return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString ProgramBesideUs(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString FindProgram(const QString& name, const QString& installFolder) {
    QStringList candidates{ProgramBesideUs(name)};
    if (!installFolder.isEmpty()) candidates << QDir(installFolder).filePath(name);
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return candidate;
    }
    // A file of that name that cannot be run is still the one meant: starting it says why
    // it does not run, where "not found" would be wrong.
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile()) return candidate;
    return QString();
}

QString ProgramNotFoundText(const QString& name, const QString& installFolder) {
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    if (installFolder.isEmpty() || QDir(installFolder) == QDir(beside))
        return QStringLiteral("The program ") + name + QStringLiteral(" was not found in ") + beside +
               QLatin1Char('.');
    QString install = installFolder;
    if (!install.endsWith(QLatin1Char('/'))) install += QLatin1Char('/');
    return QStringLiteral("The program ") + name + QStringLiteral(" was found neither in ") + beside +
           QStringLiteral(" nor in the install folder ") + install + QLatin1Char('.');
}

void ReportProgramFailure(const QString& text, const QString& title) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(text.trimmed()));
    std::fflush(stderr);
    Dialogs::MsgBox(text, Dialogs::vbOKOnly | Dialogs::vbCritical, title);
}

}  // namespace platform
