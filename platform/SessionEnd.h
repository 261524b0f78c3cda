#pragma once

#include <functional>

// Notices the end of the desktop session while the program runs: SIGTERM, SIGHUP, or
// the session manager ending the program through Qt. The callback runs once, from the
// event loop (never inside a signal handler), then the process exits with the code it
// returns (a job the end cut short is no success). The program's own ends (EndProgram)
// do not pass through here.
namespace platform {

// First thing in main, before the application exists: the two signals wait (blocked)
// until WatchSessionEnd takes them, so one that comes while the program starts up ends it
// as one that comes later does, never by the signal's default.
void DeferSessionSignals();
// Starts watching (and lets deferred signals in); a later call replaces the callback and
// watches afresh. The callback returns the program's exit code.
void WatchSessionEnd(std::function<int()> onSessionEnd);
// Stops watching: the two signals get their earlier handlers back.
void StopWatchingSessionEnd();
// The end of the session has come since the watch began: set by the signal itself, so that a
// wait that does not let events run (a line closing while it still sends) ends at once.
bool SessionEnding();
// While held, the end of the session is only noted; releasing the hold handles one that
// came meanwhile (a start-up that does not yet know what its end means). Once it has come,
// no box holds it: an open box is closed as Cancel would close it, and so is every box that
// opens before the release.
void HoldSessionEnd(bool hold);
// How the process exits after the callback (tests record the code instead); nullptr
// restores the real exit.
using SessionExit = std::function<void(int code)>;
void SetSessionExit(SessionExit exit);

}  // namespace platform
