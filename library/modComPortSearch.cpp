/*
 * Finds which serial ports exist and at what rate a logger answers on each. FindAvailableComPorts
 * opens and closes ports 1 to kPorts on the one control, filling PortAvailable, PortInUse and the
 * comma list in modOptions::AvailablePorts. ReportAvailableComPorts and FillComPortList then read
 * that list. ScanComPortBaudRates opens one port and calls TryComPortBaudRate for each rate in
 * kProbeRates, fastest first, stopping at the first answer, which also identifies the logger. The
 * report, scan and try steps return early once modPanelState::CommsAbort is set.
 */
#include "library/modComPortSearch.h"

#include <QChar>
#include <QStringList>

#include "library/frmTaskbar.h"
#include "library/modCommand.h"
#include "library/modIdentify.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"

namespace modComPortSearch {

PerPort<bool> PortAvailable{};
PerPort<bool> PortInUse{};
float FoundBaud = 0;
bool ProbeFound = false;
PerPort<QString> PortBaud;
PerPort<QString> PortParity;
PerPort<QString> PortDataBits;
PerPort<QString> PortStopBits;
PerPort<QString> PortFlowControl;
int FoundPortCount = 0;
PerPort<int> FoundPorts{};

// Every table goes back to its default; kProbeRates is constant and is not touched.
void Reset() {
    PortAvailable.fill(false);
    PortInUse.fill(false);
    FoundBaud = 0;
    ProbeFound = false;
    FoundPortCount = 0;
    FoundPorts.fill(0);
    for (PerPort<QString>* table : {&PortBaud, &PortParity, &PortDataBits, &PortStopBits, &PortFlowControl})
        table->fill(QString());
}

// The fast rates only have to find an answer that arrived during the pause before the
// wait; the slow ones give it time to come in.
const std::array<ProbeRate, 11> kProbeRates = {{
    {"115200", 10},
    {"57600", 20},
    {"56000", 30},
    {"38400", 40},
    {"28800", 50},
    {"19200", 100},
    {"14400", 200},
    {"9600", 300},
    {"4800", 400},
    {"2400", 500},
    {"1200", 1000},
}};

namespace {

QString Lang(int entry) {
    return modLanguage::GetLangText(entry);
}

bool ValidPort(int port) {
    return port >= 1 && port <= kPorts;
}

// The number of "," among the first 50 characters of the scan result.
qsizetype PortCount() {
    // Each available port adds one comma, so a single port gives 1 and "0" gives 0; a list longer
    // than 50 characters counts only the commas in its first 50.
    return modOptions::AvailablePorts.left(50).count(QLatin1Char(','));
}

// What the identification left under the numbers after `kept` goes, and the count is back
// at `kept`.
void GiveBackLoggerNumber(int kept) {
    using namespace modVeloMinerSettings;
    // Slots from kept + 1 up to the current count are cleared, numbers outside 1 to 50 are
    // skipped, and a count at or below kept clears nothing.
    for (int n = kept + 1; n <= CurrentVeloMiner; ++n) {
        if (!IsSlot(n)) continue;
        for (PerSlot<QString>* table : {&modIdentify::FoundModel, &modIdentify::SeriesText,
                                        &modIdentify::FoundVersion, &modIdentify::FoundSerial})
            (*table)[n].clear();
        LoggerPassword[n].clear();
    }
    CurrentVeloMiner = kept;
}

}  // namespace

void FindAvailableComPorts() {
    modMessages::ResetProgress(11);
    modMessages::ShowStatus(modLanguage::LanguageInUse
                                ? Lang(366) + QStringLiteral(" ...")
                                : QStringLiteral("Looking for Available Com Ports ..."));
    modOptions::AvailablePorts.clear();
    auto& comm = frmTaskbar::instance().MSComm1;
    // The open port is closed first, as each port is then opened in turn on this same control.
    if (comm.PortOpen()) comm.setPortOpen(false);

    PortAvailable.fill(false);
    PortInUse.fill(false);
    for (int n = 1; n <= kPorts; ++n) {
        int error = comm.setCommPort(n);
        if (error == 0) error = comm.setPortOpen(true);
        // A nonzero error from setCommPort is kept, so the open is not tried on a port that could
        // not be chosen.
        if (error == platform::kCommErrPortNotExist) continue;
        if (error == platform::kCommErrPortBusy) {
            // A busy port counts as both in use and available, and its error is shown at once.
            PortInUse[n] = true;
            modRS232::ShowComPortError(error, n);
        }
        // Any other failure still names a port that exists.
        comm.setPortOpen(false);
        PortAvailable[n] = true;
    }
    // The list is built in port order after the loop: ports 2 and 5 give "2,5,", and with none
    // found it stays empty.
    for (int n = 1; n <= kPorts; ++n)
        if (PortAvailable[n]) modOptions::AvailablePorts += QString::number(n) + QLatin1Char(',');
}

void ReportAvailableComPorts() {
    if (modPanelState::CommsAbort) return;
    // Zero ports also take this branch and show an empty list in the status text.
    if (PortCount() != 1) {
        QStringList ports;
        for (int n = 1; n <= kPorts; ++n)
            if (PortAvailable[n]) ports << QString::number(n);
        const QString list = ports.join(QStringLiteral(", "));
        modMessages::ShowStatus(modLanguage::LanguageInUse
                                    ? Lang(369) + QLatin1Char(' ') + list + QLatin1Char(' ') + Lang(370)
                                    : QStringLiteral("Com ports ") + list + QStringLiteral(" are available"));
    } else {
        const QString port = modCommand::GetField(modOptions::AvailablePorts, 1);
        modMessages::ShowStatus(modLanguage::LanguageInUse
                                    ? Lang(367) + QLatin1Char(' ') + port + QLatin1Char(' ') + Lang(368)
                                    : QStringLiteral("Com port ") + port + QStringLiteral(" is available"));
    }
    // The one-second pause keeps the status up before the caller goes on.
    modReply::Delay(1000);
}

void FillComPortList(bool useLastSearch) {
    QComboBox* list = frmOptions::instance().cbxUnload_Ports;
    // The entry chosen, by what it names (" All Ports" or a port), not by its place: ports
    // that come or go move the others.
    const QString remembered = list->currentIndex() < 0 ? QString() : list->currentText().trimmed();
    list->clear();
    // "0" is taken as no ports: only " All Ports" is offered and selected, and nothing remembered
    // is restored.
    if (modOptions::AvailablePorts == QLatin1String("0")) {
        list->addItem(QStringLiteral(" All Ports"));
        list->setCurrentIndex(0);
        return;
    }
    if (PortCount() == 1) {
        // A single port is listed alone, without " All Ports" or the leading space, and the
        // selection logic below still decides whether it is chosen.
        list->addItem(QStringLiteral("Com ") + modCommand::GetField(modOptions::AvailablePorts, 1));
    } else {
        // Ports are inserted at the front from highest to lowest, so they end up in rising order
        // below " All Ports" at index 0.
        for (int n = kPorts; n >= 1; --n)
            if (PortAvailable[n]) list->insertItem(0, QStringLiteral(" Com ") + QString::number(n));
        list->insertItem(0, QStringLiteral(" All Ports"));
    }
    // With useLastSearch, LastSearch is read as a list position, and text that is not a number
    // clears ok; otherwise the remembered text is matched, the last equal entry winning.
    bool ok = !useLastSearch;
    int wanted = -1;
    if (useLastSearch) {
        wanted = modOptions::LastSearch.trimmed().toInt(&ok);
    } else if (!remembered.isEmpty()) {
        for (int i = 0; i < list->count(); ++i)
            if (list->itemText(i).trimmed() == remembered) wanted = i;
    }
    // A position the list does not have, or a port it no longer has, leaves it without a
    // selection, which shows " All Ports" and means it.
    if (!ok || wanted < 0 || wanted >= list->count()) {
        list->setCurrentIndex(-1);
        list->setPlaceholderText(QStringLiteral(" All Ports"));
    } else {
        list->setCurrentIndex(wanted);
    }
}

void ScanComPortBaudRates(int port, const QString& probeCode) {
    if (modPanelState::CommsAbort) return;
    FoundBaud = 0;
    ProbeFound = false;
    modRS232::BusyPorts.clear();
    modRS232::OpenComPort(port);
    // A port that OpenComPort reports busy is left unscanned, and its PortBaud keeps its old
    // value.
    if (modRS232::BusyPorts.contains(QString::number(port))) return;

    modMessages::ResetProgress(11);
    if (modPanelState::CommsAbort) return;
    bool found = false;
    for (const ProbeRate& r : kProbeRates) {
        const QString rate = QLatin1String(r.rate);
        if (TryComPortBaudRate(rate, probeCode)) {
            // The first rate that answers wins, so the fastest answering rate is kept.
            FoundBaud = rate.toFloat();
            found = true;
            break;
        }
        if (modPanelState::CommsAbort) return;
    }
    if (!found) {
        modMessages::FillProgress();
        modReply::Delay(500);
        const QString current = QString::number(modRS232::CurrentComPort);
        modMessages::ShowStatus(modLanguage::LanguageInUse
                                    ? Lang(371) + QLatin1Char(' ') + current
                                    : QStringLiteral("No veloMiners Found on Com ") + current);
        modReply::Delay(1000);
        if (modPanelState::MessagesWindowLoaded) frmMessages::instance().setProgressValue(0);
    }
    // This runs whether or not a rate answered, so a port with no logger records "0"; an abort
    // returns before it.
    if (ValidPort(port)) PortBaud[port] = QString::number(FoundBaud);
}

bool TryComPortBaudRate(const QString& rate, const QString& probeCode) {
    if (modPanelState::CommsAbort) return false;
    auto& taskbar = frmTaskbar::instance();
    auto& comm = taskbar.MSComm1;
    // The port is reopened for each rate; the link stays the current port.
    if (comm.PortOpen()) comm.setPortOpen(false);

    const int port = modRS232::CurrentComPort;
    // The tables record the fixed probe framing for the current port; a port outside 1 to kPorts
    // is not recorded but is still set on the control.
    if (ValidPort(port)) {
        PortParity[port] = QStringLiteral("N");
        PortDataBits[port] = QStringLiteral("8");
        PortStopBits[port] = QStringLiteral("1");
        PortFlowControl[port] = QStringLiteral("SWFC");
    }
    modRS232::SetComPortSettings(rate, QStringLiteral("N"), QStringLiteral("8"), QStringLiteral("1"),
                                 QStringLiteral("SWFC"));
    comm.setInBufferCount(0);
    comm.setPortOpen(true);

    modMessages::StepProgress(1);
    if (!modMaintenanceState::AddFormOpen && !modMaintenanceState::CancelRequested) {
        const QString portText = QString::number(port);
        modMessages::ShowStatus(modLanguage::LanguageInUse
                                    ? Lang(372) + QLatin1Char(' ') + portText + QStringLiteral(" : ") + rate +
                                          QLatin1Char(' ') + Lang(373)
                                    : QStringLiteral("Trying Com ") + portText + QStringLiteral(" : ") +
                                          rate + QStringLiteral(" baud"));
    }
    platform::PumpEvents(0);
    // The reply buffer is emptied after events are pumped, so text that arrived before the probe
    // is not left in it.
    taskbar.txtCharacterWindow.clear();

    // probeCode is a decimal character code; text that is not a number gives code 0.
    const QString probe(QChar(probeCode.toInt()));
    modCommand::SendCommand(probe);
    modCommand::SendCommand(probe);
    modReply::Delay(500);

    double waitMs = 0;
    // The wait is the one listed for the rate tried; a rate not in kProbeRates waits 0 ms.
    for (const ProbeRate& r : kProbeRates)
        if (rate == QLatin1String(r.rate)) waitMs = r.waitMs;
    modReply::WaitForReply(QStringLiteral("<<"), 1, QStringLiteral("<<"), 1, waitMs, true);
    if (modPanelState::CommsAbort) return false;
    const bool answered = modReply::LastResult == links::Result::Pass;
    if (answered) {
        ProbeFound = true;
        const int before = modVeloMinerSettings::CurrentVeloMiner;
        // Its own waits (a serial number that never came, say) say nothing of the rate.
        modIdentify::IdentifyLogger(false);
        // A logger left out (its password prompt cancelled or answered empty) gives its number
        // back: the next logger found is identified under the number its port is given.
        if (!ProbeFound) GiveBackLoggerNumber(before);
    }
    // The receive threshold goes back to the module's value whether or not the logger answered;
    // only an abort returns before this.
    comm.setRThreshold(modReceive::RThresholdValue);
    return answered;
}

}  // namespace modComPortSearch
