/*
 * Puts the unload library's shared state back before a case. It empties the reply window, then
 * drops the unload window and the COM port map folder, and finally runs each listed state module's
 * own Reset.
 */
#include "tests/unload_support/ProgramStateTestSupport.h"

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "platform/ComPortMap.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "unload/delivery/modMDB.h"
#include "unload/delivery/modSMTP.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/engine/modLoggerDir.h"
#include "unload/engine/modReceive.h"
#include "unload/engine/modTransferNote.h"
#include "unload/support/modAppPath.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modIdentify.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modOptions.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"
#include "unload/support/modRunState.h"
#include "unload/support/modScheduleFiles.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace unloadtest {

void ResetProgramState() {
    // The windows the library works through: an empty reply buffer and no unload window.
    // The install folder is each fixture's own (modAppPath::AppPath): it is set, not reset.
    frmTaskbar::instance().txtCharacterWindow.clear();
    frmSmart::unloadInstance();
    // Passing an empty QString leaves no COM port map folder from an earlier case.
    platform::SetComPortMapFolder(QString());

    // A state module left off this list keeps its values from one case into the next, so each new
    // module needs its own Reset call here.
    modScheduleFiles::Reset();
    modRS232::Reset();
    modEthernet::Reset();
    modCommand::Reset();
    modReceive::Reset();
    modTransferNote::Reset();
    modLoggerDir::Reset();
    modUnloadState::Reset();
    modMessages::Reset();
    modLanguage::Reset();
    modReply::Reset();
    modIdentify::Reset();
    modFoundIni::Reset();
    modVeloMinerSettings::Reset();
    modOptions::Reset();
    modRunState::Reset();
    modSMTP::Reset();
    modMDB::Reset();
}

}  // namespace unloadtest
