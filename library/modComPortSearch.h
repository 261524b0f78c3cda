#pragma once

#include <QString>
#include <array>

#include "library/SlotTable.h"

// Which of COM1 to COM16 exist, the port list of the options window, and the search of
// one port for a logger: each baud rate from the fastest down is tried with the
// attention character until the logger answers "<<".
namespace modComPortSearch {

constexpr int kPorts = 16;
template <class T>
using PerPort = tables::Table<T, kPorts + 1>;  // by port number 1 to 16; element 0 unused

extern PerPort<bool> PortAvailable;  // the last scan found the port (free or held)
extern PerPort<bool> PortInUse;      // the last scan found it held by another program
extern float FoundBaud;              // rate that drew an answer in the last search, 0 for none
extern bool ProbeFound;              // the last search drew "<<" at some rate
extern PerPort<QString> PortBaud;    // rate found on the port, "0" when none answered
extern PerPort<QString> PortParity;  // line settings of the probe, for the found logger's record
extern PerPort<QString> PortDataBits;
extern PerPort<QString> PortStopBits;
extern PerPort<QString> PortFlowControl;
// Ports on which the last Find search found a logger (0 to 16); their loggers' windows are
// those of slots 1 to FoundPortCount.
extern int FoundPortCount;
// The port of the k-th logger found (k = 1 to FoundPortCount), in ascending port order.
extern PerPort<int> FoundPorts;

// The rates of the search, fastest first, with how long each probe waits for "<<" (ms).
struct ProbeRate {
    const char* rate;
    double waitMs;
};
extern const std::array<ProbeRate, 11> kProbeRates;

// Opens each port once; sets AvailablePorts ("1,5," style), PortAvailable and PortInUse.
// Sends nothing and leaves the link state alone.
void FindAvailableComPorts();
// Status line naming the ports found, then a pause.
void ReportAvailableComPorts();
// Rebuilds the options window's port list and selects the entry at LastSearch, or the
// entry of the port (or " All Ports") that was selected before, wherever it now stands.
void FillComPortList(bool useLastSearch);
// Tries every rate on the port; a logger that answers is identified as the next one
// found. The port stays open at the rate found; the caller closes it.
void ScanComPortBaudRates(int port, const QString& probeCode);
// One probe at one rate on the current port, and the identification of a logger that
// answered it. Returns whether the logger answered the probe itself, whatever the waits of
// the identification after it found.
bool TryComPortBaudRate(const QString& rate, const QString& probeCode);

// Every variable of the module back to its start value.
void Reset();

}  // namespace modComPortSearch
