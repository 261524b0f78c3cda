#include "library/modMaintenanceState.h"

namespace modMaintenanceState {

bool TerminalOpen = false;
bool AddFormTesting = false;
bool AddFormOpen = false;
bool CancelRequested = false;
QString LinkType;
QString JobToDelete;

void Reset() {
    TerminalOpen = false;
    AddFormTesting = false;
    AddFormOpen = false;
    CancelRequested = false;
    LinkType.clear();
    JobToDelete.clear();
}

}  // namespace modMaintenanceState
