#include "library/modMaintenanceState.h"

namespace modMaintenanceState {

bool TerminalOpen = false;
bool AddFormTesting = false;
bool AddFormOpen = false;
bool CancelRequested = false;
QString LinkType;
QString JobToDelete;

}  // namespace modMaintenanceState
