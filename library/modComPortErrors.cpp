#include "library/modComPortErrors.h"

#include <QFileInfo>

#include "platform/ComPortMap.h"

namespace modComPortErrors {

QString ComPortErrorText(int errorNumber, int commPort) {
    switch (errorNumber) {
        case 8000:
            return QStringLiteral("Operation not valid while the port is opened");
        case 8001:
            return QStringLiteral("Timeout value must be greater than zero");
        case 8002:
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
    return unread.isEmpty() ? QString() : QLatin1Char(' ') + unread + QLatin1Char('.');
}
}  // namespace

QString PermissionDeniedText(int port, const QString& devicePath) {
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
    return denied + QStringLiteral(" Ask an administrator to give the user access to that device.") +
           UnreadMapClause() + QStringLiteral("     ");
}

QString NotSerialStatus(int port) {
    return QStringLiteral("Can't Connect to Com ") + QString::number(port) +
           QStringLiteral(" : it is not a Serial Port");
}

QString NotSerialText(int port, const QString& devicePath) {
    return QStringLiteral("Can't Connect to Com ") + QString::number(port) + QStringLiteral(" : ") +
           devicePath + QStringLiteral(" is not a serial port. Check the line of Com ") +
           QString::number(port) + QStringLiteral(" in comports.ini in the install folder.") +
           UnreadMapClause() + QStringLiteral("     ");
}

namespace {
bool Exists(const QString& devicePath) {
    return QFileInfo::exists(devicePath);
}
}  // namespace

QString MissingDeviceStatus(int port, const QString& devicePath) {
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

QString PortLockClause(const std::optional<platform::SerialLock>& lock) {
    if (!lock) return QString();
    const QString owner = QStringLiteral("the user ") + lock->owner;
    if (!lock->fault.isEmpty())
        return QStringLiteral(" (") + lock->path + QStringLiteral(" of ") + owner +
               QStringLiteral(", where the port's lock file belongs, is ") + lock->fault +
               QStringLiteral("; only ") + owner +
               QStringLiteral(" or an administrator may remove it, and then the port is free)");
    QString process;
    if (lock->pid > 0) {
        process = QStringLiteral("process ") + QString::number(lock->pid);
        if (!lock->program.isEmpty())
            process = lock->program + QStringLiteral(" (") + process + QLatin1Char(')');
    }
    if (lock->device)
        return process.isEmpty() ? QStringLiteral(" (another program holds ") + lock->path +
                                       QStringLiteral(" locked for itself)")
                                 : QStringLiteral(" (in use by ") + process + QStringLiteral(" of ") + owner +
                                       QStringLiteral(", which holds ") + lock->path +
                                       QStringLiteral(" locked for itself)");
    if (lock->running)
        return QStringLiteral(" (in use by ") + process + QStringLiteral(" of ") + owner +
               QStringLiteral("; its lock file is ") + lock->path + QLatin1Char(')');
    // A lock that names no process yet may be one being written this moment: not to be removed.
    if (!platform::LeftBehind(*lock))
        return QStringLiteral(" (the lock file ") + lock->path + QStringLiteral(" of ") + owner +
               QStringLiteral(" holds it)");
    const QString left = process.isEmpty() ? QString() : QStringLiteral(", left by ") + process;
    return QStringLiteral(" (the lock file ") + lock->path + QStringLiteral(" of ") + owner +
           QStringLiteral(" holds it") + left +
           (process.isEmpty() ? QString() : QStringLiteral(", which has ended")) + QStringLiteral("; only ") +
           owner + QStringLiteral(" or an administrator may remove that file, and then the port is free)");
}

QString ComPortMapUnreadText() {
    const QString problem = platform::ComPortMapProblem();
    if (problem.isEmpty()) return QString();
    return QStringLiteral("The COM port map ") + platform::ComPortMapPath() +
           QStringLiteral(" could not be read (") + problem +
           QStringLiteral("), so COM ports 1 to 16 are /dev/ttyS0 to /dev/ttyS15 until it can be");
}

}  // namespace modComPortErrors
