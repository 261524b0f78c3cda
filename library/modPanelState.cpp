/*
 * Defines the control panel's window flags declared in the header. Every flag starts cleared
 * except InstallFolderHeld, which starts true, so a run may write the settings files until
 * something clears it. Reset returns each flag to that start value.
 */
#include "library/modPanelState.h"

namespace modPanelState {

bool SearchRunning = false;
bool TerminalConnecting = false;
bool SMTPTestSession = false;
bool FTPTestSession = false;
bool CommsAbort = false;
bool AbortRequested = false;
bool MessagesWindowLoaded = false;
bool OptionsShown = false;
QString CommandLine;
QString RunMode;
bool VeloMinerFromCommandLine = false;
bool IconTerminal = false;
bool TerminalOpening = false;
QString WindowsVersionText;
bool NewVeloMiner = false;
bool OptionsControlsHeld = false;
// The braces value-initialise the table, so every slot starts false; Reset refills the same table
// with false.
tables::PerSlot<bool> VeloMinerFormOpen{};
bool InstallFolderHeld = true;

void Reset() {
    SearchRunning = false;
    TerminalConnecting = false;
    SMTPTestSession = false;
    FTPTestSession = false;
    CommsAbort = false;
    AbortRequested = false;
    MessagesWindowLoaded = false;
    OptionsShown = false;
    CommandLine.clear();
    RunMode.clear();
    VeloMinerFromCommandLine = false;
    IconTerminal = false;
    TerminalOpening = false;
    WindowsVersionText.clear();
    NewVeloMiner = false;
    OptionsControlsHeld = false;
    VeloMinerFormOpen.fill(false);
    InstallFolderHeld = true;
}

}  // namespace modPanelState
