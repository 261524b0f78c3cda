#pragma once

#include <QString>

#include "library/Links.h"

// Flags of the manual setup, loading and terminal windows that the link library reads.
namespace modMaintenanceState {

extern bool TerminalOpen;     // the terminal window is open
extern bool AddFormTesting;   // the manual setup window runs a test or a modem reset
extern bool AddFormOpen;      // the manual setup window is loaded
extern bool CancelRequested;  // the manual setup was cancelled or closed
// The link of the logger being connected.
extern links::LinkType LinkType;
extern QString JobToDelete;      // the job chosen for deletion
extern bool JobDeleteConfirmed;  // the job chooser was left with Delete

// Every variable of the module back to its start value.
void Reset();

}  // namespace modMaintenanceState
