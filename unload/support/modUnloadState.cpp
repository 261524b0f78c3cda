#include "unload/support/modUnloadState.h"

namespace modUnloadState {

bool StopRequested = false;
bool CommsAbort = false;
bool LinkOpen = false;
bool ModemConnected = false;

}  // namespace modUnloadState
