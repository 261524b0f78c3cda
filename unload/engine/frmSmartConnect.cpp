// Connect and log on: the link to the current logger by its link type (serial line,
// dial-up modem, TCP), then the logger dialogue every connect ends with: wake-up,
// password, two status queries, identification and the check of the model.

#include "library/modComPortErrors.h"
#include "library/modCommand.h"
#include "library/modLinkAddress.h"
#include "library/modModem.h"
#include "platform/Clock.h"
#include "platform/EndProgram.h"
#include "platform/PasswordProtection.h"
#include "platform/SerialDevice.h"
#include "unload/engine/EngineParts.h"
#include "unload/engine/frmSmart.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modEthernet.h"
#include "unload/support/modFoundIni.h"
#include "unload/support/modIdentify.h"
#include "unload/support/modRS232.h"
#include "unload/support/modReply.h"

namespace {

const QChar kBlank = QLatin1Char(' ');
const QString kEllipsis = QStringLiteral(" ...");

const QString& Description() {
    return vms::Description[vms::CurrentVeloMiner];
}

const QString& Model() {
    return vms::Model[vms::CurrentVeloMiner];
}

// The logger as the messages name it: its description, or "a " and its model.
QString EnglishName() {
    return Description().isEmpty() ? QStringLiteral("a ") + Model() : Description();
}

// "Looking for" with the description (953) or "Looking for a" with the model (952).
QString LanguageLookingFor() {
    return Description().isEmpty() ? GetLangText(952) + kBlank + Model()
                                   : GetLangText(953) + kBlank + Description();
}

void Status(const QString& english, const QString& language) {
    modMessages::ShowMessage(english, language, QString(), QString(), modMessages::kStatusOnly);
}

void Critical(const QString& english, const QString& language, const QString& languageBox = QString()) {
    modMessages::ShowMessage(english, language, QString(), languageBox, modMessages::kCritical);
}

bool CarrierHeld() {
    return frmTaskbar::instance().MSComm1.CDHolding();
}

// The modem's answer to a command, read from its own result line (a number where the modem
// gives its results so, ATV0), within the logger's connection time-out: true for "OK".
bool ModemSaysOk(const QString& command) {
    auto& replies = frmTaskbar::instance().txtCharacterWindow;
    replies.clear();
    modModem::ResultReader results(replies);
    modCommand::SendCommand(command);
    const platform::Stopwatch watch;
    const double limitMs = platform::ScaledTimeoutMs((vms::CurrentConnectionTimeout() + 0.055) * 1000.0);
    while (watch.elapsedMs() < limitMs && !StopRequested) {
        platform::PumpEvents(10);
        if (const QString word = results.next(); !word.isEmpty()) return word == QLatin1String("OK");
    }
    return false;
}

// One step of a carrier wait: events run, then a second passes.
void CarrierStep() {
    platform::PumpEvents(0);
    modReply::Delay(1000);
}

// The port could not be set up or opened. A busy port has been reported by the open;
// any other reason is reported here, so no logger is skipped without a word.
bool PortFailed(int port, const QString& what) {
    if (StopRequested || modMessages::ErrorShown) return false;
    const QString text = what + QStringLiteral(" Com ") + QString::number(port);
    Critical(text, text);
    return false;
}

// Settings and open of the port; false after a reported failure. A port whose device is
// not there names the device.
bool OpenPort(int port, const QString& baud, const QString& parity, const QString& dataBits,
              const QString& stopBits, const QString& flow) {
    if (!modRS232::SetComPortSettings(baud, parity, dataBits, stopBits, flow))
        return PortFailed(port, QStringLiteral("The Port Settings were Refused by"));
    if (modRS232::OpenComPort(port)) return true;
    const auto& comm = frmTaskbar::instance().MSComm1;
    if (comm.OpenError() != platform::kCommErrPortNotExist || StopRequested || modMessages::ErrorShown)
        return PortFailed(port, QStringLiteral("Could not Open"));
    const QString device = comm.DevicePath();
    const QString status = modComPortErrors::MissingDeviceStatus(port, device);
    QString text = modComPortErrors::MissingDeviceText(port, device);
    text.chop(QStringLiteral(".     ").size());  // the message routine ends a box itself
    modMessages::ShowMessage(status, status, text, text, modMessages::kCritical);
    return false;
}

}  // namespace

bool frmSmart::ConnectRS232(int port) {
    modCommand::ConnectionType = links::Connection::ComPort;
    if (StopRequested) return false;
    const int s = vms::CurrentVeloMiner;
    const QString& portText = vms::PortOrAddress[s];
    Status(QStringLiteral("Looking for ") + EnglishName() + QStringLiteral(" on Com ") + portText + kEllipsis,
           LanguageLookingFor() + kBlank + GetLangText(954) + kBlank + portText + kEllipsis);
    if (!OpenPort(port, vms::BaudOrPhone[s], vms::ParityOrModemInit[s], vms::DataBitsOrModemBaud[s],
                  vms::StopBits[s], vms::FlowControl[s]))
        return false;
    return LogonLogger();
}

bool frmSmart::ConnectDialup(int port) {
    modCommand::ConnectionType = links::Connection::Dialup;
    if (StopRequested) return false;
    modUnloadState::ModemConnected = false;
    const int s = vms::CurrentVeloMiner;
    const QString portText = QString::number(port);
    const QString& phone = vms::BaudOrPhone[s];
    const int timeout = vms::ConnectionTimeout[s];
    // A number the modem would take for more than a number is never dialled.
    if (const QString refused = modModem::NumberRefusal(phone); !refused.isEmpty()) {
        const QString text = QStringLiteral("The Telephone Number stored for ") + EnglishName() +
                             QStringLiteral(" is not Dialled : ") + refused;
        Critical(text, text);
        return false;
    }
    Status(QStringLiteral("Looking for a Modem on Com ") + portText + kEllipsis,
           GetLangText(955) + kBlank + portText + kEllipsis);
    // The modem port: its own rate, no parity, 8 data bits, 1 stop bit, RTS/CTS.
    if (!OpenPort(port, vms::DataBitsOrModemBaud[s], QStringLiteral("N"), QStringLiteral("8"),
                  QStringLiteral("1"), QStringLiteral("HWFC")))
        return false;

    // A call left standing is dropped first.
    modRS232::HangUpModem();
    for (int count = 0; CarrierHeld();) {
        CarrierStep();
        if (++count > timeout) {
            Critical(QStringLiteral("Unable to Hang Up - DCD Still Active"), GetLangText(957));
            return false;
        }
    }

    if (!ModemSaysOk(QStringLiteral("ATE0&C1"))) {
        if (StopRequested) return false;
        Critical(QStringLiteral("Could Not Find a Modem on Com ") + portText,
                 GetLangText(957) + kBlank + portText, GetLangText(909) + kBlank + portText);
        if (!modFoundIni::CommandLine.isEmpty()) {
            SavePosition();
            platform::EndProgram(run::kExitIncomplete);
        }
        return false;
    }
    Status(QStringLiteral("Found a Modem on Com ") + portText, GetLangText(956) + kBlank + portText);
    Status(QStringLiteral("Dialing ") + phone + kEllipsis, GetLangText(958) + kBlank + phone + kEllipsis);
    modCommand::SendCommand(vms::ParityOrModemInit[s]);
    modReply::Delay(2000);
    modModem::ResultReader results(frmTaskbar::instance().txtCharacterWindow);
    modCommand::SendCommand(QStringLiteral("ATDT") + phone);

    // The carrier, within the time-out and a second; or the modem's word that the call
    // failed (BUSY, NO DIALTONE, NO ANSWER, NO CARRIER, or their numbers), which ends the wait
    // at once.
    QString failed;
    const platform::Stopwatch watch;
    const double limitMs = platform::ScaledPauseMs(1000.0 * (timeout + 1));
    while (!CarrierHeld() && failed.isEmpty() && watch.elapsedMs() < limitMs) {
        platform::PumpEvents(10);
        for (QString line = results.next(); !line.isEmpty() && failed.isEmpty(); line = results.next())
            if (modModem::IsFailedCall(line)) failed = line;
    }
    // A carrier that came in the last step counts.
    if (!CarrierHeld()) {
        modRS232::HangUpModem();
        if (StopRequested) return false;
        const QString why = failed.isEmpty() ? QString() : QStringLiteral(" : ") + failed;
        Critical(QStringLiteral("Could not Connect to Remote Modem") + why, GetLangText(930) + why);
        return false;
    }
    modUnloadState::ModemConnected = true;
    Status(QStringLiteral("Connected to ") + phone, GetLangText(959) + kBlank + phone);
    const QString& portField = vms::PortOrAddress[s];
    Status(
        QStringLiteral("Looking for ") + EnglishName() + QStringLiteral(" via the Modem on Com ") + portField,
        LanguageLookingFor() + kBlank + GetLangText(960) + kBlank + portField);
    return LogonLogger();
}

bool frmSmart::ConnectEthernet(const QString& address, const QString& port) {
    modCommand::ConnectionType = links::Connection::Ethernet;
    if (StopRequested) return false;
    const QString place = address + QLatin1Char(':') + port;
    Status(QStringLiteral("Looking for ") + EnglishName() + QStringLiteral(" at ") + place + kEllipsis,
           Description().isEmpty()
               ? GetLangText(952) + kBlank + Model() + QStringLiteral(" at ") + place + kEllipsis
               : GetLangText(953) + kBlank + Description() + kBlank + GetLangText(961) + kBlank + place +
                     kEllipsis);
    // An address no connection can be made to (written into found.ini by hand, say) is
    // said as it stands; no socket is tried.
    if (const QString reason = modLinkAddress::UnusableReason(address, port); !reason.isEmpty()) {
        const QString text = QStringLiteral("The address stored for ") + EnglishName() +
                             QStringLiteral(", ") + place + QStringLiteral(", cannot be used: ") + reason;
        Critical(text, text);
        return false;
    }
    if (!modEthernet::OpenEthernet(address, port, QStringLiteral("TCP"))) {
        // An unreachable logger is said so, then the run goes on.
        if (StopRequested) return false;
        const QString text =
            QStringLiteral("Could not Connect to ") + EnglishName() + QStringLiteral(" at ") + place;
        Critical(text, text);
        return false;
    }
    return LogonLogger();
}

bool frmSmart::LogonLogger() {
    const int s = vms::CurrentVeloMiner;
    const bool tcp = vms::VeloMinerLinkType[s] == links::LinkType::Ethernet;
    const QString where =
        tcp ? modEthernet::SocketHost + QLatin1Char(':') + modEthernet::SocketPort : vms::PortOrAddress[s];
    const QString suffix = (tcp ? QStringLiteral(" at ") : QStringLiteral(" on Com ")) + where;
    const QString languageSuffix = GetLangText(tcp ? 961 : 954) + kBlank + where;

    modCommand::SendCommand(QStringLiteral("Q"));
    modReply::Delay(1000);
    const QString attention(2, QChar(127));
    if (!modReply::SendTest(attention, QStringLiteral("<<"), 1, QStringLiteral("<<"), 1, 0)) {
        // A logger that never shows its prompt is said so, then the run goes on.
        if (StopRequested) return false;
        const QString text = QStringLiteral("No Reply from ") + EnglishName() + suffix;
        Critical(text, text);
        return false;
    }
    // A failure after a Stop is the Stop's doing: no message blames the logger for it.
    const QString& password = vms::LoggerPassword[s];
    if (const QString unopened =
            platform::UnopenedPasswordText(password, QStringLiteral("password of ") + EnglishName());
        !unopened.isEmpty()) {
        Critical(unopened, unopened);
        return false;
    }
    if (!password.isEmpty()) {
        modCommand::SendCommand(QStringLiteral("SIGNOFF"));
        modReply::Delay(5000);
        if (!modReply::SendTest(password, QStringLiteral("Accepted"), 1, QStringLiteral("\r\n"), 1, 0)) {
            if (!StopRequested)
                Critical(QStringLiteral("Password did not Match or not set in veloMiner"), GetLangText(996),
                         GetLangText(927));
            return false;
        }
    }
    const QString status = QStringLiteral("/H/m/z STATUS1");
    if (!modReply::SendTest(status, QStringLiteral("S,"), 1, QStringLiteral("\r\n"), 1, 0)) {
        if (StopRequested) return false;
        // A locked logger keeps silent or asks for its password; a logger that answered
        // something else (no line end, say) is not blamed on a password. An echo of the
        // command is no answer.
        const QString reply =
            QString(frmTaskbar::instance().txtCharacterWindow.Text()).remove(status).trimmed();
        if (reply.isEmpty() || reply.contains(QLatin1String("Password"), Qt::CaseInsensitive)) {
            Critical(QStringLiteral("Password Required but not Set in Options"), GetLangText(997),
                     GetLangText(928));
        } else {
            const QString text = QStringLiteral("The Reply of ") + EnglishName() + suffix +
                                 QStringLiteral(" could not be Read");
            Critical(text, text);
        }
        return false;
    }
    if (!modReply::SendTest(QStringLiteral("Q STATUS1"), QStringLiteral("S,"), 1, QStringLiteral("\r\n"), 1,
                            0)) {
        if (!StopRequested) engine::ConnectionFailed();
        return false;
    }
    frmTaskbar::instance().txtCharacterWindow.clear();
    if (!modIdentify::IdentifyLogger(vms::BaudOrPhone[s])) return false;

    const QString& found = engine::FoundModelOf(modRS232::CurrentComPort);
    if (!found.isEmpty() && found == Model()) {
        Status(QStringLiteral("Found ") + EnglishName() + suffix,
               GetLangText(962) + kBlank + (Description().isEmpty() ? Model() : Description()) + kBlank +
                   languageSuffix);
        LoggerFound = true;
        AnyLoggerFound = true;
        return true;
    }
    const QString notFound = QStringLiteral("Could not Find ") + EnglishName() + suffix;
    Critical(notFound, notFound);
    if (!modFoundIni::CommandLine.isEmpty()) {
        SavePosition();
        platform::EndProgram(run::kExitIncomplete);
    }
    LoggerFound = false;
    return false;
}
