#pragma once

#include <QString>

// COM port numbers (1 to 16) to device paths: the lines "COM3=/dev/ttyUSB0" of
// comports.ini in the install folder; a port not listed is /dev/ttyS<n-1>.
namespace platform {

void SetComPortMapFolder(const QString& folder);
QString ComPortMapFolder();
QString ComPortDevice(int port);
// The name of the group that owns the device node; empty when it cannot be told.
QString DeviceGroup(const QString& devicePath);

}  // namespace platform
