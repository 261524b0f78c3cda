#include "platform/SerialLock.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/LockHolder.h"
#include "platform/SmallFile.h"

namespace platform {

namespace {

// Where a port's lock goes: the first of these folders this user may read and write (else
// the last it may read), as the system's other programs look for one.
const char* const kLockFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                    "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// The program of a running process: the name of its executable.
QString ProgramOf(qint64 pid) {
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return exe.isEmpty() ? ProcessName(pid) : QFileInfo(exe).fileName();
}

// The names a running process goes by: its executable's (without the mark of one replaced
// since it started), its own (the kernel keeps 15 characters of it) and the first word of its
// command line. Those the system does not show this user are left out.
QStringList NamesOf(qint64 pid) {
    QStringList names;
    QString exe = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
    exe.remove(QStringLiteral(" (deleted)"));
    names << exe << ProcessName(pid);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly))
        names << QFileInfo(QFile::decodeName(cmdline.read(4096).split('\0').value(0))).fileName();
    names.removeAll(QString());
    return names;
}

// The kernel's name of a process: the first 15 characters of its program's.
constexpr qsizetype kProcessNameChars = 15;

// A lock file holds a few short lines; anything larger is none.
constexpr qint64 kMaxLockBytes = 4096;

// A lock of four bytes with a zero among them is no text: the process number in this
// machine's order, as some older programs write it.
bool BinaryLock(const QByteArray& bytes) {
    return bytes.size() == 4 && bytes.contains('\0');
}

// The process a lock file's contents name: the number that leads its first line, as every
// program writes it ("1234\nprogram\nhost\n", "      1234\n", "      1234 minicom root\n",
// "1234 kermit\n"), or the binary form. 0 when they name none: an empty file, or one being
// written this moment.
qint64 LockPid(const QByteArray& bytes) {
    if (BinaryLock(bytes)) {
        qint32 binary = 0;
        std::memcpy(&binary, bytes.constData(), sizeof binary);
        return binary;
    }
    const QByteArray line = bytes.left(bytes.indexOf('\n'));
    const char* begin = line.constData();
    const char* const end = begin + line.size();
    while (begin != end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    qint32 pid = 0;
    const auto [next, error] = std::from_chars(begin, end, pid);
    // The number must stand whole: followed by a blank, or by the end of its line.
    if (error != std::errc() || (next != end && *next != ' ' && *next != '\t' && *next != '\r')) return 0;
    return std::max(pid, 0);
}

// The program a lock file names beside its number: the word after the number on the first
// line ("      1234 minicom root"), else the second line ("1234\nprogram\nhost"); empty when it
// names none.
QString LockProgram(const QByteArray& bytes) {
    if (BinaryLock(bytes)) return QString();
    const QList<QByteArray> lines = bytes.split('\n');
    const QList<QByteArray> words = lines.value(0).simplified().split(' ');
    const QByteArray named = words.size() > 1 ? words.value(1) : lines.value(1).trimmed();
    return QFileInfo(QString::fromLocal8Bit(named)).fileName();
}

bool Running(qint64 pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Whether the process a lock names still holds the port: it runs, and where the lock names its
// program, that process is that program. A number the system has given to another program
// since (the holder ended without removing its lock) holds nothing. A process whose names the
// system does not show is believed.
bool HolderRuns(qint64 pid, const QString& program) {
    if (!Running(pid)) return false;
    if (program.isEmpty()) return true;
    const QStringList names = NamesOf(pid);
    if (names.isEmpty()) return true;
    for (const QString& name : names)
        if (name.compare(program, Qt::CaseInsensitive) == 0 ||
            (name.size() == kProcessNameChars &&
             name.compare(program.left(kProcessNameChars), Qt::CaseInsensitive) == 0))
            return true;
    return false;
}

}  // namespace

QString DeviceOwnPath(const QString& devicePath) {
    const QString own = QFileInfo(devicePath).canonicalFilePath();
    return own.isEmpty() ? devicePath : own;
}

QString SerialLockPath(const QString& devicePath) {
    const QString own = DeviceOwnPath(devicePath);
    QString name = own.startsWith(QLatin1String("/dev/")) ? own.mid(5) : own;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QString path;
    for (const char* folder : kLockFolders) {
        const QFileInfo info{QLatin1String(folder)};
        if (!info.isReadable()) continue;
        path = QLatin1String(folder) + QStringLiteral("/LCK..") + name;
        // A lock that stands in a folder this user may only read holds the port all the same.
        struct stat named {};
        if (::lstat(QFile::encodeName(path).constData(), &named) == 0 || info.isWritable()) break;
    }
    return path;
}

std::optional<SerialLock> ReadSerialLock(const QString& devicePath) {
    return ReadSerialLockFile(SerialLockPath(devicePath));
}

std::optional<SerialLock> ReadSerialLockFile(const QString& path) {
    SmallFile file = OpenSmallFile(path, kMaxLockBytes);
    // A name that changes while it is looked at is looked at again, a few times.
    for (int tries = 0; tries < 3 && file.state == SmallFile::State::Changed; ++tries)
        file = OpenSmallFile(path, kMaxLockBytes);
    if (file.state == SmallFile::State::Missing || file.state == SmallFile::State::Changed)
        return std::nullopt;
    SerialLock lock;
    lock.path = path;
    lock.owner = UserName(file.info.st_uid);
    if (file.state == SmallFile::State::NotPlain) lock.fault = file.kind();
    if (file.state == SmallFile::State::TooLarge)
        lock.fault = QStringLiteral("a file of %1 bytes").arg(static_cast<qint64>(file.info.st_size));
    // A lock that cannot be read now (another holds a lease on it, say) is not waited on.
    if (file.state == SmallFile::State::Unreadable)
        lock.fault = QStringLiteral("a file that cannot be read (%1)")
                         .arg(QString::fromLocal8Bit(std::strerror(file.error)));
    lock.ageSeconds = std::max<qint64>(0, std::time(nullptr) - file.info.st_mtim.tv_sec);
    if (file.state != SmallFile::State::Opened) return lock;
    const QByteArray bytes = ReadSmallFile(file.fd, kMaxLockBytes);
    ::close(file.fd);
    lock.pid = LockPid(bytes);
    const QString named = LockProgram(bytes);
    // Shown in messages: printable characters only, and not too many of them.
    for (const QChar c : named.left(64))
        if (c.isPrint()) lock.program += c;
    lock.running = HolderRuns(lock.pid, named);
    if (lock.running) {
        const QString program = ProgramOf(lock.pid);
        if (!program.isEmpty()) lock.program = program;
    }
    return lock;
}

SerialLock HeldDevice(int fd, const QString& devicePath) {
    SerialLock held;
    held.path = devicePath;
    held.device = true;
    struct stat device {};
    if (::fstat(fd, &device) == 0) held.pid = LockHolderOf(device);
    struct stat process {};
    if (held.pid > 0 &&
        ::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(held.pid)).constData(), &process) == 0) {
        held.owner = UserName(process.st_uid);
        held.program = ProgramOf(held.pid);
        held.running = true;
    } else {
        held.pid = 0;
    }
    return held;
}

namespace {

// A lock that names no process may be one being written this moment; one older than this
// was left half-made (a power cut) and is taken over.
constexpr qint64 kUnnamedLockSeconds = 30;

// What this process writes into a lock it takes: its number, its program and its computer,
// as the system's other programs write and read them.
QByteArray OwnLockText() {
    QString program = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
    if (program.isEmpty()) program = QCoreApplication::applicationName();
    return QByteArray::number(static_cast<qint64>(::getpid())) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

// The same file as the one open on fd still stands at the path.
bool StillNamed(int fd, const QByteArray& name) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes the lock of an ended process at the path, as it was looked at. Only the plain
// file is opened, without waiting; it is locked first, so that no other program that takes
// over locks removes it at the same time, nor one that still holds it; and it is removed
// only while it still stands at the path. True when it is gone.
bool RemoveEndedLock(const QByteArray& name, const SerialLock& looked) {
    SmallFile file = OpenSmallFile(QFile::decodeName(name), kMaxLockBytes);
    if (file.state != SmallFile::State::Opened) return file.state == SmallFile::State::Missing;
    bool removed = false;
    if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) {
        // It must still name the process that was looked at, which has still ended.
        const QByteArray bytes = ReadSmallFile(file.fd, kMaxLockBytes);
        const qint64 pid = LockPid(bytes);
        removed = pid == looked.pid && !HolderRuns(pid, LockProgram(bytes)) && StillNamed(file.fd, name) &&
                  ::unlink(name.constData()) == 0;
    }
    ::close(file.fd);
    return removed;
}

}  // namespace

SerialLockTaking TakeSerialLock(const QString& devicePath) {
    SerialLockTaking taking;
    taking.path = SerialLockPath(devicePath);
    if (taking.path.isEmpty()) {
        taking.error = ENOENT;
        return taking;
    }
    const QByteArray name = QFile::encodeName(taking.path);
    // Another program may take the name, or let it go, between two tries: a few are made.
    for (int tries = 0; tries < 5; ++tries) {
        // O_EXCL makes the file new or fails: nothing that stands at the name is opened.
        const int fd =
            ::open(name.constData(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const QByteArray text = OwnLockText();
            // Others read who holds the port, whatever this user's file mask.
            const bool written =
                ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fchmod(fd, 0644) == 0 &&
                ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
            if (written) {
                taking.fd = fd;
                return taking;
            }
            taking.error = errno;
            if (StillNamed(fd, name)) ::unlink(name.constData());
            ::close(fd);
            return taking;
        }
        const int error = errno;
        const std::optional<SerialLock> lock = ReadSerialLockFile(taking.path);
        if (!lock) {
            // Nothing stands there: gone since the try, or the folder refuses a new file.
            if (error == EEXIST) continue;
            taking.error = error;
            return taking;
        }
        const bool ended = lock->fault.isEmpty() && !lock->running &&
                           (lock->pid > 0 || lock->ageSeconds > kUnnamedLockSeconds);
        if (!ended || !RemoveEndedLock(name, *lock)) {
            taking.holder = lock;
            return taking;
        }
    }
    taking.error = EAGAIN;
    return taking;
}

void ReleaseSerialLock(int fd, const QString& path) {
    if (fd < 0) return;
    const QByteArray name = QFile::encodeName(path);
    if (StillNamed(fd, name)) ::unlink(name.constData());
    ::close(fd);
}

int OpenPseudoTerminal(int flags, QString* slavePath) {
    // The terminals passed over stay open until one is found, so none is handed out twice.
    std::vector<int> passedOver;
    int master = -1;
    for (int tries = 0; tries < 64 && master < 0; ++tries) {
        const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | flags);
        if (fd < 0) break;
        char name[128] = {};
        if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            break;
        }
        const QString path = QString::fromLocal8Bit(name);
        struct stat named {};
        if (::lstat(QFile::encodeName(SerialLockPath(path)).constData(), &named) == 0) {
            passedOver.push_back(fd);
            continue;
        }
        master = fd;
        if (slavePath) *slavePath = path;
    }
    const int error = errno;
    for (const int fd : passedOver)
        ::close(fd);
    errno = master < 0 && !passedOver.empty() ? EBUSY : error;
    return master;
}

}  // namespace platform
