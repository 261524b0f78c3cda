/*
 * Opens, sets up, writes to and closes the control panel's serial port, held by the taskbar
 * window's MSComm1 control. OpenComPort empties the control's buffers and opens the port. It
 * records the port in CurrentComPort even when the open fails. On any failure it appends the port
 * to BusyPorts and closes the port. A busy, denied or non-serial port is also shown in a status
 * line and a box, and marked in PortFailed. CloseComPort hangs up a dial-up modem first, then
 * marks no link and sets CurrentComPort to 0.
 */
#include "library/modRS232.h"

#include "library/frmTaskbar.h"
#include "library/modComPortErrors.h"
#include "library/modCommand.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modModem.h"
#include "library/modPanelState.h"
#include "library/modReply.h"
#include "options/maintenance/frmTerminal.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"

namespace modRS232 {

int CurrentComPort = 0;
// Indexed directly by port number, so it covers ports 0 to 16.
tables::Table<bool, 17> PortFailed{};
// Numbers are appended with no separator: failures on ports 1 and 2 leave "12".
QString BusyPorts;

void Reset() {
    CurrentComPort = 0;
    PortFailed.fill(false);
    BusyPorts.clear();
}

namespace {
QString Lang(int entry) {
    return modLanguage::GetLangText(entry);
}
}  // namespace

void OpenComPort(int port) {
    auto& comm = frmTaskbar::instance().MSComm1;
    // Cleared on every attempt, so the flag speaks only of this port's latest open.
    PortFailed[port] = false;
    modCommand::ConnectionType = links::Connection::ComPort;
    // A port left open from an earlier link is closed before the new port is chosen.
    if (comm.PortOpen()) comm.setPortOpen(false);

    // Both buffers are emptied so that no bytes of an earlier link reach the new one.
    comm.setInputLen(0);
    comm.setInBufferCount(0);
    comm.setOutBufferCount(0);
    comm.setRThreshold(modReceive::RThresholdValue);
    comm.setInBufferSize(2048);
    comm.setRTSEnable(true);
    // A modem's call never outlives the port.
    comm.setHangUpOnClose(modMaintenanceState::LinkType == links::LinkType::Dialup);
    // Choosing the port can already fail; then the open is skipped, but CurrentComPort still takes
    // the port.
    int error = comm.setCommPort(port);
    CurrentComPort = port;
    if (error == 0) error = comm.setPortOpen(true);
    if (error == 0) return;

    // A busy port, one the user may not open, or a path that is no serial line is told; a
    // port that is not there is not.
    if (error == platform::kCommErrPortBusy || error == platform::kCommErrPermission ||
        error == platform::kCommErrNotSerial) {
        const QString portText = QString::number(port);
        const bool denied = error == platform::kCommErrPermission;
        const bool notSerial = error == platform::kCommErrNotSerial;
        if (denied)
            modMessages::ShowStatus(modComPortErrors::PermissionDeniedStatus(port));
        else if (notSerial)
            modMessages::ShowStatus(modComPortErrors::NotSerialStatus(port));
        else if (modLanguage::LanguageInUse)
            modMessages::ShowStatus(Lang(374) + QLatin1Char(' ') + portText + QStringLiteral(" : ") +
                                    Lang(375));
        else
            modMessages::ShowStatus(QStringLiteral("Can't Connect to Com ") + portText +
                                    QStringLiteral(" : the Port is Busy"));
        // The status line stays up for a second, with events running, before the messages window
        // hides and the box appears.
        modReply::Delay(1000);
        modMessages::HideMessagesWindow();
        // The lock clause is added only to the busy text; the denied and non-serial texts are
        // built without it.
        const QString lock = modComPortErrors::PortLockClause(comm.BusyLock());
        const QString text = denied      ? modComPortErrors::PermissionDeniedText(port, comm.DevicePath())
                             : notSerial ? modComPortErrors::NotSerialText(port, comm.DevicePath())
                             : modLanguage::LanguageInUse
                                 ? Lang(700) + QLatin1Char(' ') + portText + QStringLiteral(" : ") +
                                       Lang(701) + lock + QStringLiteral(".     ")
                                 : QStringLiteral("Can't Connect to Com ") + portText +
                                       QStringLiteral(" : the Port is Busy") + lock +
                                       QStringLiteral(".     ");
        platform::Dialogs::MsgBox(text, platform::Dialogs::vbCritical, QStringLiteral(" veloMiner KoHaul"));
        PortFailed[port] = true;
        // With a command line, the run records the port, closes it and ends with kExitNotDone (3).
        if (!modPanelState::CommandLine.isEmpty()) {
            BusyPorts += portText;
            CloseComPort();
            platform::EndProgram(modPanelState::kExitNotDone);
            return;
        }
        // Without a command line, an ordinary setup brings the messages window back. A failed
        // terminal connection instead closes the terminal window if it is open.
        if (!modPanelState::TerminalConnecting) {
            modMessages::ShowMessagesWindow();
        } else if (modMaintenanceState::TerminalOpen) {
            frmTerminal::unloadInstance();
        }
    }
    // Every failure reaches this point, told or not (a missing port, say), except the command-line
    // case, which recorded its port above.
    BusyPorts += QString::number(port);
    CloseComPort();
}

void CloseComPort() {
    auto& comm = frmTaskbar::instance().MSComm1;
    // The result of HangUp is ignored, so the port is closed whether or not the modem hung up.
    if (modMaintenanceState::LinkType == links::LinkType::Dialup)
        // A modem that did not take the escape is sent nothing more: the close ends the call.
        (void)modModem::HangUp(comm, frmTaskbar::instance().txtCharacterWindow,
                               {QStringLiteral("ath0"), QStringLiteral("atz")}, 100);
    // No connection type and port 0 together mark that no serial link is open.
    modCommand::ConnectionType = links::Connection::None;
    comm.setPortOpen(false);
    CurrentComPort = 0;
}

void SetComPortSettings(const QString& baud, const QString& parity, const QString& dataBits,
                        const QString& stopBits, const QString& flow) {
    // Once the options window has closed or the setup was cancelled, the port keeps its earlier
    // settings.
    if (modPanelState::CommsAbort) return;
    auto& comm = frmTaskbar::instance().MSComm1;
    // The pieces are joined in order: "9600", "N", "8", "1" become "9600,N,8,1".
    comm.setSettings(baud + QLatin1Char(',') + parity + QLatin1Char(',') + dataBits + QLatin1Char(',') +
                     stopBits);
    // Any flow text other than these three leaves the handshaking as it was.
    if (flow == QLatin1String("NOFC"))
        comm.setHandshaking(0);
    else if (flow == QLatin1String("SWFC"))
        comm.setHandshaking(1);
    else if (flow == QLatin1String("HWFC"))
        comm.setHandshaking(2);
}

void ComPortSend(const QString& line) {
    // Every line goes out with CR LF appended.
    frmTaskbar::instance().MSComm1.Output(line + QStringLiteral("\r\n"));
}

QString ComPortErrorText(int errorNumber, int /*port*/) {
    // The port argument is ignored: the text names the port the control is set to.
    return modComPortErrors::ComPortErrorText(errorNumber, frmTaskbar::instance().MSComm1.CommPort());
}

void ShowComPortError(int errorNumber, int port) {
    const QString text = ComPortErrorText(errorNumber, port);
    if (text.isEmpty()) return;
    // Error 8002 gets a critical box with no caption; every other error with text gets an
    // exclamation box titled "Com Port Engine".
    if (errorNumber == 8002)
        platform::Dialogs::MsgBox(text, platform::Dialogs::vbCritical);
    else
        platform::Dialogs::MsgBox(text, platform::Dialogs::vbExclamation, QStringLiteral("Com Port Engine"));
}

}  // namespace modRS232
