/*
 * Puts the link globals and taskbar controls back to a known idle state between tests: port and
 * sockets closed, character and terminal windows cleared, no connection, no busy or failed ports,
 * no last reply, and no abort, session, search, cancel or terminal flag set.
 */
#include "tests/library/LinkTestSupport.h"

#include "library/modCommand.h"
#include "library/modEthernet.h"
#include "library/modMaintenanceState.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "platform/ComPortMap.h"

namespace linktest {

// DefaultReplyTimeout goes back to 5000 and LinkType to RS232, so a test that changes them does
// not carry into the next; an empty QString is passed to SetComPortMapFolder.
void ResetLink() {
    auto& taskbar = frmTaskbar::instance();
    taskbar.MSComm1.setPortOpen(false);
    taskbar.Winsock1.CloseAll();
    taskbar.txtCharacterWindow.clear();
    taskbar.txtTerminal.clear();
    modCommand::ConnectionType = links::Connection::None;
    modReceive::TcpConnected = false;
    modReceive::SocketRxData.clear();
    modRS232::CurrentComPort = 0;
    modRS232::BusyPorts.clear();
    modRS232::PortFailed.fill(false);
    modReply::LastResult = links::Result::None;
    modReply::LastResponse.clear();
    modReply::LastReply.clear();
    modReply::DefaultReplyTimeout = 5000;
    modPanelState::CommsAbort = false;
    modPanelState::CommandLine.clear();
    modPanelState::SMTPTestSession = false;
    modPanelState::FTPTestSession = false;
    modPanelState::TerminalConnecting = false;
    modPanelState::SearchRunning = false;
    modMaintenanceState::CancelRequested = false;
    modMaintenanceState::TerminalOpen = false;
    modMaintenanceState::AddFormTesting = false;
    modMaintenanceState::LinkType = links::LinkType::RS232;
    platform::SetComPortMapFolder(QString());
}

}  // namespace linktest
