#include "options/maintenance/modConnect.h"

#include <algorithm>

#include "library/frmTaskbar.h"
#include "library/modComPortErrors.h"
#include "library/modCommand.h"
#include "library/modEthernet.h"
#include "library/modIdentify.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modLinkAddress.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modModem.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/panel/frmMessages.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/SerialDevice.h"
#include "platform/VbConvert.h"

namespace modConnect {

bool VeloMinerConnected = false;

namespace {
// The last connection ended with the terminal saying "Not Connected".
bool NotConnectedSaid = false;
}  // namespace

void Reset() {
    VeloMinerConnected = false;
    NotConnectedSaid = false;
}

namespace {

namespace vm = modVeloMinerSettings;
using modJobs::VeloMinerLabel;

const QChar kBlank = QLatin1Char(' ');
const QString kEllipsis = QStringLiteral(" ...");
const QString kBoxEnd = QStringLiteral(".     ");
constexpr double kDefaultModemTimeoutSeconds = 45;

QString Lang(int entry) {
    return modLanguage::GetLangText(entry);
}

// The English text, or the one built from the language table while a language is in use.
QString Pick(const QString& english, const QString& language) {
    return modLanguage::LanguageInUse ? language : english;
}

void Status(const QString& english, const QString& language) {
    modMessages::ShowStatus(Pick(english, language));
}

const QString& Model() {
    return vm::Model[vm::CurrentVeloMiner];
}

const QString& PortField() {
    return vm::PortOrAddress[vm::CurrentVeloMiner];
}

// The port field as the port number; 0 when it holds none.
int PortNumber() {
    return platform::ToInt16(PortField()).value_or(0);
}

// The open that failed found the port busy, and has said so itself.
bool PortBusy(int port) {
    return port >= 1 && port <= 16 && modRS232::PortFailed[port];
}

// A connect for the terminal whose window has been closed meanwhile.
bool TerminalGone() {
    return modPanelState::TerminalConnecting && !modMaintenanceState::TerminalOpen;
}

// The port stays open and usable in the terminal: its number and line settings.
void ShowPortConnected() {
    const QString settings = frmTaskbar::instance().MSComm1.Settings();
    Status(QStringLiteral("Connected to Com ") + PortField() + QStringLiteral(" @ ") + settings,
           Lang(324) + kBlank + PortField() + QStringLiteral(" @ ") + settings);
}

// Which runs a failure ends: any run started from a command line, or only one that sends
// the program file of a program icon (a failed dial).
enum class EndsRun { CommandLine, IconProgram };

// A failed step: its status line, a pause to read it, then its box when boxes are wanted.
// The runs it ends end here; true when it did.
bool ReportFailure(const QString& status, const QString& box, bool hideMessages,
                   EndsRun ends = EndsRun::CommandLine) {
    modMessages::ShowStatus(status);
    modReply::Delay(1000);
    if (hideMessages) modMessages::HideMessagesWindow();
    if (modOptions::ShowMessages)
        platform::Dialogs::MsgBox(box, platform::Dialogs::vbCritical, QStringLiteral(" veloMiner KoHaul"));
    const bool endsHere = ends == EndsRun::IconProgram
                              ? modPanelState::RunMode == QLatin1String("IconProgram")
                              : !modPanelState::CommandLine.isEmpty();
    if (!endsHere) return false;
    platform::EndProgram(modPanelState::kExitNotDone);
    return true;
}

// The serial line as the record describes it. A settings text or handshaking the port
// refuses is said, not skipped without a word; false then.
bool SetLineFromRecord(int port) {
    const int s = vm::CurrentVeloMiner;
    auto& comm = frmTaskbar::instance().MSComm1;
    const QString settings = vm::BaudOrPhone[s] + QLatin1Char(',') +
                             links::ParityLetter(vm::ParityOrModemInit[s]) + QLatin1Char(',') +
                             vm::DataBitsOrModemBaud[s] + QLatin1Char(',') + vm::StopBits[s];
    int error = comm.setSettings(settings);
    const QString& flow = vm::FlowControl[s];
    if (error == 0 && flow == QLatin1String("NOFC")) error = comm.setHandshaking(0);
    if (error == 0 && flow == QLatin1String("SWFC")) error = comm.setHandshaking(1);
    if (error == 0 && flow == QLatin1String("HWFC")) error = comm.setHandshaking(2);
    if (error == 0) return true;

    const QString text = QStringLiteral("The Port Settings ") + settings +
                         QStringLiteral(" were Refused by Com ") + QString::number(port);
    ReportFailure(text, text + kBoxEnd, true);
    return false;
}

// The terminal open for a connect that failed says so, and takes no line from then on,
// whatever link is still open.
void ShowTerminalNotConnected() {
    NotConnectedSaid = true;
    if (modMaintenanceState::TerminalOpen) Status(QStringLiteral("Not Connected"), Lang(394));
}

// The port did not open because its device is not there: said, naming the device (unless
// the terminal the connect was for has closed). True when it was so.
bool DeviceMissing(int port) {
    const auto& comm = frmTaskbar::instance().MSComm1;
    if (comm.PortOpen() || comm.OpenError() != platform::kCommErrPortNotExist) return false;
    VeloMinerConnected = false;
    if (TerminalGone()) return true;
    const QString device = comm.DevicePath();
    if (!ReportFailure(modComPortErrors::MissingDeviceStatus(port, device),
                       modComPortErrors::MissingDeviceText(port, device), true))
        ShowTerminalNotConnected();
    return true;
}

}  // namespace

// Sends a command to the modem and waits, at most DefaultReplyTimeout, for its result,
// judged by its own line: the reply buffer is emptied first, so nothing said before
// counts; the echo of the command is a line of its own and no result. True when the
// first result line starts with the wanted one. LastReply is that result either way (as its
// word, ResultWord), empty when none came.
bool ModemAnswers(const QString& command, const QString& wanted) {
    auto& taskbar = frmTaskbar::instance();
    if (taskbar.MSComm1.PortOpen()) taskbar.MSComm1.setInBufferCount(0);
    taskbar.txtCharacterWindow.clear();
    modReply::LastResult = links::Result::Fail;
    modReply::LastReply.clear();
    modCommand::SendCommand(command);

    const platform::Stopwatch watch;
    const double limit = platform::ScaledTimeoutMs(modReply::DefaultReplyTimeout);
    qsizetype lineStart = 0;
    quint64 seen = taskbar.txtCharacterWindow.Revision() - 1;
    for (;;) {
        if (taskbar.txtCharacterWindow.Revision() != seen) {
            seen = taskbar.txtCharacterWindow.Revision();
            const QString& text = taskbar.txtCharacterWindow.Text();
            if (lineStart > text.size()) lineStart = 0;  // the buffer was emptied meanwhile
            for (qsizetype i = lineStart; i < text.size(); ++i) {
                if (text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n')) continue;
                // A result given as a number (ATV0) counts as its word.
                const QString word =
                    modModem::ResultWord(QStringView(text).sliced(lineStart, i - lineStart).trimmed());
                lineStart = i + 1;
                if (word.isEmpty()) continue;
                modReply::LastReply = word;
                if (!word.startsWith(wanted)) return false;
                modReply::LastResult = links::Result::Pass;
                return true;
            }
        }
        const double left = limit - watch.elapsedMs();
        if (left <= 0 || modMaintenanceState::CancelRequested) return false;
        platform::PumpEvents(std::clamp(static_cast<int>(left), 0, 10));
    }
}

double ModemTimeoutMs() {
    const auto seconds = platform::ToDouble(modOptions::ModemTimeout);
    return (seconds && *seconds > 0 ? *seconds : kDefaultModemTimeoutSeconds) * 1000;
}

void ConnectToSelectedLogger(int& slot) {
    modMaintenanceState::CancelRequested = false;
    // Cleared first: a connect that returns early has not connected either.
    VeloMinerConnected = false;
    NotConnectedSaid = false;
    if (TerminalGone()) return;
    if (!modPanelState::TerminalConnecting) {
        modMessages::ShowMessagesWindow();
        if (frmMessages::isLoaded()) frmMessages::instance().setProgressValue(0);
    }
    // No logger selected: nothing to connect to.
    if (!vm::IsSlot(slot) || !vm::IsSlot(vm::CurrentVeloMiner)) return;

    modMaintenanceState::LinkType =
        links::DeriveLinkType(vm::PortOrAddress[slot], vm::BaudOrPhone[slot], vm::StopBits[slot]);
    if (modPanelState::AbortRequested) return;
    switch (modMaintenanceState::LinkType) {
        case links::LinkType::Dialup:
            ConnectViaModem(PortNumber());
            break;
        case links::LinkType::Ethernet:
            ConnectViaEthernet(vm::IpAddress[vm::CurrentVeloMiner], vm::IpPort[vm::CurrentVeloMiner]);
            break;
        default:
            ConnectViaRS232(PortNumber());
            break;
    }
}

void ConnectViaRS232(int port) {
    if (modPanelState::AbortRequested) return;
    modCommand::ConnectionType = links::Connection::ComPort;
    VeloMinerLabel = Model() + QStringLiteral(" on Com ") + PortField();
    Status(QStringLiteral("Looking for a ") + VeloMinerLabel + kEllipsis,
           Lang(313) + kBlank + VeloMinerLabel + kEllipsis);

    auto& comm = frmTaskbar::instance().MSComm1;
    if (comm.PortOpen()) comm.setPortOpen(false);
    if (!SetLineFromRecord(port)) return;
    modRS232::OpenComPort(port);
    if (PortBusy(port) || DeviceMissing(port)) return;
    VerifyLoggerConnection();
}

void ConnectViaModem(int port) {
    if (modPanelState::AbortRequested) return;
    const int s = vm::CurrentVeloMiner;
    const QString portText = QString::number(port);
    const QString& phone = vm::BaudOrPhone[s];
    VeloMinerLabel = Model() + QStringLiteral(" via the Modem on Com ") + PortField();
    // A stored number the modem would take for more than a number (found.ini changed by
    // hand) is never dialled.
    if (const QString refused = modModem::NumberRefusal(phone); !refused.isEmpty()) {
        VeloMinerConnected = false;
        if (TerminalGone()) return;
        const QString text = QStringLiteral("The Phone Number stored for the ") + VeloMinerLabel +
                             QStringLiteral(" is not Dialled: ");
        if (!ReportFailure(text + refused, text + refused + kBoxEnd, true)) ShowTerminalNotConnected();
        return;
    }
    Status(QStringLiteral("Looking for a Modem on Com ") + portText + kEllipsis,
           Lang(314) + kBlank + portText + kEllipsis);
    modReply::Delay(1000);

    // The modem's port: its own rate, no parity, 8 data bits, 1 stop bit, RTS/CTS.
    modRS232::SetComPortSettings(vm::DataBitsOrModemBaud[s], QStringLiteral("N"), QStringLiteral("8"),
                                 QStringLiteral("1"), QStringLiteral("HWFC"));
    modRS232::OpenComPort(port);
    if (PortBusy(port) || DeviceMissing(port)) return;

    // A call left standing is hung up, then the modem must answer. One that does not take the
    // escape is sent nothing more (it would go down the call): closing the port ends the call.
    auto& taskbar = frmTaskbar::instance();
    const QString notHungUp =
        modModem::HangUp(taskbar.MSComm1, taskbar.txtCharacterWindow, {QStringLiteral("ath0")}, 100);
    if (!notHungUp.isEmpty() || !ModemAnswers(QStringLiteral("ate0v1"), QStringLiteral("OK"))) {
        VeloMinerConnected = false;
        const QString why =
            notHungUp.isEmpty() ? QString() : QStringLiteral(" (") + notHungUp + QLatin1Char(')');
        ReportFailure(Pick(QStringLiteral("Could Not Find a Modem on Com ") + portText + why,
                           Lang(316) + kBlank + portText + why),
                      Pick(QStringLiteral("Could not find a modem on com ") + portText + why + kBoxEnd,
                           Lang(316) + kBlank + portText + why + kBoxEnd),
                      true);
        return;
    }
    VeloMinerConnected = true;
    Status(QStringLiteral("Found a Modem on Com ") + portText, Lang(315) + kBlank + portText);
    modReply::Delay(1000);
    Status(QStringLiteral("Dialling ") + phone + kEllipsis, Lang(317) + kBlank + phone + kEllipsis);

    // The dial waits as long as the modem time-out; the time-out before is back afterwards.
    const double keptTimeout = modReply::DefaultReplyTimeout;
    modReply::DefaultReplyTimeout = ModemTimeoutMs();
    modCommand::SendCommand(vm::ParityOrModemInit[s]);
    modReply::Delay(2000);
    const bool connected = ModemAnswers(QStringLiteral("atdt") + phone, QStringLiteral("CONNECT"));
    modReply::DefaultReplyTimeout = keptTimeout;
    if (!connected) {
        VeloMinerConnected = false;
        // The modem's word for the call that failed (BUSY, NO CARRIER, ...), when it gave one.
        const QString why =
            modReply::LastReply.isEmpty() ? QString() : QStringLiteral(" : ") + modReply::LastReply;
        if (ReportFailure(
                Pick(QStringLiteral("Could Not Dial ") + phone + why, Lang(318) + kBlank + phone + why),
                Pick(QStringLiteral("Could not dial ") + phone + why + kBoxEnd,
                     Lang(318) + kBlank + phone + why + kBoxEnd),
                false, EndsRun::IconProgram))
            return;
        ShowPortConnected();
        return;
    }

    // "CONNECT 9600": the rate the call runs at, from the result line itself.
    const QString speed = modReply::LastReply.mid(7).trimmed();
    Status(QStringLiteral("Connected to ") + phone + QStringLiteral(" at ") + speed + QStringLiteral(" baud"),
           Lang(319) + kBlank + phone + kBlank + Lang(320) + kBlank + speed + kBlank + Lang(321));
    modReply::Delay(1000);
    modMessages::ShowStatus(QStringLiteral("Looking for a ") + VeloMinerLabel);
    VerifyLoggerConnection();
}

void ConnectViaEthernet(const QString& host, const QString& port) {
    if (modPanelState::AbortRequested) return;
    VeloMinerLabel = Model() + QStringLiteral(" at ") + host + QLatin1Char(':') + port;
    // An address no connection can be made to (written into found.ini by hand, say) is
    // said as it stands; no socket is tried.
    if (const QString reason = modLinkAddress::UnusableReason(host, port); !reason.isEmpty()) {
        VeloMinerConnected = false;
        if (TerminalGone()) return;
        if (!ReportFailure(
                QStringLiteral("The Address of the ") + VeloMinerLabel + QStringLiteral(" cannot be Used"),
                QStringLiteral("The address stored for the ") + Model() + QStringLiteral(", ") + host +
                    QLatin1Char(':') + port + QStringLiteral(", cannot be used: ") + reason +
                    QStringLiteral(". Change it with Set Com in the veloMiner's window") + kBoxEnd,
                true))
            ShowTerminalNotConnected();
        return;
    }
    modCommand::ConnectionType = links::Connection::Ethernet;
    Status(QStringLiteral("Looking for a ") + VeloMinerLabel + kEllipsis,
           Lang(322) + kBlank + VeloMinerLabel + kEllipsis);

    modReply::DefaultReplyTimeout = 5000;
    modReceive::TcpConnected = false;
    QString protocol = QStringLiteral("TCP");
    modEthernet::OpenEthernet(host, port, protocol);
    // At most five pauses of a second for the connection; the identification tells. A
    // connection refused (its box has said so) closed the link: no more waiting for it.
    for (int count = 1; !modReceive::TcpConnected && count <= 5; ++count) {
        if (modCommand::ConnectionType != links::Connection::Ethernet) break;
        modReply::Delay(1000);
    }
    VerifyLoggerConnection();
}

void VerifyLoggerConnection() {
    const int s = vm::CurrentVeloMiner;
    const bool tcp = modMaintenanceState::LinkType == links::LinkType::Ethernet;
    // A link already gone (a connection refused, a port that did not open) answers nothing:
    // the identification's waits are not waited.
    const bool linkGone = modCommand::ConnectionType == links::Connection::None;
    if (!tcp && !linkGone) {
        modCommand::SendCommand(modIdentify::SendablePassword(s));
        modReply::Delay(1500);
    }
    if (!linkGone) modIdentify::IdentifyLogger(true);

    // The stored model holds the first five characters of the one the logger named; a
    // logger that named it and then went away (its line cut) is not connected.
    const QString& found = modIdentify::FoundModel[s];
    const bool identified = !linkGone && !found.isEmpty() && vm::Model[s].contains(found.left(5));
    if (identified && !LinkOpen()) {
        if (TerminalGone()) {
            VeloMinerConnected = false;
            return;
        }
        ReportLinkLost();
        frmTaskbar::instance().txtTerminal.clear();
        return;
    }
    if (identified) {
        VeloMinerConnected = true;
        modMessages::ShowMessagesWindow();
        Status(QStringLiteral("Found a ") + VeloMinerLabel, Lang(325) + kBlank + VeloMinerLabel);
        modReply::Delay(1000);
        if (modPanelState::TerminalConnecting)
            Status(QStringLiteral("Connected to the ") + VeloMinerLabel, Lang(326) + kBlank + VeloMinerLabel);
    } else {
        VeloMinerConnected = false;
        if (TerminalGone()) return;
        if (ReportFailure(Pick(QStringLiteral("Could not Find a ") + VeloMinerLabel,
                               Lang(323) + kBlank + VeloMinerLabel),
                          Pick(QStringLiteral("Could not find a ") + VeloMinerLabel + kBoxEnd,
                               Lang(323) + kBlank + VeloMinerLabel + kBoxEnd),
                          true))
            return;
        if (tcp || linkGone)
            ShowTerminalNotConnected();
        else if (modMaintenanceState::TerminalOpen)
            ShowPortConnected();
    }
    // The terminal starts on an empty page.
    frmTaskbar::instance().txtTerminal.clear();
}

bool LoggerReached(int slot) {
    if (!VeloMinerConnected) return false;
    if (modMaintenanceState::LinkType == links::LinkType::Ethernet) return true;
    bool numeric = false;
    const int port = vm::PortOrAddress[slot].toInt(&numeric);
    if (!numeric || port < 0 || port > 16) return true;
    return !modRS232::PortFailed[port];
}

bool TerminalLinkUp() {
    return LinkOpen() && !NotConnectedSaid;
}

bool LinkOpen() {
    switch (modCommand::ConnectionType) {
        case links::Connection::Ethernet:
            return modReceive::TcpConnected;
        case links::Connection::ComPort:
            return frmTaskbar::instance().MSComm1.PortOpen();
        default:
            return false;
    }
}

void ReportLinkLost() {
    VeloMinerConnected = false;
    const QString& label = VeloMinerLabel;
    if (ReportFailure(QStringLiteral("Lost the Connection to the ") + label,
                      QStringLiteral("The connection to the ") + label +
                          QStringLiteral(" was lost. Nothing more could be sent to it") + kBoxEnd,
                      true))
        return;
    ShowTerminalNotConnected();
}

QString NotSentText(const QString& what, const QString& why) {
    return what + QStringLiteral(" to the ") + VeloMinerLabel + QStringLiteral(": ") + why + kBoxEnd;
}

void ReportNotSent(const QString& what, const QString& why) {
    ReportFailure(what + QStringLiteral(" to the ") + VeloMinerLabel, NotSentText(what, why), true);
}

void CloseLink() {
    if (modCommand::ConnectionType == links::Connection::Ethernet)
        modEthernet::CloseEthernet();
    else
        modRS232::CloseComPort();
}

}  // namespace modConnect
