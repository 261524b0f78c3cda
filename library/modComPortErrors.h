#pragma once

#include <QString>
#include <optional>

#include "platform/SerialLock.h"

// The texts of the serial control's error numbers 8000 to 8020, the same in both programs.
namespace modComPortErrors {

// The box text for the error ("" for a number without a box, 8005 and 8012 among them);
// commPort is the control's current port number, named by 8002.
QString ComPortErrorText(int errorNumber, int commPort);

// The status line and the box text for a port whose device the user may not open, with
// the usual cause: the user is not in the group that owns the device.
QString PermissionDeniedStatus(int port);
QString PermissionDeniedText(int port, const QString& devicePath);

// For the message of a busy port: what holds it, whose lock file it is and where, as a
// clause in brackets that follows the message's own text (" (in use by ...)"); a lock left
// by a process that has ended says who may remove it. Empty when no lock file is known.
QString PortLockClause(const std::optional<platform::SerialLock>& lock);

}  // namespace modComPortErrors
