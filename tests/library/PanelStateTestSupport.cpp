/*
 * Brings the program back to the state of a fresh start before and after each test. First the
 * taskbar's serial port and every socket are closed and its character and terminal buffers
 * emptied. Then the option and maintenance windows are unloaded, each module's Reset runs, the COM
 * port map folder is cleared and the icon and run dialogues are reset. Because the modules keep
 * their state in globals shared across tests in one process, any value a case leaves behind would
 * reach the next case without this.
 */
#include "tests/library/PanelStateTestSupport.h"

#include "library/frmTaskbar.h"

#include "library/modAppPath.h"
#include "library/modComPortSearch.h"
#include "library/modCommand.h"
#include "library/modEmailList.h"
#include "library/modEthernet.h"
#include "library/modFoundIni.h"
#include "library/modIdentify.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmEditMDB.h"
#include "options/loggers/frmIcon.h"
#include "options/loggers/frmRun.h"
#include "options/loggers/frmUnloadLists.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/maintenance/frmDelJob.h"
#include "options/maintenance/frmReceive.h"
#include "options/maintenance/frmTerminal.h"
#include "options/maintenance/modAddVeloMiner.h"
#include "options/maintenance/modConnect.h"
#include "options/maintenance/modLoad.h"
#include "options/panel/frmLanguage.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "options/panel/modLoginTests.h"
#include "options/panel/modStartUp.h"
#include "platform/ComPortMap.h"

namespace linktest {

void ResetProgram() {
    auto& taskbar = frmTaskbar::instance();
    // Closing the port and every socket first stops the link from adding to the two text buffers
    // that are emptied next.
    taskbar.MSComm1.setPortOpen(false);
    taskbar.Winsock1.CloseAll();
    taskbar.txtCharacterWindow.clear();
    taskbar.txtTerminal.clear();
    // A manual setup window left open would hold every window of the next test.
    UnloadAddVeloMiner();
    frmUnloadLists::unloadInstance();
    // delete
    frmDelJob::unloadInstance();
    frmEditMDB::unloadInstance();
    UnloadVeloMinerForms();
    frmTerminal::unloadInstance();
    frmReceive::unloadInstance();
    frmMessages::unloadInstance();
    frmLanguage::unloadInstance();
    frmOptions::unloadInstance();

    // Each Reset puts a module's globals back to their start values. The tests read and set these
    // directly, for example AvailablePorts, SearchRunning and LastResponse, so they must start
    // known.
    modAddVeloMiner::Reset();
    modAppPath::Reset();
    modCommand::Reset();
    modConnect::Reset();
    modComPortSearch::Reset();
    modEmailList::Reset();
    modEthernet::Reset();
    modFoundIni::Reset();
    modIdentify::Reset();
    modJobs::Reset();
    modLanguage::Reset();
    modLoad::Reset();
    modMaintenanceState::Reset();
    modOptions::Reset();
    modPanelState::Reset();
    modReceive::Reset();
    modReply::Reset();
    modLoginTests::Reset();
    modRS232::Reset();
    modStartUp::Reset();
    modVeloMinerSettings::Reset();
    // An empty folder means no COM port map, so no port number still leads to a fake line or
    // pseudo-terminal set up by an earlier test.
    platform::SetComPortMapFolder(QString());
    // buttons: the icon and after-unload dialogues' results.
    frmIcon::Reset();
    frmRun::Reset();
}

}  // namespace linktest
