#include "options/maintenance/frmTerminal.h"

#include "library/frmTaskbar.h"
#include "library/modEthernet.h"
#include "library/modMaintenanceState.h"
#include "library/modRS232.h"

frmTerminal::frmTerminal() {
    setObjectName(QStringLiteral("frmTerminal"));
    frmTaskbar::instance().txtTerminal.clear();
    modMaintenanceState::TerminalOpen = true;
}

frmTerminal::~frmTerminal() {
    modMaintenanceState::TerminalOpen = false;
    if (modMaintenanceState::LinkType == links::LinkType::Ethernet)
        modEthernet::CloseEthernet();
    else
        modRS232::CloseComPort();
    if (frmTaskbar::isLoaded()) frmTaskbar::instance().txtTerminal.clear();
}
