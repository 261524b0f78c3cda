// file-door-file: the lock code: a port's lock made new in the system's lock folder (O_EXCL, never through a
// link) and removed only while the file held open still stands at its name.
#include "platform/SerialLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
#include <functional>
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

// Whether the number is this process's own, or one of its threads'.
bool ThisProcess(qint64 pid) {
    return pid == ::getpid() || QFileInfo::exists(QStringLiteral("/proc/self/task/%1").arg(pid));
}

// The fields of a process's stat line after its name, the third first; empty where the system
// does not show them.
QList<QByteArray> StatFields(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.read(4096);
    // The second field, the process's name in brackets, may hold blanks and brackets itself.
    const qsizetype named = line.lastIndexOf(')');
    if (named < 0) return {};
    return line.mid(named + 1).simplified().split(' ');
}

// Whether the number is a thread of the kernel's own, which no program runs as.
bool KernelThread(qint64 pid) {
    constexpr qint64 kKernelThreadFlag = 0x00200000;  // the kernel's PF_KTHREAD
    bool ok = false;
    const qint64 flags = StatFields(pid).value(9 - 3).toLongLong(&ok);
    return ok && (flags & kKernelThreadFlag) != 0;
}

// When the machine started, in milliseconds since the epoch; nullopt when the system does not say.
std::optional<qint64> BootMs() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    for (QByteArray line = stat.readLine(); !line.isEmpty(); line = stat.readLine()) {
        if (!line.startsWith("btime ")) continue;
        bool ok = false;
        const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
        if (ok) return seconds * 1000;
    }
    return std::nullopt;
}

// When a process started, in milliseconds since the epoch (its start in clock ticks since the
// machine started, the 22nd field of its stat line); nullopt when the system does not say.
std::optional<qint64> StartMs(qint64 pid) {
    bool ok = false;
    const qint64 ticks = StatFields(pid).value(22 - 3).toLongLong(&ok);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    const std::optional<qint64> boot = BootMs();
    if (!ok || ticks < 0 || perSecond <= 0 || !boot) return std::nullopt;
    return *boot + ticks * 1000 / perSecond;
}

// The start of a process is known to the tick and the machine's start to the second, below
// the true times; a file's time is taken from a coarser clock, and a leap second or a small
// correction of the clock may come between. A holder that wrote its lock when it started
// must never seem to have started after it: the start must be this much later.
constexpr qint64 kStartMarginMs = 5000;

// Whether the process seems to have started after the lock was last written: by the wall
// clock, which may have been set forward since (an unset clock the network sets), so this
// only chooses the words of a message, and never decides whether the lock holds.
bool SeemsStartedAfter(qint64 pid, const timespec& written) {
    const std::optional<qint64> started = StartMs(pid);
    const qint64 writtenMs = static_cast<qint64>(written.tv_sec) * 1000 + written.tv_nsec / 1000000;
    return started && *started > writtenMs + kStartMarginMs;
}

// The index of the pseudo-terminal a device is the terminal end of (/dev/pts/3 is 3); -1 for
// any other device.
qint64 PtyIndex(dev_t device) {
    constexpr unsigned kFirstPtyMajor = 136;  // the kernel's numbers of /dev/pts/*
    constexpr unsigned kLastPtyMajor = 143;
    const unsigned deviceMajor = major(device);
    if (deviceMajor < kFirstPtyMajor || deviceMajor > kLastPtyMajor) return -1;
    return (static_cast<qint64>(deviceMajor - kFirstPtyMajor) << 20) + minor(device);
}

// The pseudo-terminal whose master the process holds on that open file: the index its fdinfo
// gives ("tty-index:"); -1 when it names none.
qint64 MasterIndex(const QByteArray& process, const char* fd) {
    QFile info(QLatin1String("/proc/") + QLatin1String(process) + QLatin1String("/fdinfo/") +
               QLatin1String(fd));
    if (!info.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : info.read(4096).split('\n')) {
        if (!line.startsWith("tty-index:")) continue;
        bool ok = false;
        const qint64 index = line.mid(10).trimmed().toLongLong(&ok);
        return ok ? index : -1;
    }
    return -1;
}

// How a process uses a device: has it open, or holds the master of the pseudo-terminal whose
// terminal end the device is (the line's far end: a logger simulator, a bridge, which opens
// the terminal end too to keep it up). Unseen where the system does not show this user the
// process's open files (another user's process). Only what the system knows of each open file
// is looked at: nothing is opened, and no file of a network or user-space file system is asked
// for its state.
struct DeviceUse {
    bool open = false;
    bool farEnd = false;
    bool unseen = false;
};
DeviceUse DeviceUseOf(const QByteArray& process, dev_t device) {
    DeviceUse use;
    const QByteArray folder = QByteArrayLiteral("/proc/") + process + QByteArrayLiteral("/fd");
    DIR* open = ::opendir(folder.constData());
    if (!open) {
        use.unseen = errno == EACCES || errno == EPERM;
        return use;
    }
    const dev_t masters = ::makedev(5, 2);  // /dev/ptmx, however it was reached
    const qint64 index = PtyIndex(device);
    while (const dirent* entry = ::readdir(open)) {
        if (entry->d_name[0] == '.') continue;
        struct statx file {};
        if (::statx(::dirfd(open), entry->d_name, AT_STATX_DONT_SYNC, STATX_TYPE, &file) != 0) {
            // The folder may be listed where what its entries lead to is not shown.
            if (errno == EACCES || errno == EPERM) {
                use.unseen = true;
                break;
            }
            continue;
        }
        if (!S_ISCHR(file.stx_mode)) continue;
        const dev_t opened = ::makedev(file.stx_rdev_major, file.stx_rdev_minor);
        if (opened == device) use.open = true;
        if (opened == masters && index >= 0 && MasterIndex(process, entry->d_name) == index)
            use.farEnd = true;
    }
    ::closedir(open);
    return use;
}

// The first process but this one, of those /proc lists, that `found` says is the one sought;
// 0 when there is none.
qint64 FindProcess(const std::function<bool(const QByteArray& process)>& found) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    const qint64 self = ::getpid();
    qint64 process = 0;
    while (const dirent* entry = ::readdir(proc)) {
        bool number = false;
        const qint64 listed = QByteArray(entry->d_name).toLongLong(&number);
        if (!number || listed == self || !found(QByteArray(entry->d_name))) continue;
        process = listed;
        break;
    }
    ::closedir(proc);
    return process;
}

// Another process this user can see that has the device open and is not the line's far end;
// 0 when there is none. This process is never one.
qint64 DeviceUser(dev_t device) {
    return FindProcess([device](const QByteArray& process) {
        const DeviceUse use = DeviceUseOf(process, device);
        return use.open && !use.farEnd;
    });
}

// The line's far end: a process that holds the master of the pseudo-terminal whose terminal
// end the device is; 0 when none is seen. This process is never one.
qint64 FarEnd(dev_t device) {
    return FindProcess([device](const QByteArray& process) { return DeviceUseOf(process, device).farEnd; });
}

// The numbers of a process ("self", or its number) in each PID namespace it is in, its own
// last (the NSpid line of its status); empty where the system does not show them.
QList<qint64> NamespacePids(const QByteArray& process) {
    QFile status(QLatin1String("/proc/") + QLatin1String(process) + QLatin1String("/status"));
    if (!status.open(QIODevice::ReadOnly)) return {};
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (!line.startsWith("NSpid:")) continue;
        QList<qint64> pids;
        for (const QByteArray& field : line.mid(6).simplified().split(' '))
            pids << field.toLongLong();
        return pids;
    }
    return {};
}

// The kernel's number of the first PID namespace: every other one has another.
constexpr ino_t kFirstPidNamespace = 0xEFFFFFFCU;

// Whether this process sees every process of the system by its number: it runs in the first
// PID namespace, and /proc is that namespace's. In a PID namespace of its own (a container
// sharing the lock folder and the devices) the processes outside have no number here, so a
// lock's number that no process has may still be one of theirs.
bool SeesEveryProcess() {
    struct stat own {};
    if (::stat("/proc/self/ns/pid", &own) != 0 || own.st_ino != kFirstPidNamespace) return false;
    return NamespacePids(QByteArrayLiteral("self")) == QList<qint64>{static_cast<qint64>(::getpid())};
}

// A process that goes by the number in a PID namespace of its own (a container that shares the
// lock folder, where the number is not this system's); 0 when none is seen. This process is
// never one.
qint64 OtherNamespaceProcess(qint64 pid) {
    return FindProcess([pid](const QByteArray& process) {
        const QList<qint64> pids = NamespacePids(process);
        return pids.size() >= 2 && pids.mid(1).contains(pid);
    });
}

// The user a process runs as; nullopt where the system does not show it.
std::optional<uid_t> ProcessUser(qint64 pid) {
    struct stat process {};
    if (::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &process) != 0)
        return std::nullopt;
    return process.st_uid;
}

// The device of a port, where its path leads to one.
std::optional<dev_t> DeviceOf(const QString& devicePath) {
    struct stat device {};
    if (devicePath.isEmpty() || ::stat(QFile::encodeName(devicePath).constData(), &device) != 0 ||
        !S_ISCHR(device.st_mode))
        return std::nullopt;
    return device.st_rdev;
}

// The process that may hold the port of a lock file that names pid (file: as the lock file
// stands), and what leaves it unsure; pid 0 when none may. A process that has the port's device
// open holds it, whatever number it goes by, and so does one that holds the file locked. Else
// the number decides, never a time: a process of that number here holds it, as does one that
// goes by it in a PID namespace of its own, and where this program does not see every process,
// a number it cannot find holds too. This process, which holds no lock it did not take, and a
// thread of the kernel's never wrote it: their number was given again since its writer ended.
// A rule that guesses whether another program holds a line fails safe: when unsure, the line
// is the other program's.
struct LockHolder {
    qint64 pid = 0;
    SerialLock::Doubt doubt = SerialLock::Doubt::None;
    qint64 other = 0;  // one in a PID namespace of its own that goes by the number too
};
LockHolder HolderOfLock(qint64 pid, const struct stat& file, const std::optional<dev_t>& device) {
    using Doubt = SerialLock::Doubt;
    if (device)
        if (const qint64 user = DeviceUser(*device)) return {user};
    if (const qint64 locker = LockHolderOf(file)) return {locker};
    if (pid <= 0) return {};
    const bool here = Running(pid) && !ThisProcess(pid) && !KernelThread(pid);
    const qint64 other = OtherNamespaceProcess(pid);
    if (here && other) return {pid, Doubt::HereOrOtherNamespace, other};
    if (other) return {other, Doubt::OtherNamespace};
    const bool seesEvery = SeesEveryProcess();
    if (here && !seesEvery) return {pid, Doubt::HereOrUnseen};
    if (here) return {pid, SeemsStartedAfter(pid, file.st_mtim) ? Doubt::StartedAfter : Doubt::None};
    if (!seesEvery) return {pid, Doubt::Unseen};
    return {};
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
    return ReadSerialLockFile(SerialLockPath(devicePath), devicePath);
}

std::optional<SerialLock> ReadSerialLockFile(const QString& path, const QString& devicePath) {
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
    if (file.state != SmallFile::State::Opened) return lock;
    const QByteArray bytes = ReadSmallFile(file.fd, kMaxLockBytes);
    ::close(file.fd);
    lock.pid = LockPid(bytes);
    const QString named = LockProgram(bytes);
    // Shown in messages: printable characters only, and not too many of them.
    for (const QChar c : named.left(64))
        if (c.isPrint()) lock.program += c;
    // The process that holds the port is the one named, whatever the lock says of it. A lock
    // this process holds is its own: it has the port already.
    const LockHolder holder = LockedByThisProcess(file.info)
                                  ? LockHolder{::getpid()}
                                  : HolderOfLock(lock.pid, file.info, DeviceOf(devicePath));
    lock.running = holder.pid > 0;
    lock.doubt = holder.doubt;
    if (lock.running && holder.doubt != SerialLock::Doubt::Unseen) {
        if (holder.pid != lock.pid)
            if (const std::optional<uid_t> user = ProcessUser(holder.pid)) lock.user = UserName(*user);
        lock.pid = holder.pid;
        const QString program = ProgramOf(lock.pid);
        if (!program.isEmpty()) lock.program = program;
    }
    if (holder.other > 0) {
        lock.otherPid = holder.other;
        lock.otherProgram = ProgramOf(holder.other);
    }
    return lock;
}

bool LeftBehind(const SerialLock& lock) {
    return !lock.device && lock.fault.isEmpty() && !lock.running && lock.pid > 0;
}

namespace {

// A device held by the process, as a message names it; one the system does not show is no
// process.
SerialLock DeviceHeldBy(qint64 pid, const QString& devicePath) {
    SerialLock held;
    held.path = devicePath;
    held.device = true;
    const std::optional<uid_t> user = pid > 0 ? ProcessUser(pid) : std::nullopt;
    if (!user) return held;
    held.pid = pid;
    held.owner = UserName(*user);
    held.program = ProgramOf(pid);
    held.running = true;
    return held;
}

// The device open on fd, else at its path.
std::optional<struct stat> DeviceStat(int fd, const QString& devicePath) {
    struct stat device {};
    if ((fd >= 0 ? ::fstat(fd, &device) : ::stat(QFile::encodeName(devicePath).constData(), &device)) != 0)
        return std::nullopt;
    return device;
}

}  // namespace

SerialLock HeldDevice(int fd, const QString& devicePath) {
    const std::optional<struct stat> device = DeviceStat(fd, devicePath);
    if (!device) return DeviceHeldBy(0, devicePath);
    // The program that locked it; else, for a line made its own alone, which says no holder,
    // one of those that have it open.
    qint64 holder = LockHolderOf(*device);
    if (holder <= 0 && S_ISCHR(device->st_mode)) holder = DeviceUser(device->st_rdev);
    SerialLock held = DeviceHeldBy(holder, devicePath);
    // None this user sees has it open but its far end: that one holds it so, or keeps it so
    // after the program that made it its own ended without letting it go (the kernel lets it go
    // only once no process has it open).
    if (holder <= 0 && S_ISCHR(device->st_mode)) {
        held.otherPid = FarEnd(device->st_rdev);
        if (held.otherPid > 0) held.otherProgram = ProgramOf(held.otherPid);
    }
    return held;
}

std::optional<SerialLock> DeviceInUse(int fd, const QString& devicePath) {
    const std::optional<struct stat> device = DeviceStat(fd, devicePath);
    if (!device || !S_ISCHR(device->st_mode)) return std::nullopt;
    const qint64 user = DeviceUser(device->st_rdev);
    if (user <= 0) return std::nullopt;
    SerialLock open = DeviceHeldBy(user, devicePath);
    open.deviceOpen = true;
    return open;
}

namespace {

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
bool RemoveEndedLock(const QByteArray& name, const SerialLock& looked, const QString& devicePath) {
    SmallFile file = OpenSmallFile(QFile::decodeName(name), kMaxLockBytes);
    if (file.state != SmallFile::State::Opened) return file.state == SmallFile::State::Missing;
    bool removed = false;
    if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) {
        // It must still name the process that was looked at, which has still ended, and no
        // other process may hold it locked.
        const QByteArray bytes = ReadSmallFile(file.fd, kMaxLockBytes);
        const qint64 pid = LockPid(bytes);
        struct stat opened {};
        removed = pid == looked.pid && ::fstat(file.fd, &opened) == 0 &&
                  HolderOfLock(pid, opened, DeviceOf(devicePath)).pid == 0 && StillNamed(file.fd, name) &&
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
        const std::optional<SerialLock> lock = ReadSerialLockFile(taking.path, devicePath);
        if (!lock) {
            // Nothing stands there: gone since the try, or the folder refuses a new file.
            if (error == EEXIST) continue;
            taking.error = error;
            return taking;
        }
        if (!LeftBehind(*lock) || !RemoveEndedLock(name, *lock, devicePath)) {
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
