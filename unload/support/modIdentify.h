#pragma once

#include <QString>

#include "library/SlotTable.h"
#include "unload/support/modRS232.h"

// The unload utility's identification: the logger's test reply names its base model
// (and, for the job-based series, its major firmware version).
namespace modIdentify {

extern tables::Table<QString, modRS232::kPorts + 1>
    FoundModel;                   // by COM port in use (0 on a TCP link); "" = none
extern int FirmwareMajorVersion;  // job-based series

// Every identification forgotten, as the program starts.
void Reset();

// Sends "/H TEST0" (and "TEST1" to a job-based logger) and decodes the reply. False when
// the logger did not answer (reported) or a stop came; true otherwise, also when no model
// matched. The baud text only appears in the found message of the search over all ports.
bool IdentifyLogger(const QString& baud);

}  // namespace modIdentify
