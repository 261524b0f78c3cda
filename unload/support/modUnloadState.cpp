/*
 * Defines the shared unload flags, all false at program start, and Reset puts each back to false.
 */
#include "unload/support/modUnloadState.h"

namespace modUnloadState {

bool StopRequested = false;
bool CommsAbort = false;
bool LinkOpen = false;
bool ModemConnected = false;

// Sets all four flags to their starting values, so a later run starts with no Stop pending.
void Reset() {
    StopRequested = false;
    CommsAbort = false;
    LinkOpen = false;
    ModemConnected = false;
}

}  // namespace modUnloadState
