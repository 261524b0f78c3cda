#include "library/modMaintenanceState.h"

namespace modMaintenanceState {

bool TerminalOpen = false;
bool AddFormTesting = false;
bool AddFormOpen = false;
bool CancelRequested = false;
links::LinkType LinkType = links::LinkType::None;
QString JobToDelete;

}  // namespace modMaintenanceState
