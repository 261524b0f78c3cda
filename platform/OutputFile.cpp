// file-door-file: the output files' writer: appends with O_NOFOLLOW, and whole files replaced
// through a new file renamed over the name.
#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/TextFile.h"

namespace platform {

namespace {
extern "C" void NoteFileSizeLimit(int /*signo*/) {}
}  // namespace

void FailWritesPastTheFileSizeLimit() {
    // Caught, not ignored: a program this one starts gets the signal's default back.
    struct sigaction action {};
    action.sa_handler = NoteFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why nothing may be written at the name: a symbolic link, or anything but a plain file.
// Empty when a plain file or nothing stands there.
QString RefusalAt(const QByteArray& name) {
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return QString();
    if (S_ISLNK(st.st_mode)) return kSymbolicLinkRefused;
    return S_ISREG(st.st_mode) ? QString() : kNotAFileRefused;
}

// The permissions a new file gets from open(2) with 0666.
unsigned NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::optional<OutputFolderProblem> MakeOutputFolders(const QString& base, const QStringList& levels,
                                                     OutputFolder* held) {
    QString path = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    auto problem = [&path](const QString& reason) { return OutputFolderProblem{path, reason}; };
    // The base and the folders on the way, made as walked: another user's link there is refused.
    if (const QString why = MakeFolders(path); !why.isEmpty()) return problem(why);
    QString reason;
    OutputFolder folder = OutputFolder::Open(path, &reason);
    if (!folder.isOpen()) return problem(reason);
    if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0) return problem(SystemReason(errno));
    // Each level made and entered inside the one before, never through a link.
    for (const QString& level : levels) {
        path += level + QLatin1Char('/');
        folder = folder.enter(level, true, &reason);
        if (!folder.isOpen()) return problem(reason);
    }
    if (held) *held = folder;
    return std::nullopt;
}

QString OpenOutputFile(QFile& file, QIODevice::OpenMode mode, bool ownOnly) {
    // The name is first opened without following a link and without waiting (a pipe waits
    // for its other end), made when missing, and must hold a plain file. Then the toolkit
    // opens it, for reading too, which a pipe put in its place meanwhile cannot hold up; the
    // two must be the one file, so a link or anything else put there between them is refused
    // before anything is written.
    const QByteArray name = QFile::encodeName(file.fileName());
    if (const QString refused = RefusalAt(name); !refused.isEmpty()) return refused;
    const int checked =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (checked < 0) {
        const int error = errno;
        const QString refused = RefusalAt(name);
        return refused.isEmpty() ? SystemReason(error) : refused;
    }
    struct stat expected {};
    const bool known = ::fstat(checked, &expected) == 0;
    const int statError = errno;
    ::close(checked);
    if (!known) return SystemReason(statError);
    if (!S_ISREG(expected.st_mode)) return kNotAFileRefused;
    if (ownOnly && expected.st_uid != ::geteuid()) return kNotOwnRefused;
    if (!file.open(mode | QIODevice::ReadOnly)) return file.errorString();
    struct stat opened {};
    if (::fstat(static_cast<int>(file.handle()), &opened) != 0 || opened.st_dev != expected.st_dev ||
        opened.st_ino != expected.st_ino) {
        file.close();
        const QString refused = RefusalAt(name);
        return refused.isEmpty() ? kSymbolicLinkRefused : refused;
    }
    return QString();
}

QString OpenOutputForReading(QFile& file, const QString& path, QIODevice::OpenMode extra) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return QString();
        const QString refused = RefusalAt(name);
        return refused.isEmpty() ? SystemReason(error) : refused;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return SystemReason(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return kNotAFileRefused;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return QString();
}

QString MoveOutputFile(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat st {};
    if (::lstat(source.constData(), &st) != 0) return SystemReason(errno);
    if (const QString refused = RefusalAt(source); !refused.isEmpty()) return refused;
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        // A file system that cannot refuse to replace: the name is checked first instead.
        if (error != EINVAL) return SystemReason(error);
        if (::lstat(target.constData(), &st) == 0) return SystemReason(EEXIST);
        if (::rename(source.constData(), target.constData()) != 0) return SystemReason(errno);
    }
    const int folder = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return SystemReason(errno);
    const int synced = ::fsync(folder);
    const int error = errno;
    ::close(folder);
    return synced == 0 ? QString() : SystemReason(error);
}

OutputReplacement::OutputReplacement(const QString& path) : path_(path) {}

OutputReplacement::OutputReplacement(const OutputFolder& folder, const QString& name, const QString& path,
                                     const QString& folderReason, LinkAtName link)
    : path_(path), inFolder_(true), folder_(folder), folderReason_(folderReason), link_(link), name_(name) {}

OutputReplacement::~OutputReplacement() {
    cancel();
}

QString OutputReplacement::open() {
    if (inFolder_) {
        if (!folder_.isOpen()) return folderReason_.isEmpty() ? QStringLiteral("No folder") : folderReason_;
        const FolderEntry old = folder_.entry(name_);
        if (old.kind == FolderEntry::Kind::Link && link_ == LinkAtName::Refused) return kSymbolicLinkRefused;
        if (old.kind != FolderEntry::Kind::None && old.kind != FolderEntry::Kind::File &&
            old.kind != FolderEntry::Kind::Link)
            return kNotAFileRefused;
        mode_ = old.kind == FolderEntry::Kind::File ? old.mode : NewFileMode();
        QString reason;
        int fd = -1;
        // A name another file took meanwhile is tried again with other digits. Only this user
        // may read the new file until it has its permissions.
        for (int tries = 0; fd < 0 && tries < 8; ++tries) {
            newName_ = NewFileName(name_);
            fd = folder_.create(newName_, &reason, 0600);
            if (fd < 0 && folder_.entry(newName_).kind == FolderEntry::Kind::None) break;
        }
        if (fd < 0) return reason;
        // Held while it is written, so that no program takes it for one left by a writer that
        // ended midway (DropLeftNewFiles).
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            folder_.remove(newName_);
            return file_.errorString();
        }
        open_ = true;
        return QString();
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(path_).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return kSymbolicLinkRefused;
        if (!S_ISREG(st.st_mode)) return kNotAFileRefused;
        mode_ = st.st_mode & 07777;
    } else {
        mode_ = NewFileMode();
    }
    const QFileInfo info(path_);
    temp_.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                          QStringLiteral(".XXXXXX"));
    if (!temp_.open()) return temp_.errorString();
    open_ = true;
    return QString();
}

QString OutputReplacement::commit(int* kept) {
    if (kept) *kept = -1;
    if (!open_) return QStringLiteral("Not open");
    if (inFolder_) {
        QString reason;
        const int fd = static_cast<int>(file_.handle());
        struct stat st {};
        if (!file_.flush())
            reason = file_.errorString();
        else if (::fchmod(fd, mode_) != 0 || ::fsync(fd) != 0 || ::fstat(fd, &st) != 0)
            reason = SystemReason(errno);
        const int keptFd = reason.isEmpty() && kept ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        if (reason.isEmpty() && kept && keptFd < 0) reason = SystemReason(errno);
        // Takes the name whatever stands there, a link planted meanwhile too, never writing
        // through it; still held until then.
        if (reason.isEmpty()) reason = folder_.rename(newName_, name_);
        file_.close();
        if (!reason.isEmpty()) {
            if (keptFd >= 0) ::close(keptFd);
            cancel();
            return reason;
        }
        written_ = FolderEntry();
        written_.kind = FolderEntry::Kind::File;
        written_.device = st.st_dev;
        written_.inode = st.st_ino;
        written_.size = st.st_size;
        written_.owner = st.st_uid;
        written_.links = st.st_nlink;
        written_.mode = mode_;
        if (kept) *kept = keptFd;
        open_ = false;
        return QString();
    }
    if (!temp_.flush()) {
        const QString reason = temp_.errorString();
        cancel();
        return reason;
    }
    const int fd = static_cast<int>(temp_.handle());
    if (::fchmod(fd, mode_) != 0 || ::fsync(fd) != 0) {
        const QString reason = SystemReason(errno);
        cancel();
        return reason;
    }
    temp_.close();
    // rename(2) replaces whatever has the name, a link planted meanwhile too, and never
    // writes through it.
    if (::rename(QFile::encodeName(temp_.fileName()).constData(), QFile::encodeName(path_).constData()) !=
        0) {
        const QString reason = SystemReason(errno);
        cancel();
        return reason;
    }
    temp_.setAutoRemove(false);
    open_ = false;
    return QString();
}

void OutputReplacement::cancel() {
    if (!open_) return;
    open_ = false;
    if (inFolder_) {
        file_.close();
        (void)folder_.remove(newName_);
        return;
    }
    temp_.remove();
}

QString WriteOutputLines(const QString& path, const QStringList& lines) {
    OutputReplacement file(path);
    if (QString reason = file.open(); !reason.isEmpty()) return reason;
    if (!WriteAll(file.device(), JoinLines(lines))) return file.device().errorString();
    return file.commit();
}

}  // namespace platform
