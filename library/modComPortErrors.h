#pragma once

#include <QString>

// The texts of the serial control's error numbers 8000 to 8020, the same in both programs.
namespace modComPortErrors {

// The box text for the error ("" for a number without a box, 8005 and 8012 among them);
// commPort is the control's current port number, named by 8002.
QString ComPortErrorText(int errorNumber, int commPort);

// The status line and the box text for a port whose device the user may not open, with
// the usual cause: the user is not in the group that owns the device.
QString PermissionDeniedStatus(int port);
QString PermissionDeniedText(int port, const QString& devicePath);

// The status line and the box text for a port whose device path is no serial line (a
// file, a folder, /dev/null): the port map names the wrong path.
QString NotSerialStatus(int port);
QString NotSerialText(int port, const QString& devicePath);

}  // namespace modComPortErrors
