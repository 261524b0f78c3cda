// file-door-file: the lock code: a program's lock file made new (O_EXCL, never through a link)
// and removed only while it is still the one held.
#include "platform/ProgramLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/SmallFile.h"

namespace platform {
namespace {

// A lock file holds three short lines; anything larger is none.
constexpr qint64 kMaxLockBytes = 4096;
// A lock that names no process and that no process holds (a power cut right after it was
// made leaves one) is taken over once it is this old: until then a program may be making it.
constexpr qint64 kMakingSeconds = 5;
// Tries at the name while others make, take over or let go of the lock at the same moment.
constexpr int kAttempts = 20;
// Tries to hold a lock just made while another program looks at it (2 ms apart: a second).
constexpr int kHoldTries = 500;

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void PauseMilliseconds(long ms) {
    timespec pause{0, ms * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// The open file is still the one at the name in the folder.
bool SameFile(int fd, const WalkedName& at) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(at.folder(), at.name().constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The name in the folder goes.
int Unlink(const WalkedName& at) {
    return ::unlinkat(at.folder(), at.name().constData(), 0);
}

QString ThisComputer() {
    return QSysInfo::machineHostName();
}

// A computer's name as a message shows it: what a name may hold, and not too much of it.
QString ShownComputer(const QString& name) {
    QString shown;
    for (const QChar c : name)
        if (c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_') shown += c;
    return shown.left(64);
}

struct Named {
    qint64 pid = 0;    // 0: the file names no process
    QString computer;  // empty: this computer, or none named
};

// The lock file's lines: the process, its program, its computer.
Named ReadNamed(int fd) {
    const QList<QByteArray> lines = ReadSmallFile(fd, kMaxLockBytes).split('\n');
    Named named;
    bool number = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&number);
    if (!number || pid <= 0) return named;
    named.pid = pid;
    const QString computer = QString::fromUtf8(lines.value(2).trimmed());
    if (!computer.isEmpty() && computer != ThisComputer()) {
        named.computer = ShownComputer(computer);
        if (named.computer.isEmpty()) named.computer = QStringLiteral("?");
    }
    return named;
}

enum class Hold { Held, Busy, NoLocks };

// Holds the lock file just made; another program may be looking at it for a moment.
Hold HoldMade(int fd) {
    for (int tries = 0; tries < kHoldTries; ++tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Hold::Held;
        if (errno != EWOULDBLOCK && errno != EINTR) return Hold::NoLocks;
        PauseMilliseconds(2);
    }
    return Hold::Busy;
}

}  // namespace

ProgramLock::ProgramLock(const QString& path) : path_(path) {}

ProgramLock::~ProgramLock() {
    unlock();
}

ProgramLock::Outcome ProgramLock::tryLock() {
    holderPid_ = 0;
    holderComputer_.clear();
    refusal_.clear();
    if (fd_ >= 0) return Outcome::Taken;
    at_ = WalkToName(path_, false);
    if (!at_.ok()) {
        // Another user's link on the way: the folder is not reached, whatever it holds.
        if (at_.error() != 0) return Outcome::Unavailable;
        refusal_ = QStringLiteral("not reached: ") + at_.reason();
        return Outcome::HeldElsewhere;
    }
    const WalkedName& name = at_;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Made only where nothing stands: O_EXCL never follows a link, nor opens a pipe.
        const int fd = ::openat(name.folder(), name.name().constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) return Outcome::Unavailable;
            const Found found = examine();
            if (found == Found::Held) return Outcome::HeldElsewhere;
            if (found == Found::Unavailable) return Outcome::Unavailable;
            continue;
        }
        const Hold hold = HoldMade(fd);
        if (hold == Hold::NoLocks) {
            // A file system that keeps no locks: no lock can be made here.
            if (SameFile(fd, name)) Unlink(name);
            ::close(fd);
            return Outcome::Unavailable;
        }
        // Looked at by another program for longer than a moment: made again, so that no file
        // of this one stands in its own way. Taken over meanwhile: look again.
        if (hold == Hold::Busy || !SameFile(fd, name)) {
            if (hold == Hold::Busy && SameFile(fd, name)) Unlink(name);
            ::close(fd);
            continue;
        }
        // Readable by every user of a shared folder, so that their programs see it held.
        ::fchmod(fd, 0644);
        const QByteArray lines = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                 QCoreApplication::applicationName().toUtf8() + '\n' +
                                 ThisComputer().toUtf8() + '\n';
        // What the file names serves messages only: the hold is the lock on the open file.
        [[maybe_unused]] const ssize_t written = ::write(fd, lines.constData(), lines.size());
        fd_ = fd;
        return Outcome::Taken;
    }
    return Outcome::HeldElsewhere;
}

ProgramLock::Found ProgramLock::examine() {
    const SmallFile file = OpenSmallFileAt(at_.folder(), at_.name(), kMaxLockBytes);
    switch (file.state) {
        case SmallFile::State::Missing:
            return Found::Changed;
        case SmallFile::State::Changed:
            PauseMilliseconds(1);
            return Found::Changed;
        case SmallFile::State::NotPlain:
            refusal_ = file.kind() + QStringLiteral(", not a lock file");
            return Found::Held;
        case SmallFile::State::TooLarge:
            refusal_ =
                QString::number(file.info.st_size) + QStringLiteral(" bytes long, too long for a lock file");
            return Found::Held;
        case SmallFile::State::Unreadable:
            refusal_ = QStringLiteral("not readable (") + SystemReason(file.error) + QLatin1Char(')');
            return Found::Held;
        case SmallFile::State::Opened:
            break;
    }
    const Named named = ReadNamed(file.fd);
    holderPid_ = named.pid;
    holderComputer_ = named.computer;
    const auto found = [&file](Found result) {
        ::close(file.fd);
        return result;
    };
    // A process holds it (the system lets go of a process's hold when it ends, however).
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) return found(Found::Held);
    // Whether a process of another computer still runs cannot be told from here.
    if (!named.computer.isEmpty()) return found(Found::Held);
    // Naming no process: being made just now, unless it is older than making takes.
    const qint64 age =
        std::llabs(QDateTime::currentSecsSinceEpoch() - static_cast<qint64>(file.info.st_mtime));
    if (named.pid == 0 && age < kMakingSeconds) return found(Found::Held);
    // Left by a process of this computer that has ended, or by a power cut: removed while it
    // is held here, so no other program takes over the lock that replaces it.
    if (!SameFile(file.fd, at_)) return found(Found::Changed);
    if (Unlink(at_) != 0) {
        const int error = errno;
        if (error == ENOENT) return found(Found::Changed);
        // A folder where nothing can be removed is one where no lock can be made either.
        if (error == EROFS || error == EACCES) return found(Found::Unavailable);
        refusal_ = (named.pid > 0
                        ? QStringLiteral("the lock of a program that has ended (process %1)").arg(named.pid)
                        : QStringLiteral("a lock that names no program"));
        refusal_ += QStringLiteral(", and cannot be removed (") + SystemReason(error) + QLatin1Char(')');
        return found(Found::Held);
    }
    return found(Found::Removed);
}

QString ProgramLock::fileIdentity() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return QStringLiteral("0:0");
    return QString::number(st.st_dev) + QLatin1Char(':') + QString::number(st.st_ino);
}

void ProgramLock::unlock() {
    if (fd_ < 0) return;
    // Removed while still held, and only while it is still this lock's file.
    if (SameFile(fd_, at_)) Unlink(at_);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
