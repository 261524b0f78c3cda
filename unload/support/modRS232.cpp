/*
 * Drives the serial port through frmTaskbar's MSComm1 control. OpenComPort sets the control's
 * buffers and opens a port, and reports a busy, refused or non-serial port with a critical
 * message, adding the port to BusyPorts. CloseComPort hangs up a dial-up logger's modem before
 * closing. FindAvailableComPorts tries every port from 1 to kPorts. ScanComPortBaudRates opens one
 * port and hands each rate of kRates, fastest first, to TryComPortBaudRate, which reopens the port
 * at that rate, sends the probe and identifies the logger once it is answered. CurrentComPort,
 * BusyPorts, ProbeFound, PortSearchRunning and gEscapeRefused are the state these calls share.
 */
#include "unload/support/modRS232.h"

#include "library/modComPortErrors.h"
#include "library/modCommand.h"
#include "library/modModem.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SerialDevice.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modIdentify.h"
#include "unload/support/modLanguage.h"
#include "unload/support/modMessages.h"
#include "unload/support/modReply.h"
#include "unload/support/modUnloadState.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modRS232 {

int CurrentComPort = 0;
QString AvailablePorts;
tables::Table<bool, kPorts + 1> PortAvailable;
QString BusyPorts;
bool ProbeFound = false;
bool PortSearchRunning = false;
QString CurrentParity;
// The receive threshold that OpenComPort gives the control. Reset sets the control's own threshold
// to 0 but sets this value back to 1.
int RThresholdValue = 1;

namespace {
// The modem on the open port did not take the escape: it is not tried again before the
// port closes (which ends the call).
bool gEscapeRefused = false;
}  // namespace

void Reset() {
    gEscapeRefused = false;
    auto& comm = frmTaskbar::instance().MSComm1;
    // Closed straight on the control rather than by CloseComPort, so no hang-up commands are sent.
    comm.setPortOpen(false);
    comm.setRThreshold(0);
    // The control's own settings as it is made: a later open must not inherit a test's or
    // an earlier logger's line settings.
    (void)comm.setSettings(QStringLiteral("9600,N,8,1"));
    (void)comm.setHandshaking(0);
    comm.setRTSEnable(false);
    comm.setInputLen(0);
    CurrentComPort = 0;
    AvailablePorts.clear();
    PortAvailable.fill(false);
    BusyPorts.clear();
    ProbeFound = false;
    PortSearchRunning = false;
    CurrentParity.clear();
    RThresholdValue = 1;
}

namespace {

// A box of ShowMessage gets its ending there: the shared text loses its own.
QString WithoutBoxEnd(QString text) {
    const QString end = QStringLiteral(".     ");
    // "Access denied.     " becomes "Access denied". Text without exactly this ending comes back
    // unchanged.
    if (text.endsWith(end)) text.chop(end.size());
    return text;
}

namespace vms = modVeloMinerSettings;

platform::MSComm& Comm() {
    return frmTaskbar::instance().MSComm1;
}

bool CurrentLoggerIsDialup() {
    const int slot = vms::CurrentVeloMiner;
    // False when the current slot is not a valid slot.
    return vms::IsSlot(slot) && vms::VeloMinerLinkType[slot] == links::LinkType::Dialup;
}

struct Rate {
    const char* baud;
    double probeSeconds;
};
// Fastest first; each rate's probe waits longer as the characters take longer.
constexpr Rate kRates[] = {{"115200", 0.01}, {"57600", 0.02}, {"56000", 0.03}, {"38400", 0.04},
                           {"28800", 0.05},  {"19200", 0.1},  {"14400", 0.2},  {"9600", 0.3},
                           {"4800", 0.4},    {"2400", 0.5},   {"1200", 1.0}};

double ProbeSeconds(const QString& baud) {
    for (const Rate& rate : kRates)
        if (baud == QLatin1String(rate.baud)) return rate.probeSeconds;
    // A rate not found in kRates waits as long as 1200 baud.
    return 1.0;
}

// The unload window's progress bar, while the window is loaded.
QProgressBar* ProgressBar() {
    return modMessages::SmartVisible && frmSmart::isLoaded() ? &frmSmart::instance().pbStatus : nullptr;
}

}  // namespace

bool OpenComPort(int port) {
    if (modUnloadState::CommsAbort) return false;
    // Any port still open is closed first, which hangs up a dial-up logger's call.
    CloseComPort();
    auto& comm = Comm();
    comm.setInputLen(0);
    comm.setRThreshold(RThresholdValue);
    comm.setInBufferSize(2048);
    comm.setInBufferCount(0);
    comm.setOutBufferCount(0);
    comm.setRTSEnable(true);
    // A modem's call never outlives the port.
    comm.setHangUpOnClose(CurrentLoggerIsDialup());
    int error = comm.setCommPort(port);
    // The port is opened only when the port number was accepted; an error from either step is
    // handled below.
    if (error == 0) error = comm.setPortOpen(true);
    // An error other than these three shows no message but still marks the port busy.
    if (error != 0) {
        if (error == platform::kCommErrPortBusy) {
            const QString portText = QString::number(port);
            const QString lock = modComPortErrors::PortLockClause(comm.BusyLock());
            modMessages::ShowMessage(QStringLiteral("Can't Connect to Com ") + portText +
                                         QStringLiteral(" : The Port is Busy") + lock,
                                     modLanguage::GetLangText(991) + QLatin1Char(' ') + portText +
                                         QStringLiteral(" : ") + modLanguage::GetLangText(992) + lock,
                                     QString(), QString(), modMessages::kCritical);
        } else if (error == platform::kCommErrPermission) {
            const QString status = modComPortErrors::PermissionDeniedStatus(port);
            const QString text =
                WithoutBoxEnd(modComPortErrors::PermissionDeniedText(port, comm.DevicePath()));
            modMessages::ShowMessage(status, status, text, text, modMessages::kCritical);
        } else if (error == platform::kCommErrNotSerial) {
            const QString status = modComPortErrors::NotSerialStatus(port);
            const QString text = WithoutBoxEnd(modComPortErrors::NotSerialText(port, comm.DevicePath()));
            modMessages::ShowMessage(status, status, text, text, modMessages::kCritical);
        }
        // ScanComPortBaudRates learns that this open failed by finding the port's number here.
        BusyPorts += QString::number(port);
        CloseComPort();
        return false;
    }
    // CurrentComPort and the connection type are set only after this one-second pause.
    modReply::Delay(1000);
    CurrentComPort = port;
    modCommand::ConnectionType = links::Connection::ComPort;
    return true;
}

void CloseComPort() {
    // The hang-up comes before the close, while the port is still open; HangUpModem does nothing
    // on a closed port.
    if (CurrentLoggerIsDialup()) HangUpModem();
    auto& comm = Comm();
    if (comm.PortOpen()) comm.setPortOpen(false);
    // Cleared so that the next open port may try the modem commands again.
    gEscapeRefused = false;
    CurrentComPort = 0;
    modCommand::ConnectionType = links::Connection::None;
}

void HangUpModem() {
    if (!Comm().PortOpen() || gEscapeRefused) return;
    const QString failed =
        modModem::HangUp(Comm(), frmTaskbar::instance().txtCharacterWindow, {QStringLiteral("ATH")}, 500);
    // An empty result means the commands worked.
    if (failed.isEmpty()) return;
    // Set so that a later CloseComPort does not try the refused commands again on the same port.
    gEscapeRefused = true;
    // Nothing more goes down the call: the port's close, which drops DTR, ends it.
    const QString text = QStringLiteral("The Modem on Com ") + QString::number(Comm().CommPort()) +
                         QStringLiteral(" was not Hung Up by its Commands (") + failed +
                         QStringLiteral(") : the Call Ends as the Port Closes");
    modMessages::ShowMessage(text, text, QString(), QString(), modMessages::kStatusOnly);
}

bool SetComPortSettings(const QString& baud, const QString& parity, const QString& dataBits,
                        const QString& stopBits, const QString& flow) {
    if (modUnloadState::CommsAbort) return false;
    const QString letter = links::ParityLetter(parity);
    // An unknown parity keeps the letter from the previous call. For example "9600", a letter "E",
    // "8" and "1" give "9600,E,8,1".
    if (!letter.isEmpty()) CurrentParity = letter;
    auto& comm = Comm();
    const QString text =
        baud + QLatin1Char(',') + CurrentParity + QLatin1Char(',') + dataBits + QLatin1Char(',') + stopBits;
    // Settings the control rejects give false, and the handshaking is not changed.
    if (comm.setSettings(text) != 0) return false;
    if (flow == QLatin1String("NOFC"))
        comm.setHandshaking(0);
    else if (flow == QLatin1String("SWFC"))
        comm.setHandshaking(1);
    else if (flow == QLatin1String("HWFC"))
        comm.setHandshaking(2);
    return true;
}

void ComPortSend(const QString& line) {
    auto& comm = Comm();
    // Nothing is sent while the port is closed.
    if (comm.PortOpen()) comm.Output(line + QStringLiteral("\r\n"));
}

void ShowComPortError(int errorNumber, int port) {
    if (errorNumber == platform::kCommErrPortBusy) {
        platform::Dialogs::MsgBox(QStringLiteral("Com Port ") + QString::number(port) +
                                      QStringLiteral(" is already being used by Another Process."),
                                  platform::Dialogs::vbExclamation, QStringLiteral("Com Port Engine"));
        return;
    }
    const QString text = modComPortErrors::ComPortErrorText(errorNumber, Comm().CommPort());
    // Error numbers with no text show no box.
    if (text.isEmpty()) return;
    if (errorNumber == platform::kCommErrPortNotExist)
        platform::Dialogs::MsgBox(text, platform::Dialogs::vbCritical);
    else
        platform::Dialogs::MsgBox(text, platform::Dialogs::vbExclamation, QStringLiteral("Com Port Engine"));
}

void FindAvailableComPorts() {
    AvailablePorts.clear();
    CloseComPort();
    PortAvailable.fill(false);
    auto& comm = Comm();
    for (int n = 1; n <= kPorts; ++n) {
        int error = comm.setCommPort(n);
        if (error == 0) error = comm.setPortOpen(true);
        // Only a port that does not exist is skipped. Any other error, a busy port included, still
        // marks the port available.
        if (error == platform::kCommErrPortNotExist) continue;
        if (error == platform::kCommErrPortBusy) ShowComPortError(error, n);
        CloseComPort();
        PortAvailable[n] = true;
    }
    for (int n = 1; n <= kPorts; ++n)
        if (PortAvailable[n]) AvailablePorts += QString::number(n) + QLatin1Char(',');
}

void ScanComPortBaudRates(int port, const QString& probeCode) {
    PortSearchRunning = true;
    // Cleared on every way out.
    struct Done {
        // Clears the flag when the function returns at any point, including the early returns
        // below.
        ~Done() { PortSearchRunning = false; }
    } done;
    if (modUnloadState::CommsAbort) return;
    ProbeFound = false;
    BusyPorts.clear();
    OpenComPort(port);
    // The open failed, so no rate is tried.
    if (BusyPorts.contains(QString::number(port))) return;
    modCommand::SendCommand(QStringLiteral("\n\n/r"));
    modReply::Delay(1000);
    if (auto* bar = ProgressBar()) {
        // One step per rate, 11 in all.
        bar->setMaximum(static_cast<int>(std::size(kRates)));
        bar->setValue(0);
    }
    for (const Rate& rate : kRates) {
        if (modUnloadState::CommsAbort) return;
        // The search stops at the first rate that is answered.
        if (TryComPortBaudRate(QLatin1String(rate.baud), probeCode)) return;
    }
}

bool TryComPortBaudRate(const QString& baud, const QString& probeCode) {
    if (modUnloadState::CommsAbort) return false;
    // The rate is changed on the port under test without giving the port up.
    auto& comm = Comm();
    // Closed on the control itself rather than by CloseComPort, so CurrentComPort stays set and no
    // hang-up is sent.
    comm.setPortOpen(false);
    SetComPortSettings(baud, QStringLiteral("N"), QStringLiteral("8"), QStringLiteral("1"),
                       QStringLiteral("SWFC"));
    comm.setInBufferCount(0);
    comm.setPortOpen(true);
    // Capped at the maximum.
    if (auto* bar = ProgressBar()) bar->setValue(std::min(bar->value() + 1, bar->maximum()));

    const QString port = QString::number(CurrentComPort);
    modMessages::ShowMessage(
        QStringLiteral("Trying ") + baud + QStringLiteral(" baud on Com ") + port + QStringLiteral(" ..."),
        QStringLiteral("Trying ") + baud + QLatin1Char(' ') + modLanguage::GetLangText(980) +
            QLatin1Char(' ') + port + QStringLiteral(" ..."),
        QString(), QString(), modMessages::kStatusOnly);
    platform::PumpEvents(0);
    frmTaskbar::instance().txtCharacterWindow.clear();

    // The probe code is read as a decimal character code, and text that is not a number gives
    // character 0. The probe is sent as two copies of that character.
    const QChar probe(probeCode.toInt());
    // Only a probe that was really answered counts, never the result of an earlier wait.
    const bool passed =
        modReply::SendTest(QString(2, probe), QString(), 1, QStringLiteral("<<"), 2, ProbeSeconds(baud));
    // A stop request returns the answer without identifying the logger.
    if (modUnloadState::StopRequested) return passed;
    if (!modUnloadState::CommsAbort && passed) {
        ProbeFound = true;
        // Cleared before identification, ahead of the guard in ScanComPortBaudRates that clears it
        // on return.
        PortSearchRunning = false;
        if (auto* bar = ProgressBar()) bar->setValue(0);
        vms::ConnectionTimeout[vms::CurrentVeloMiner] = 10;
        modIdentify::IdentifyLogger(baud);
    }
    return passed;
}

}  // namespace modRS232
