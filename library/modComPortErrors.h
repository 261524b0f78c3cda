#pragma once

#include <QString>
#include <optional>

#include "platform/ComPortMap.h"
#include "platform/SerialLock.h"

// The texts of the serial control's error numbers 8000 to 8020, the same in both programs.
namespace modComPortErrors {

// The box text for the error ("" for a number without a box, 8005 and 8012 among them);
// commPort is the control's current port number, named by 8002.
QString ComPortErrorText(int errorNumber, int commPort);

// The status line and the box text for a port whose device the user may not open, with
// what would help: joining the device's group where that group may read and write it and
// is not root, else an administrator's help.
QString PermissionDeniedStatus(int port);
QString PermissionDeniedText(int port, const QString& devicePath);
QString PermissionDeniedText(int port, const QString& devicePath, const platform::DeviceAccess& access);

// The status line and the box text for a port whose device path is no serial line (a
// file, a folder, /dev/null): the port map names the wrong path.
QString NotSerialStatus(int port);
QString NotSerialText(int port, const QString& devicePath);

// The status line and the box text for a port whose device is not there (8002): the
// device path named, missing, or without a port behind it (an adapter unplugged, a wrong
// line in comports.ini).
QString MissingDeviceStatus(int port, const QString& devicePath);
QString MissingDeviceText(int port, const QString& devicePath);

// For the message of a busy port: what holds it, whose lock file it is and where, as a
// clause in brackets that follows the message's own text (" (in use by ...)"); a lock left
// behind (its process ended), or anything but a lock file at its path (a pipe, a link), says
// who may remove it, and a lock whose process is not known to use the port (it seems to have
// started after the lock, or cannot be seen) which file to delete if it does not; a device
// another program holds or has open names that program where the system shows it. Empty when
// nothing is known.
QString PortLockClause(const std::optional<platform::SerialLock>& lock);

// Why the COM port map comports.ini is not used, as both programs say it (without a box's
// ending); empty when it can be read or there is none.
QString ComPortMapUnreadText();

}  // namespace modComPortErrors
