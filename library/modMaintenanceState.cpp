/*
 * Holds the flags shared by the setup, loading and terminal windows, all false, empty or None at
 * start; Reset puts each back to that value.
 */
#include "library/modMaintenanceState.h"

namespace modMaintenanceState {

bool TerminalOpen = false;
bool AddFormTesting = false;
bool AddFormOpen = false;
bool CancelRequested = false;
links::LinkType LinkType = links::LinkType::None;
QString JobToDelete;
bool JobDeleteConfirmed = false;

void Reset() {
    TerminalOpen = false;
    AddFormTesting = false;
    AddFormOpen = false;
    CancelRequested = false;
    LinkType = links::LinkType::None;
    JobToDelete.clear();
    JobDeleteConfirmed = false;
}

}  // namespace modMaintenanceState
