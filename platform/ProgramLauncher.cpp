// program-door-file: the launcher itself: every program is started here as HoldProgram held it.
#include "platform/ProgramLauncher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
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
    if (!at_.ok())
        why_ = QStringLiteral("the working folder ") + launch.workingFolder + QStringLiteral(": ") +
               at_.reason();
}

QString HeldWorkingFolder::path() const {
    return at_.ok() ? QStringLiteral("/proc/self/fd/%1").arg(at_.folder()) : QString();
}

namespace {

bool StartHeld(Launch launch, QString* why, bool recorded) {
    if (launch.program.isEmpty()) return recorded && RecordedLaunch(launch);
    if (const QString refused = HoldProgram(launch); !refused.isEmpty()) {
        if (why) *why = refused;
        return false;
    }
    if (recorded && RecordedLaunch(launch)) return true;
    const HeldWorkingFolder folder(launch);
    if (!folder.ok()) {
        if (why) *why = folder.why();
        return false;
    }
    QProcess process;
    process.setProgram(StartedPath(launch));
    process.setArguments(launch.arguments);
    process.setWorkingDirectory(folder.path());
    // A helper's words are no message of ours, and what it starts by a bare name is looked
    // for only where no one else may change it.
    if (!recorded) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), HelperSearchPath().join(QLatin1Char(':')));
        process.setProcessEnvironment(environment);
    }
    const PassHeldProgram pass(launch);
    return process.startDetached();
}

}  // namespace

bool StartProgram(const Launch& launch, QString* why) {
    return StartHeld(launch, why, true);
}

bool StartHelper(const Launch& launch) {
    Launch helper = launch;
    if (helper.workingFolder.isEmpty()) helper.workingFolder = QStringLiteral("/");
    return StartHeld(helper, nullptr, false);
}

QStringList HelperSearchPath() {
    QStringList folders;
    for (const QString& folder : qEnvironmentVariable("PATH").split(QLatin1Char(':')))
        if (QDir::isAbsolutePath(folder) && !folders.contains(folder) && FolderRefusal(folder).isEmpty())
            folders << folder;
    return folders;
}

QString FindHelper(const QString& name, QString* why) {
    // No folder at all is none to look in (Qt's own search would take the whole PATH).
    const QStringList folders = HelperSearchPath();
    const QString found = folders.isEmpty() ? QString() : QStandardPaths::findExecutable(name, folders);
    if (found.isEmpty() && why) {
        const QString anywhere = QStandardPaths::findExecutable(name);
        if (!anywhere.isEmpty())
            *why = name + QStringLiteral(" (") + anywhere + QStringLiteral(") was passed over: ") +
                   FolderRefusal(QFileInfo(anywhere).absolutePath());
    }
    return found;
}

bool OpenWithDesktop(const QString& path, QString* why) {
    Launch launch;
    launch.openedPath = path;
    if (RecordedLaunch(launch)) return true;
    // Never through Qt's own opener, which takes the first xdg-open on the PATH, wherever it
    // stands, and hands it the PATH as it is.
    Launch opener;
    opener.program = FindHelper(QStringLiteral("xdg-open"), why);
    if (opener.program.isEmpty()) return false;
    const FoundProgram found = ProgramToStart(opener.program);
    if (!found.runs) {
        if (why)
            *why = QStringLiteral("xdg-open (") + opener.program + QStringLiteral(") was not started: ") +
                   found.refused;
        return false;
    }
    opener.held = found.held;
    opener.arguments = {path};
    return StartHelper(opener);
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

namespace {

// The advice that makes a file or folder the user's alone, after what is wrong with it.
QString MayChange(const QString& what, const QString& path, uid_t owner) {
    return QStringLiteral("others may change ") + what +
           (owner == ::geteuid()
                ? QStringLiteral(" (chmod go-w ") + path + QStringLiteral(" makes it yours alone)")
                : QStringLiteral(" (it is root's: only root can change that)"));
}

QString NotOursText(uid_t owner) {
    return QStringLiteral(" belongs to ") + UserName(owner) + QStringLiteral(", not to you or root");
}

// Why a walk that asks what a program's way asks did not get there.
QString WayRefusal(const walk::Reached& at) {
    const QString where = QFile::decodeName(QByteArray::fromStdString(at.refusedAt));
    if (at.unsafe.found)
        return (at.unsafe.owner != ::geteuid() && at.unsafe.owner != 0)
                   ? QStringLiteral("the folder ") + where + NotOursText(at.unsafe.owner)
                   : MayChange(QStringLiteral("the folder ") + where, where, at.unsafe.owner);
    if (at.othersLink && at.atName)
        return QStringLiteral("it is another user's link, and only yours or root's is followed");
    if (at.othersLink) return OthersLinkOnTheWay(where);
    return QString::fromLocal8Bit(std::strerror(at.error));
}

}  // namespace

QString FolderRefusal(const QString& folder) {
    const walk::Reached at = walk::ToFolder(
        QFile::encodeName(QDir::current().absoluteFilePath(folder)).toStdString(), false, walk::Ask::Program);
    return at.ok() ? QString() : WayRefusal(at);
}

namespace {

// As many interpreters, each named by the one before, as the system follows.
constexpr int kMostInterpreters = 4;

FoundProgram ProgramToStartAt(const QString& given, int interpreters);

// Why the interpreter the held file's first line names ("#!/bin/sh -e": /bin/sh), which the
// system starts in its place, may not be started by the rule of ProgramToStart; empty for a
// file that names none (a program of its own) or one that may.
QString InterpreterRefusalAt(int held, int interpreters) {
    // Read through the file held, never by its name again: a plain file, so no wait.
    const int fd = ::open(QStringLiteral("/proc/self/fd/%1").arg(held).toLatin1().constData(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char head[256];  // as much of the first line as the system reads
    const ssize_t size = fd < 0 ? -1 : ::pread(fd, head, sizeof head, 0);
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (size < 0)
        return QStringLiteral("it cannot be read (") + QString::fromLocal8Bit(std::strerror(error)) +
               QStringLiteral("), so the interpreter it may name cannot be looked at");
    QByteArray line(head, size);
    if (!line.startsWith("#!")) return QString();
    line = line.mid(2);
    line.truncate(line.indexOf('\n') < 0 ? line.size() : line.indexOf('\n'));
    qsizetype from = 0;
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t'))
        ++from;
    qsizetype to = from;
    while (to < line.size() && line[to] != ' ' && line[to] != '\t')
        ++to;
    const QString interpreter = QFile::decodeName(line.mid(from, to - from));
    if (interpreter.isEmpty()) return QString();
    const QString its = QStringLiteral("its interpreter ") + interpreter;
    if (!QDir::isAbsolutePath(interpreter))
        return its + QStringLiteral(
                         " is named without its full path, and would be looked for in the folder it "
                         "starts in");
    if (interpreters >= kMostInterpreters)
        return its + QStringLiteral(" leads through more interpreters than the system follows");
    const FoundProgram found = ProgramToStartAt(interpreter, interpreters + 1);
    if (found.path.isEmpty())
        return its + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENOENT));
    return found.runs ? QString() : its + QStringLiteral(" may not be started: ") + found.refused;
}

FoundProgram ProgramToStartAt(const QString& given, int interpreters) {
    FoundProgram found;
    const QString path = QDir::current().absoluteFilePath(given);
    const walk::Reached at = walk::ToName(QFile::encodeName(path).toStdString(), true, walk::Ask::Program);
    if (!at.ok()) {
        if (at.error == ENOENT) return found;
        found.path = path;
        found.refused = WayRefusal(at);
        return found;
    }
    found.path = path;
    // O_PATH: nothing stands open that could wait (a pipe) or act (a device); the file looked
    // at is what is started.
    const int fd = ::openat(at.folder, at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (errno == ENOENT) return FoundProgram();
        found.refused = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return found;
    }
    auto held = std::make_shared<const HeldProgram>(fd);
    if (!S_ISREG(st.st_mode))
        found.refused = S_ISLNK(st.st_mode)
                            ? QStringLiteral("it is a symbolic link that changed as it was looked at")
                            : QStringLiteral("it is no plain file");
    else if (st.st_uid != ::geteuid() && st.st_uid != 0)
        found.refused = QStringLiteral("it") + NotOursText(st.st_uid);
    else if (!walk::OursAlone(st))
        found.refused = MayChange(QStringLiteral("it"), path, st.st_uid);
    else if ((st.st_mode & (st.st_uid == ::geteuid() ? S_IXUSR : S_IXGRP | S_IXOTH)) == 0)
        found.refused = QStringLiteral("it is not executable");
    else
        found.refused = InterpreterRefusalAt(held->fd(), interpreters);
    if (!found.refused.isEmpty()) return found;
    found.held = std::move(held);
    found.runs = true;
    return found;
}

}  // namespace

QString InterpreterRefusal(int held) {
    return InterpreterRefusalAt(held, 0);
}

FoundProgram ProgramToStart(const QString& given) {
    return ProgramToStartAt(given, 0);
}

QString HoldProgram(Launch& launch) {
    if (launch.held || launch.program.isEmpty()) return QString();
    const FoundProgram found = ProgramToStart(launch.program);
    if (found.path.isEmpty()) return QString::fromLocal8Bit(std::strerror(ENOENT));
    if (!found.runs) return found.refused;
    launch.held = found.held;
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
    // A script of the user's own runs only where its interpreter may: no file of it is the one meant.
    if (found.passedOver.isEmpty()) {
        found.passedOver = InterpreterRefusal(fd);
        if (!found.passedOver.isEmpty()) return found;
    }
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
    const FoundProgram beside = ProgramToStart(ProgramBesideUs(name));
    if (beside.runs) return beside;
    FoundProgram found;
    if (!installFolder.isEmpty()) found = LookInInstallFolder(name, installFolder);
    if (found.runs) return found;
    // The one meant where none may run, beside us first: starting it says why it does not
    // run, where "not found" would be wrong.
    if (!beside.path.isEmpty()) {
        FoundProgram meant = beside;
        meant.passedOver = found.passedOver;
        return meant;
    }
    return found;
}

QString FindProgram(const QString& name, const QString& installFolder) {
    const FoundProgram found = LookForProgram(name, installFolder);
    return found.runs ? found.path : QString();
}

QString ProgramNotFoundText(const QString& name, const QString& installFolder) {
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const FoundProgram besideProgram = ProgramToStart(ProgramBesideUs(name));
    const QString besideWhy = besideProgram.runs ? QString() : besideProgram.refused;
    const auto passedOverText = [&name](const QString& where, const QString& why) {
        return why.isEmpty() ? QString()
                             : QStringLiteral(" The ") + name + where + QStringLiteral(" was passed over: ") +
                                   why + QLatin1Char('.');
    };
    const QString installWhy =
        installFolder.isEmpty() ? QString() : LookInInstallFolder(name, installFolder).passedOver;
    if (installFolder.isEmpty() || QDir(installFolder) == QDir(beside))
        return QStringLiteral("The program ") + name + QStringLiteral(" was not found in ") + beside +
               QLatin1Char('.') +
               passedOverText(QStringLiteral(" there"), installWhy.isEmpty() ? besideWhy : installWhy);
    QString install = installFolder;
    if (!install.endsWith(QLatin1Char('/'))) install += QLatin1Char('/');
    return QStringLiteral("The program ") + name + QStringLiteral(" was found neither in ") + beside +
           QStringLiteral(" nor in the install folder ") + install + QLatin1Char('.') +
           passedOverText(QStringLiteral(" there"), installWhy) +
           passedOverText(QStringLiteral(" in ") + beside, besideWhy);
}

void ReportProgramFailure(const QString& text, const QString& title) {
    // Where no one sees the box, it goes to standard error itself.
    if (!Dialogs::Unattended()) Dialogs::TellErrorOutput(text.trimmed());
    Dialogs::MsgBox(text, Dialogs::vbOKOnly | Dialogs::vbCritical, title);
}

}  // namespace platform
