#pragma once

#include <QString>

#include "library/SlotTable.h"

// The control panel's serial engine: one COM port at a time, hung up first when the
// logger is behind a modem.
namespace modRS232 {

extern int CurrentComPort;                  // port last opened (0 after a close, 9 after a TCP connect)
extern tables::Table<bool, 17> PortFailed;  // the last open of that port found it busy
extern QString BusyPorts;                   // ports whose open failed, run together

void OpenComPort(int port);
void CloseComPort();
void SetComPortSettings(const QString& baud, const QString& parity, const QString& dataBits,
                        const QString& stopBits, const QString& flow);
void ComPortSend(const QString& line);
void ShowComPortError(int errorNumber, int port);
// The box text of a serial-control error ("" when the number has no box).
QString ComPortErrorText(int errorNumber, int port);

// Every variable of the module back to its start value.
void Reset();

}  // namespace modRS232
