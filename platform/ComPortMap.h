#pragma once

#include <QString>

// COM port numbers (1 to 16) to device paths: the lines "COM3=/dev/ttyUSB0" of
// comports.ini in the install folder; a port not listed is /dev/ttyS<n-1>.
namespace platform {

void SetComPortMapFolder(const QString& folder);
QString ComPortMapFolder();
// comports.ini of the folder set; empty when none is set.
QString ComPortMapPath();
// Why comports.ini cannot be read (another user's link at its name, a file too large for a
// COM port map): the ports then are /dev/ttyS<n-1>, as without it. Empty when it can be
// read or there is none.
QString ComPortMapProblem();
QString ComPortDevice(int port);
// The name of the group that owns the device node; empty when it cannot be told.
QString DeviceGroup(const QString& devicePath);

// Who may open a device node besides its owner: the group that owns it, and whether the
// node's mode lets that group read and write it.
struct DeviceAccess {
    QString group;  // empty when it cannot be told
    bool rootGroup = false;
    bool groupMayReadAndWrite = false;
};
DeviceAccess DeviceAccessOf(const QString& devicePath);

}  // namespace platform
