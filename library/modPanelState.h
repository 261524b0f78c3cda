#pragma once

#include <QString>

#include "library/SlotTable.h"

// Flags of the control panel's windows that the link library reads.
namespace modPanelState {

extern bool SearchRunning;             // the Find search of the COM ports runs
extern bool TerminalConnecting;        // a connection is being made for the terminal
extern bool SMTPTestSession;           // an SMTP login test has started (never cleared)
extern bool FTPTestSession;            // an FTP login test has started (never cleared)
extern bool CommsAbort;                // the options window closed or the setup was cancelled
extern bool AbortRequested;            // the options window is closing
extern bool MessagesWindowLoaded;      // the messages window is loaded
extern bool OptionsShown;              // the options window has been shown
extern QString CommandLine;            // the command line, kept only when it holds "::"
extern QString RunMode;                // "IconProgram" while a command line sends a program
extern bool VeloMinerFromCommandLine;  // the command line chose CurrentVeloMiner
extern bool IconTerminal;              // the command line keeps the terminal open
extern bool TerminalOpening;           // the terminal window is being shown
extern QString WindowsVersionText;     // the system's name and version, taken as a window opens
extern bool NewVeloMiner;              // a logger was just found or added: its window opens cleared
// DisableOptionsControls has held the options window's controls for an operation (a search,
// an open logger window) and EnableOptionsControls has not given them back yet.
extern bool OptionsControlsHeld;
// The slots whose settings window is loaded.
extern tables::PerSlot<bool> VeloMinerFormOpen;

// This control panel holds the install folder: it may write the settings files. A
// command or program run beside a control panel that has the folder open holds none.
extern bool InstallFolderHeld;

// The exit codes of a run with a command line, for kohaul and scripts that start it: the job
// was done (and every run without a command line); another control panel has the install
// folder open; no logger has the key; the logger was not reached, or the command or program
// did not reach it; there is no screen, and the control panel did not start.
constexpr int kExitDone = 0;
constexpr int kExitFolderInUse = 1;
constexpr int kExitNoSuchLogger = 2;
constexpr int kExitNotDone = 3;
constexpr int kExitNoScreen = 4;

// Every variable of the module back to its start value.
void Reset();

}  // namespace modPanelState
