#include "platform/LockHolder.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QList>

namespace platform {

namespace {

// The processes that hold a lock (flock or fcntl) on the file with this device and inode, as
// the kernel's list of locks gives them.
QList<qint64> LockHolders(const struct stat& file) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return {};
    // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the device in hex, the inode in decimal.
    const QByteArray named = QStringLiteral("%1:%2:%3")
                                 .arg(major(file.st_dev), 2, 16, QLatin1Char('0'))
                                 .arg(minor(file.st_dev), 2, 16, QLatin1Char('0'))
                                 .arg(file.st_ino)
                                 .toLatin1();
    QList<qint64> holders;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[5] != named) continue;
        bool ok = false;
        const qint64 pid = fields[4].toLongLong(&ok);
        if (ok && pid > 0) holders << pid;
    }
    return holders;
}

}  // namespace

qint64 LockHolderOf(const struct stat& file) {
    for (const qint64 pid : LockHolders(file))
        if (pid != ::getpid()) return pid;
    return 0;
}

bool LockedByThisProcess(const struct stat& file) {
    return LockHolders(file).contains(::getpid());
}

QString ProcessName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

}  // namespace platform
