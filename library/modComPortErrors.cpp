/*
 * Builds the user-facing texts for serial port failures: short status lines, and longer box texts
 * that name the port, its device path and what would help. The permission, not-serial and
 * missing-device box texts end with UnreadMapClause and then trailing spaces. PortLockClause turns
 * what is known of a lock file or a holding process into a bracketed clause for the busy-port
 * message. The device, lock and map state all come from the platform helpers.
 */
#include "library/modComPortErrors.h"

#include <unistd.h>

#include <QFileInfo>

#include "platform/ComPortMap.h"
#include "platform/SmallFile.h"

namespace modComPortErrors {

// The numbers not listed (8005, 8012, 8017) and any outside the range fall to the default and give
// an empty string.
QString ComPortErrorText(int errorNumber, int commPort) {
    switch (errorNumber) {
        case 8000:
            return QStringLiteral("Operation not valid while the port is opened");
        case 8001:
            return QStringLiteral("Timeout value must be greater than zero");
        case 8002:
            // Only this text uses commPort: for port 3 it begins "Com Port 3 Doesn't Exist." and
            // ends in trailing spaces.
            return QStringLiteral("Com Port ") + QString::number(commPort) +
                   QStringLiteral(" Doesn't Exist. The AvailablePorts Paramater in the term") +
                   QStringLiteral(".ini File is INCORRECT.   ");
        case 8003:
            return QStringLiteral("Property available only at run time");
        case 8004:
            return QStringLiteral("Property is read only at runtime");
        case 8006:
            return QStringLiteral("The device identifier is invalid or unsupported");
        case 8007:
            return QStringLiteral("The device's baud rate is unsupported");
        case 8008:
            return QStringLiteral("The specified byte size is invalid");
        case 8009:
            return QStringLiteral("The default parameters are in error");
        case 8010:
            return QStringLiteral("The hardware is not available (locked by another device)");
        case 8011:
            return QStringLiteral("The function cannot allocate the queues");
        case 8013:
            return QStringLiteral("The device is already open");
        case 8014:
            return QStringLiteral("Could not enable comm notification");
        case 8015:
            return QStringLiteral("Could not set comm state");
        case 8016:
            return QStringLiteral("Could not set comm event mask");
        case 8018:
            return QStringLiteral("Operation valid only when the port is open");
        case 8019:
            return QStringLiteral("Device busy");
        case 8020:
            return QStringLiteral("Error reading comm device");
        default:
            return QString();
    }
}

QString PermissionDeniedStatus(int port) {
    return QStringLiteral("Can't Connect to Com ") + QString::number(port) +
           QStringLiteral(" : Permission Denied");
}

namespace {
// The COM port map that cannot be read by now (another user's link or a pipe put in its place
// since the start), said where a box sends the user to it: the port's device is the default.
QString UnreadMapClause() {
    const QString unread = ComPortMapUnreadText();
    // A readable map gives an empty clause, so the box text goes straight on to its trailing
    // spaces; otherwise the problem text follows after a space and ends with a full stop.
    return unread.isEmpty() ? QString() : QLatin1Char(' ') + unread + QLatin1Char('.');
}
}  // namespace

QString PermissionDeniedText(int port, const QString& devicePath) {
    // Reads the device's access through platform::DeviceAccessOf and passes it to the
    // three-argument form.
    return PermissionDeniedText(port, devicePath, platform::DeviceAccessOf(devicePath));
}

QString PermissionDeniedText(int port, const QString& devicePath, const platform::DeviceAccess& access) {
    const QString denied = QStringLiteral("Can't Connect to Com ") + QString::number(port) +
                           QStringLiteral(" : the user may not open ") + devicePath +
                           QStringLiteral(" (permission denied).");
    // Joining the group helps only where the device lets its group in; joining root is
    // never the answer.
    if (access.groupMayReadAndWrite && !access.rootGroup && !access.group.isEmpty())
        return denied + QStringLiteral(" Usually the user is not in the group ") + access.group +
               QStringLiteral(", which owns it: add the user to that group and log in again.") +
               UnreadMapClause() + QStringLiteral("     ");
    // Reached when the group may not read and write, is root, or has no name; only an
    // administrator's help is suggested then.
    return denied + QStringLiteral(" Ask an administrator to give the user access to that device.") +
           UnreadMapClause() + QStringLiteral("     ");
}

QString NotSerialStatus(int port) {
    return QStringLiteral("Can't Connect to Com ") + QString::number(port) +
           QStringLiteral(" : it is not a Serial Port");
}

QString NotSerialText(int port, const QString& devicePath) {
    // The port number appears twice: once in the opening and once in the pointer to its line in
    // comports.ini.
    return QStringLiteral("Can't Connect to Com ") + QString::number(port) + QStringLiteral(" : ") +
           devicePath + QStringLiteral(" is not a serial port. Check the line of Com ") +
           QString::number(port) + QStringLiteral(" in comports.ini in the install folder.") +
           UnreadMapClause() + QStringLiteral("     ");
}

namespace {
// QFileInfo::exists tells a missing path from one that is present but has no port; both
// missing-device texts pick their wording by it.
bool Exists(const QString& devicePath) {
    return QFileInfo::exists(devicePath);
}
}  // namespace

QString MissingDeviceStatus(int port, const QString& devicePath) {
    // A present path gives "has no Port", a missing one "does not Exist".
    return QStringLiteral("Can't Connect to Com ") + QString::number(port) + QStringLiteral(" : ") +
           devicePath +
           (Exists(devicePath) ? QStringLiteral(" has no Port") : QStringLiteral(" does not Exist"));
}

QString MissingDeviceText(int port, const QString& devicePath) {
    const QString portText = QString::number(port);
    return QStringLiteral("Can't Connect to Com ") + portText + QStringLiteral(" : ") +
           (Exists(devicePath)
                ? devicePath + QStringLiteral(" has no serial port behind it")
                : QStringLiteral("its device ") + devicePath + QStringLiteral(" does not exist")) +
           QStringLiteral(". Connect the serial port or adapter, or give Com ") + portText +
           QStringLiteral(" its device in comports.ini in the install folder.") + UnreadMapClause() +
           QStringLiteral("     ");
}

namespace {

// A process as a message names it: its program and number, or its number alone.
QString ProcessText(qint64 pid, const QString& program) {
    const QString process = QStringLiteral("process ") + QString::number(pid);
    return program.isEmpty() ? process : program + QStringLiteral(" (") + process + QLatin1Char(')');
}

// Where a lock may not be the port's: which file to delete if (the condition) nothing uses the
// port, and who may, when that is another user.
QString DeleteIfUnused(const platform::SerialLock& lock, const QString& condition, const QString& file) {
    // The clause closes the bracket that the caller's text opened, so the result always ends in
    // ")".
    QString clause = QStringLiteral(": if ") + condition + QStringLiteral(", delete ") + file;
    // The extra words appear only when the lock file's owner differs from the name of the
    // effective user this program runs as.
    if (lock.owner != platform::UserName(::geteuid()))
        clause += QStringLiteral(", which only the user ") + lock.owner +
                  QStringLiteral(" or an administrator may do");
    return clause + QLatin1Char(')');
}

// The same for a process that may hold the port.
QString DeleteIfUnused(const platform::SerialLock& lock) {
    return DeleteIfUnused(lock, QStringLiteral("it does not use the port"), lock.path);
}

}  // namespace

QString PortLockClause(const std::optional<platform::SerialLock>& lock) {
    // With no lock known the clause is empty and the message reads on its own.
    if (!lock) return QString();
    using Doubt = platform::SerialLock::Doubt;
    // The cases are tried in order: a fault at the lock path, a device lock, a running process
    // with or without a doubt, a lock naming no process that is not left behind, and last a lock
    // left by an ended process.
    const QString owner = QStringLiteral("the user ") + lock->owner;
    // A non-empty fault means the path holds something other than a lock file. Removal is left to
    // its owner or an administrator, and nothing is said about processes.
    if (!lock->fault.isEmpty())
        return QStringLiteral(" (") + lock->path + QStringLiteral(" of ") + owner +
               QStringLiteral(", where the port's lock file belongs, is ") + lock->fault +
               QStringLiteral("; only ") + owner +
               QStringLiteral(" or an administrator may remove it, and then the port is free)");
    // A pid of zero or less names no process and leaves process empty, which the device branch
    // tests.
    const QString process = lock->pid > 0 ? ProcessText(lock->pid, lock->program) : QString();
    // The lock's user is preferred; the file's owner stands in when that user is empty.
    const QString user = QStringLiteral("the user ") + (lock->user.isEmpty() ? lock->owner : lock->user);
    // A device lock names its holder when the process is known, else only the line's far end when
    // otherPid is set, else just the path.
    if (lock->device) {
        const QString how =
            lock->deviceOpen ? QStringLiteral(" open)") : QStringLiteral(" locked for itself)");
        // Only the line's far end is seen with it open: it holds the line so itself, or keeps it
        // so after the program that held it has ended.
        if (process.isEmpty() && lock->otherPid > 0)
            return QStringLiteral(" (another program holds ") + lock->path +
                   QStringLiteral(
                       " locked for itself, and none this program can see has it open but its far "
                       "end, ") +
                   ProcessText(lock->otherPid, lock->otherProgram) +
                   QStringLiteral(
                       ": that one holds it so, or keeps it so after the program that held it has "
                       "ended)");
        // With no process known at all, the wording follows deviceOpen: "has <path> open)" or
        // "holds <path> locked for itself)".
        if (process.isEmpty())
            return (lock->deviceOpen ? QStringLiteral(" (another program has ")
                                     : QStringLiteral(" (another program holds ")) +
                   lock->path + how;
        // A known process is named with its user, for example " (in use by process 42 of the user
        // <user>, which holds <path> locked for itself)".
        return QStringLiteral(" (in use by ") + process + QStringLiteral(" of ") + user +
               (lock->deviceOpen ? QStringLiteral(", which has ") : QStringLiteral(", which holds ")) +
               lock->path + how;
    }
    // Each doubt says why the process may not be the port's user and which file to delete if it is
    // not; Doubt::None breaks out to the plain in-use clause.
    if (lock->running) {
        switch (lock->doubt) {
            case Doubt::StartedAfter:
                return QStringLiteral(" (in use by ") + process +
                       QStringLiteral(", which started after the lock was written") + DeleteIfUnused(*lock);
            case Doubt::OtherNamespace:
                return QStringLiteral(" (in use by ") + process +
                       QStringLiteral(", which goes by the lock's number in a PID namespace of its own") +
                       DeleteIfUnused(*lock);
            case Doubt::Unseen:
                return QStringLiteral(" (in use by ") + process +
                       QStringLiteral(", which this program cannot see from its own PID namespace") +
                       DeleteIfUnused(*lock);
            // Two candidate processes are named here, so the delete condition becomes "neither
            // uses the port".
            case Doubt::HereOrOtherNamespace:
                return QStringLiteral(" (in use by ") + process + QStringLiteral(", or by ") +
                       ProcessText(lock->otherPid, lock->otherProgram) +
                       QStringLiteral(", which goes by the lock's number in a PID namespace of its own") +
                       DeleteIfUnused(*lock, QStringLiteral("neither uses the port"), lock->path);
            case Doubt::HereOrUnseen:
                return QStringLiteral(" (in use by ") + process +
                       QStringLiteral(
                           ", or by a process this program cannot see from its own PID namespace") +
                       DeleteIfUnused(*lock, QStringLiteral("neither uses the port"), lock->path);
            case Doubt::None:
                break;
        }
        // With no doubt the process is taken as the port's user, and only where its lock file lies
        // is added.
        return QStringLiteral(" (in use by ") + process + QStringLiteral(" of ") + user +
               QStringLiteral("; its lock file is ") + lock->path + QLatin1Char(')');
    }
    // A lock that names no process may be one being written this moment: never taken.
    if (!platform::LeftBehind(*lock))
        return QStringLiteral(" (the lock file ") + lock->path + QStringLiteral(" of ") + owner +
               QStringLiteral(" names no process") +
               DeleteIfUnused(*lock, QStringLiteral("no program uses the port"), QStringLiteral("it"));
    // Only a lock that LeftBehind reports as left by an ended process reaches this line; removal
    // is again left to its owner or an administrator.
    return QStringLiteral(" (the lock file ") + lock->path + QStringLiteral(" of ") + owner +
           QStringLiteral(" holds it, left by ") + process + QStringLiteral(", which has ended; only ") +
           owner + QStringLiteral(" or an administrator may remove that file, and then the port is free)");
}

QString ComPortMapUnreadText() {
    const QString problem = platform::ComPortMapProblem();
    if (problem.isEmpty()) return QString();
    // The text ends without a full stop so that callers add their own ending, as UnreadMapClause
    // does.
    return QStringLiteral("The COM port map ") + platform::ComPortMapPath() +
           QStringLiteral(" could not be read (") + problem +
           QStringLiteral("), so COM ports 1 to 16 are /dev/ttyS0 to /dev/ttyS15 until it can be");
}

}  // namespace modComPortErrors
