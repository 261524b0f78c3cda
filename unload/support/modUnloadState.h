#pragma once

// Program-wide flags of the unload utility that the run, its Stop button and the link
// code share.
namespace modUnloadState {

extern bool StopRequested;   // a Stop or the unload window's close: the run unwinds
extern bool CommsAbort;      // the port search and the identification give up
extern bool LinkOpen;        // a logger's link is in use: a peer's close is not acted on
extern bool ModemConnected;  // a dial-up call stands: the reply wait needs the carrier

// Every flag back as the program starts.
void Reset();

}  // namespace modUnloadState
