// The logger window's load buttons: programs to the logger's memory, its memory card and
// its flash memory, and the clearing of each.
#include <functional>

#include "library/Links.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modPanelState.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/loggers/frmVeloMinersParts.h"
#include "options/maintenance/modConnect.h"
#include "options/maintenance/modLoad.h"
#include "options/panel/frmMessages.h"
#include "platform/EndProgram.h"

namespace vms = modVeloMinerSettings;

// One load operation for this window's logger: the window's load, OK and Cancel buttons are
// locked while it runs and given back after it, whatever its outcome. Nothing starts while
// the terminal holds the link.
// Its waits let other windows' buttons run, and every operation uses the one link and the
// current logger: while one runs it holds the current logger, so no button of any logger
// window takes another (a load button, Set Com, a list or dialog button starts nothing), and
// the options window stays held even when this window is closed meanwhile.
// False when it did not start.
static bool RunLoadOperation(frmVeloMiners& window, const std::function<void(int)>& operation) {
    // The window may be closed and gone while the operation waits: only its slot is used.
    const int slot = window.Tag;
    if (modMaintenanceState::TerminalOpen || !vms::TakeCurrentVeloMiner(slot)) return false;
    vms::HeldVeloMiner = slot;
    modMessages::DisableVeloMinerFormButtons();
    operation(slot);
    modMessages::EnableVeloMinerFormButtons();
    vms::HeldVeloMiner = 0;
    if (modMessages::CountVisibleVeloMinerForms() == 0) loggerwindow::GiveBackOptionsWindow();
    return true;
}

// A clear: connect, and clear only when the logger was reached; the link is closed only
// after a clear that ran (a failed connection has reported itself).
static void ConnectAndClear(frmVeloMiners& window, const std::function<void()>& clear) {
    (void)RunLoadOperation(window, [&clear](int slot) {
        int connected = slot;
        modConnect::ConnectToSelectedLogger(connected);
        if (!modConnect::LoggerReached(slot)) return;
        clear();
        modConnect::CloseLink();
    });
}

void frmVeloMiners::cmdProgram_Click() {
    const bool ran = RunLoadOperation(*this, [](int) {
        if (frmMessages::isLoaded()) frmMessages::instance().setProgressValue(0);
        modLoad::SendProgramToLogger();
        modConnect::CloseLink();
    });
    // A program sent for a command line is the whole job of this run.
    if (ran && !modPanelState::CommandLine.isEmpty())
        platform::EndProgram(modLoad::ProgramSent ? modPanelState::kExitDone : modPanelState::kExitNotDone);
}

void frmVeloMiners::cmdCard_Click() {
    (void)RunLoadOperation(*this, [](int) {
        modLoad::SendProgramToCard();
        modConnect::CloseLink();
    });
}

void frmVeloMiners::cmdFlash_Click() {
    (void)RunLoadOperation(*this, [](int) {
        modLoad::SendFlashProgram();
        modConnect::CloseLink();
    });
}

void frmVeloMiners::cmdProgramClear_Click() {
    // The warnings of this clear use the "delete" wording, whether or not it runs to the end.
    ConnectAndClear(*this, [] {
        modLoad::ClearingPrograms = true;
        modLoad::DeleteProgramsOrJob();
        modLoad::ClearingPrograms = false;
    });
}

void frmVeloMiners::cmdCardClear_Click() {
    ConnectAndClear(*this, [] { modLoad::DeleteCardPrograms(); });
}

void frmVeloMiners::cmdFlashClear_Click() {
    ConnectAndClear(*this, [] { modLoad::ClearFlash(); });
}
