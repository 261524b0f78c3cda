#pragma once

#include <QString>

// The texts of the serial control's error numbers 8000 to 8020, the same in both programs.
namespace modComPortErrors {

// The box text for the error ("" for a number without a box, 8005 and 8012 among them);
// commPort is the control's current port number, named by 8002.
QString ComPortErrorText(int errorNumber, int commPort);

}  // namespace modComPortErrors
