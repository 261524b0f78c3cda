#include "library/modMessages.h"

#include "options/maintenance/frmTerminal.h"
#include "options/maintenance/modMaintenanceState.h"
#include "options/panel/frmMessages.h"
#include "options/panel/modPanelState.h"

namespace modMessages {

void ShowStatus(const QString& text) {
    if (modPanelState::AbortRequested) return;
    if (!modPanelState::TerminalConnecting) {
        if (frmMessages::isLoaded()) frmMessages::instance().setWindowTitle(QStringLiteral("<- ") + text);
        return;
    }
    // A connection for the terminal: the status goes to the terminal's caption.
    if (modMaintenanceState::TerminalOpen)
        frmTerminal::instance().setWindowTitle(QLatin1Char(' ') + text);
    else
        frmTerminal::unloadInstance();
}

void ShowMessagesWindow() {
    if (modPanelState::TerminalConnecting) return;
    frmMessages::instance().show();
}

void HideMessagesWindow() {
    if (modPanelState::TerminalConnecting) return;
    if (frmMessages::isLoaded()) frmMessages::instance().hide();
}

}  // namespace modMessages
