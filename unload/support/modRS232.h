#pragma once

#include <QString>

#include "library/SlotTable.h"

// The unload utility's serial engine: one COM port at a time with fixed buffer settings,
// a modem hung up before its port closes, the list of ports that exist, and the search of
// one port for a logger over eleven baud rates.
namespace modRS232 {

constexpr int kPorts = 16;  // COM ports 1 to 16

extern int CurrentComPort;                             // the open port (1 to 16), 0 when none
extern QString AvailablePorts;                         // existing ports, each followed by ",": "1,3,4,"
extern tables::Table<bool, kPorts + 1> PortAvailable;  // port n opened during the listing
extern QString BusyPorts;                              // ports whose open failed, run together
extern bool ProbeFound;                                // the baud scan found a logger
extern bool PortSearchRunning;                         // a baud scan runs: status lines do not pause
extern QString CurrentParity;                          // the parity letter last applied
extern int RThresholdValue;                            // receive threshold given on open (1)

// The port closed (no modem hang-up) with its receive threshold back at 0, and every
// variable back as the program starts.
void Reset();

// Opens the port (closing any open one first), waits 1000 ms. False while CommsAbort is
// set, or when the port cannot be opened (a busy port is reported).
bool OpenComPort(int port);
// Hangs up a dial-up logger's modem, closes the port.
void CloseComPort();
// "ATH" to the modem: a call that stands is escaped first, with the guard silence around
// "+++" and its "OK" awaited (modModem::HangUp).
void HangUpModem();
// Sets the settings text "baud,parity,data,stop" and the flow control ("NOFC", "SWFC",
// "HWFC"). Parity: a word or its letter (links::ParityLetter); another text reuses the
// last letter.
bool SetComPortSettings(const QString& baud, const QString& parity, const QString& dataBits,
                        const QString& stopBits, const QString& flow);
// Writes line & CR LF while the port is open.
void ComPortSend(const QString& line);
// The box for a serial-control error number; 8005 names the port held by another process.
void ShowComPortError(int errorNumber, int port);
// Lists the COM ports 1 to 16 that exist in AvailablePorts.
void FindAvailableComPorts();
// Wakes the port and tries the rates from 115200 down to 1200 until one answers the probe.
void ScanComPortBaudRates(int port, const QString& probeCode);
// One rate: apply it, report, probe; a pass identifies the logger. Returns whether the
// probe passed.
bool TryComPortBaudRate(const QString& baud, const QString& probeCode);

}  // namespace modRS232
