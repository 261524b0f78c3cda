#include "platform/SerialLock.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/SmallFile.h"

namespace platform {

namespace {

// Where the serial port puts its lock: the first of these folders it may read and write
// (else the last it may read), as the system's other programs look for one.
const char* const kLockFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                    "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// The program of a running process: the name of its executable.
QString ProgramOf(qint64 pid) {
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (!exe.isEmpty()) return QFileInfo(exe).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

// A lock file holds a few short lines; anything larger is none.
constexpr qint64 kMaxLockBytes = 4096;

bool Running(qint64 pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

QString SerialLockPath(const QString& devicePath) {
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : devicePath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QString path;
    for (const char* folder : kLockFolders) {
        const QFileInfo info{QLatin1String(folder)};
        if (!info.isReadable()) continue;
        path = QLatin1String(folder) + QStringLiteral("/LCK..") + name;
        if (info.isWritable()) break;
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
    if (file.state != SmallFile::State::Opened) return lock;
    // The serial port writes the process number, its program and the machine, a line each;
    // other programs the number alone, as ten characters of text or four bytes.
    const QByteArray bytes = ReadSmallFile(file.fd, kMaxLockBytes);
    ::close(file.fd);
    const QList<QByteArray> lines = bytes.split('\n');
    bool number = false;
    lock.pid = lines.value(0).trimmed().toLongLong(&number);
    if (!number && bytes.size() == 4) {
        qint32 binary = 0;
        std::memcpy(&binary, bytes.constData(), sizeof binary);
        lock.pid = binary;
    } else if (!number) {
        lock.pid = 0;
    }
    // Shown in messages: printable characters only, and not too many of them.
    for (const QChar c : QString::fromLocal8Bit(lines.value(1).trimmed()).left(64))
        if (c.isPrint()) lock.program += c;
    lock.running = Running(lock.pid);
    if (lock.running) {
        const QString program = ProgramOf(lock.pid);
        if (!program.isEmpty()) lock.program = program;
    }
    return lock;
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
