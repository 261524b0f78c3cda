// The logger window's load buttons: programs to the logger's memory, its memory card and
// its flash memory, and the clearing of each.
#include <functional>

#include "library/Links.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/modConnect.h"
#include "options/maintenance/modLoad.h"
#include "options/panel/frmMessages.h"
#include "platform/EndProgram.h"

namespace vms = modVeloMinerSettings;

// One load operation for this window's logger: the window's load, OK and Cancel buttons are
// locked while it runs and given back after it, whatever its outcome. Nothing starts while
// the terminal holds the link.
static void RunLoadOperation(frmVeloMiners& window, const std::function<void()>& operation) {
    if (modMaintenanceState::TerminalOpen) return;
    vms::CurrentVeloMiner = window.Tag;
    modMessages::DisableVeloMinerFormButtons();
    operation();
    modMessages::EnableVeloMinerFormButtons();
}

// A clear: connect, and clear only when the logger was reached; the link is closed only
// after a clear that ran (a failed connection has reported itself).
static void ConnectAndClear(frmVeloMiners& window, const std::function<void()>& clear) {
    RunLoadOperation(window, [&window, &clear] {
        int slot = window.Tag;
        modConnect::ConnectToSelectedLogger(slot);
        if (!modLoad::LoggerReached(window.Tag)) return;
        clear();
        modRS232::CloseComPort();
    });
}

void frmVeloMiners::cmdProgram_Click() {
    if (modMaintenanceState::TerminalOpen) return;
    RunLoadOperation(*this, [] {
        if (frmMessages::isLoaded()) frmMessages::instance().setProgressValue(0);
        modLoad::SendProgramToLogger();
        modRS232::CloseComPort();
    });
    // A program sent for a command line is the whole job of this run.
    if (!modPanelState::CommandLine.isEmpty()) platform::EndProgram(0);
}

void frmVeloMiners::cmdCard_Click() {
    RunLoadOperation(*this, [] {
        modLoad::SendProgramToCard();
        modRS232::CloseComPort();
    });
}

void frmVeloMiners::cmdFlash_Click() {
    RunLoadOperation(*this, [] {
        modLoad::SendFlashProgram();
        modRS232::CloseComPort();
    });
}

void frmVeloMiners::cmdProgramClear_Click() {
    if (modMaintenanceState::TerminalOpen) return;
    modLoad::ClearingPrograms = true;
    ConnectAndClear(*this, [] { modLoad::DeleteProgramsOrJob(); });
    modLoad::ClearingPrograms = false;
}

void frmVeloMiners::cmdCardClear_Click() {
    ConnectAndClear(*this, [] { modLoad::DeleteCardPrograms(); });
}

void frmVeloMiners::cmdFlashClear_Click() {
    ConnectAndClear(*this, [] { modLoad::ClearFlash(); });
}
