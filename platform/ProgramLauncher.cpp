#include "platform/ProgramLauncher.h"

#include <fcntl.h>
#include <unistd.h>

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
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Dialogs.h"
#include "platform/OutputFolder.h"
#include "platform/PathWalk.h"
#include "platform/SmallFile.h"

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

HeldProgram::~HeldProgram() {
    if (fd_ >= 0) ::close(fd_);
}

QString StartedPath(const Launch& launch) {
    return launch.held ? QStringLiteral("/proc/self/fd/%1").arg(launch.held->fd()) : launch.program;
}

PassHeldProgram::PassHeldProgram(const Launch& launch) : fd_(launch.held ? launch.held->fd() : -1) {
    if (fd_ >= 0) ::fcntl(fd_, F_SETFD, ::fcntl(fd_, F_GETFD) & ~FD_CLOEXEC);
}

PassHeldProgram::~PassHeldProgram() {
    if (fd_ >= 0) ::fcntl(fd_, F_SETFD, ::fcntl(fd_, F_GETFD) | FD_CLOEXEC);
}

HeldWorkingFolder::HeldWorkingFolder(const Launch& launch) {
    if (launch.workingFolder.isEmpty()) return;
    at_ = WalkToFolder(launch.workingFolder);
    if (!at_.ok()) why_ = launch.workingFolder + QStringLiteral(": ") + at_.reason();
}

QString HeldWorkingFolder::path() const {
    return at_.ok() ? QStringLiteral("/proc/self/fd/%1").arg(at_.folder()) : QString();
}

bool StartProgram(const Launch& launch, QString* why) {
    if (RecordedLaunch(launch)) return true;
    if (launch.program.isEmpty()) return false;
    const HeldWorkingFolder folder(launch);
    if (!folder.ok()) {
        if (why) *why = folder.why();
        return false;
    }
    const PassHeldProgram pass(launch);
    return QProcess::startDetached(StartedPath(launch), launch.arguments, folder.path());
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

QString ProgramRefusal(const struct stat& st, const QString& path) {
    if (!S_ISREG(st.st_mode)) return QStringLiteral("it is no plain file");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to ") + UserName(st.st_uid) + QStringLiteral(", not to you");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("others may change it (chmod go-w ") + path +
               QStringLiteral(" makes it yours alone)");
    if ((st.st_mode & S_IXUSR) == 0) return QStringLiteral("it is not executable");
    return QString();
}

FoundProgram LookInInstallFolder(const QString& name, const QString& installFolder) {
    FoundProgram found;
    const QString path = QDir(installFolder).filePath(name);
    const WalkedName at = WalkToName(path);
    if (!at.ok()) {
        if (at.error() != ENOENT) found.passedOver = at.reason();
        return found;
    }
    const int fd =
        ::openat(at.folder(), at.name().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            found.passedOver = kNotOwnRefused;
        else if (errno != ENOENT)
            found.passedOver = QString::fromLocal8Bit(std::strerror(errno));
        return found;
    }
    auto held = std::make_shared<const HeldProgram>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        found.passedOver = QString::fromLocal8Bit(std::strerror(errno));
        return found;
    }
    found.passedOver = ProgramRefusal(st, path);
    // A file of the user's own that no one else may change is the one meant even where it
    // cannot be run: starting it says why it does not run, where "not found" would be wrong.
    const bool ownAlone =
        S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (found.passedOver.isEmpty() || ownAlone) {
        found.passedOver.clear();
        found.path = path;
        found.held = std::move(held);
        found.runs = (st.st_mode & S_IXUSR) != 0;
    }
    return found;
}

FoundProgram LookForProgram(const QString& name, const QString& installFolder) {
    const QString beside = ProgramBesideUs(name);
    const QFileInfo besideInfo(beside);
    FoundProgram found;
    if (besideInfo.isFile() && besideInfo.isExecutable()) {
        found.path = beside;
        return found;
    }
    if (!installFolder.isEmpty()) found = LookInInstallFolder(name, installFolder);
    // A file of that name that cannot be run is still the one meant, beside us first:
    // starting it says why it does not run, where "not found" would be wrong.
    if ((found.path.isEmpty() || !found.runs) && besideInfo.isFile()) {
        found = FoundProgram();
        found.path = beside;
    }
    return found;
}

QString FindProgram(const QString& name, const QString& installFolder) {
    return LookForProgram(name, installFolder).path;
}

QString ProgramNotFoundText(const QString& name, const QString& installFolder) {
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    if (installFolder.isEmpty() || QDir(installFolder) == QDir(beside))
        return QStringLiteral("The program ") + name + QStringLiteral(" was not found in ") + beside +
               QLatin1Char('.');
    QString install = installFolder;
    if (!install.endsWith(QLatin1Char('/'))) install += QLatin1Char('/');
    const QString passedOver = LookInInstallFolder(name, installFolder).passedOver;
    return QStringLiteral("The program ") + name + QStringLiteral(" was found neither in ") + beside +
           QStringLiteral(" nor in the install folder ") + install + QLatin1Char('.') +
           (passedOver.isEmpty()
                ? QString()
                : QStringLiteral(" The ") + name + QStringLiteral(" there was passed over: ") + passedOver +
                      QLatin1Char('.'));
}

void ReportProgramFailure(const QString& text, const QString& title) {
    // Where no one sees the box, it goes to standard error itself.
    if (!Dialogs::Unattended()) Dialogs::TellErrorOutput(text.trimmed());
    Dialogs::MsgBox(text, Dialogs::vbOKOnly | Dialogs::vbCritical, title);
}

}  // namespace platform
