/*
 * Maps COM port numbers to serial device paths through comports.ini in one shared folder, falling
 * back to /dev/ttyS<n-1>. It also reads a device node's owning group and group permissions via
 * stat and getgrgid. Until SetComPortMapFolder is given a folder, every port maps to its default.
 */
#include "platform/ComPortMap.h"

#include <grp.h>
#include <sys/stat.h>

#include <QFile>

#include "platform/TextFile.h"

namespace platform {
namespace {
QString& Folder() {
    static QString folder;
    return folder;
}
}  // namespace

void SetComPortMapFolder(const QString& folder) {
    Folder() = folder;
}
QString ComPortMapFolder() {
    return Folder();
}

QString ComPortMapPath() {
    // A slash is added only when missing: "/opt/k" gives "/opt/k/comports.ini".
    if (Folder().isEmpty()) return QString();
    return Folder() + (Folder().endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
           QStringLiteral("comports.ini");
}

QString ComPortMapProblem() {
    const QString path = ComPortMapPath();
    // No folder set, or no file there, is not a problem; otherwise the settings reader's error
    // text is returned.
    if (path.isEmpty() || NothingAt(path)) return QString();
    QString error;
    return ReadSettingsFile(path, &error) ? QString() : error;
}

QString ComPortDevice(int port) {
    const QString mapPath = ComPortMapPath();
    const auto lines = mapPath.isEmpty() ? std::nullopt : ReadTextLines(mapPath);
    if (lines) {
        const QString key = QStringLiteral("COM%1").arg(port);
        for (QString line : *lines) {
            line = line.trimmed();
            const int eq = line.indexOf(QLatin1Char('='));
            // A line with no "=", or one that starts with "=", is skipped.
            if (eq <= 0) continue;
            // Keys match without regard to case or blanks: " com3 = /dev/ttyUSB0" serves port 3.
            if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
            const QString device = line.mid(eq + 1).trimmed();
            // An empty value is passed over, and the first line with a device wins.
            if (!device.isEmpty()) return device;
        }
    }
    // Port 1 gives /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

QString DeviceGroup(const QString& devicePath) {
    struct stat info {};
    if (::stat(QFile::encodeName(devicePath).constData(), &info) != 0) return QString();
    const group* owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}

DeviceAccess DeviceAccessOf(const QString& devicePath) {
    struct stat info {};
    if (::stat(QFile::encodeName(devicePath).constData(), &info) != 0) return {};
    const group* owner = ::getgrgid(info.st_gid);
    DeviceAccess access;
    access.group = owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
    // True when group id 0 owns the node.
    access.rootGroup = info.st_gid == 0;
    access.groupMayReadAndWrite = (info.st_mode & S_IRGRP) != 0 && (info.st_mode & S_IWGRP) != 0;
    return access;
}

}  // namespace platform
