// The logger window's unload, folder, list, icon and after-unload buttons.
#include "options/loggers/frmVeloMiners.h"

void frmVeloMiners::cmdVeloMinersUnload_Click() {}
void frmVeloMiners::cmdEditDiskList_Click() {}
void frmVeloMiners::cmdEditEmailList_Click() {}
void frmVeloMiners::cmdCreateIcon_Click() {}
void frmVeloMiners::cmdRun_Click() {}
void frmVeloMiners::cmdCommand_Click() {}
