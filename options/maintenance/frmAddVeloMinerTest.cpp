// The manual setup window's Test, which opens the link the window describes and
// identifies the logger on it, and its Reset, which brings a modem back to command mode.
// The window's caption is their status line.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include "library/frmTaskbar.h"
#include "library/modComPortErrors.h"
#include "library/modCommand.h"
#include "library/modEthernet.h"
#include "library/modIdentify.h"
#include "library/modJobs.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modModem.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/maintenance/modAddVeloMiner.h"
#include "options/maintenance/modConnect.h"
#include "platform/Dialogs.h"
#include "platform/EndProgram.h"
#include "platform/VbConvert.h"

namespace vm = modVeloMinerSettings;
namespace add = modAddVeloMiner;
namespace state = modMaintenanceState;
namespace dlg = platform::Dialogs;

namespace {

const QChar kBlank = QLatin1Char(' ');
const QString kEllipsis = QStringLiteral(" ...");
const QString kBoxEnd = QStringLiteral(".     ");
const QString kKoHaulTitle = QStringLiteral(" veloMiner KoHaul");

QString Lang(int entry) {
    return modLanguage::GetLangText(entry);
}

QString Pick(const QString& english, const QString& language) {
    return modLanguage::LanguageInUse ? language : english;
}

int PortNumber(const QString& text) {
    return platform::ToInt16(text).value_or(0);
}

// The open of the port failed: beyond the ports there are, or found busy (and said so).
bool PortUnusable(int port) {
    return port > 16 || (port >= 0 && modRS232::PortFailed[port]);
}

// The Test's report box; the messages window's status line says the same meanwhile.
void ShowReport(const QString& text, int icon, const QString& title) {
    QString status = text.trimmed();
    if (status.endsWith(QLatin1Char('.'))) status.chop(1);
    modMessages::ShowStatus(status);
    dlg::MsgBox(text, icon, title);
}

// A modem's reset from whatever state it is in: out of data mode, hung up; then the
// commands, when the modem is in command mode. One that does not take the escape is sent
// nothing more, now or after (it would go down the call): the port's close ends the call.
// Empty when the modem took the commands, else why not, as a message adds it.
QString EscapeAndHangUp(const QStringList& commands = {QStringLiteral("ath0")}) {
    auto& taskbar = frmTaskbar::instance();
    const QString failed = modModem::HangUp(taskbar.MSComm1, taskbar.txtCharacterWindow, commands, 100);
    return failed.isEmpty() ? failed : QStringLiteral(" (") + failed + QLatin1Char(')');
}

// Nothing goes to a modem whose call stands: it would reach the logger as data.
bool CallStands() {
    return frmTaskbar::instance().MSComm1.CDHolding();
}

}  // namespace

bool frmAddVeloMiner::reportUnopenedPort(int port) {
    const auto& comm = frmTaskbar::instance().MSComm1;
    if (comm.PortOpen() || PortUnusable(port)) return false;
    // A Test or Reset whose window was cancelled ends quietly.
    if (!state::AddFormOpen) return true;
    const QString device = comm.DevicePath();
    const QString portText = QString::number(port);
    QString status;
    QString text;
    if (port < 1) {
        // The list's "0": no free port was found when the program started.
        status =
            QStringLiteral("Can't Connect to Com ") + portText + QStringLiteral(" : there is no such Port");
        text = QStringLiteral("Can't Connect to Com ") + portText +
               QStringLiteral(
                   " : there is no Com port with that number. Choose the port the veloMiner is "
                   "connected to") +
               kBoxEnd;
    } else if (comm.OpenError() == platform::kCommErrPortNotExist) {
        status = modComPortErrors::MissingDeviceStatus(port, device);
        text = modComPortErrors::MissingDeviceText(port, device);
    } else {
        // Any other failure to open: the serial control's own words for it.
        const QString reason = modComPortErrors::ComPortErrorText(comm.OpenError(), port);
        status = QStringLiteral("Can't Connect to Com ") + portText + QStringLiteral(" : ") + device +
                 QStringLiteral(" did not Open");
        text = QStringLiteral("Can't Connect to Com ") + portText + QStringLiteral(" : ") + device +
               QStringLiteral(" did not open") +
               (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason.trimmed() + QLatin1Char(')')) +
               kBoxEnd;
    }
    setWindowTitle(kBlank + status);
    modMessages::ShowStatus(status);
    modMessages::HideMessagesWindow();
    modMessages::ClearTopmost();
    dlg::MsgBox(text, dlg::vbCritical, kKoHaulTitle);
    modMessages::SetTopmost();
    return true;
}

int frmAddVeloMiner::beginTestSlot() {
    currentBeforeTest_ = vm::CurrentVeloMiner;
    scratchSlot_ = 0;
    // A logger being changed is tested on its own slot, the one the window was opened for.
    testSlot_ = changeMode_ ? slot_ : 0;
    passwordBeforeTest_ = vm::IsSlot(testSlot_) ? vm::LoggerPassword[testSlot_] : QString();
    if (changeMode_) return testSlot_;
    // A logger being added is tested on a free slot of its own: no other logger's password
    // reaches it, and a password typed at the prompt lands in no other logger's record.
    // A Test still running on from an earlier window keeps its own.
    if (add::TestSlot != 0) return 0;
    const int s = add::LastFreeSlot();
    if (s == 0) return 0;
    scratchSlot_ = s;
    add::TestSlot = s;
    vm::ClearVeloMinerSlot(s);
    const QString model = cbxModel->currentText();
    vm::Model[s] = add::IsJobModel(model) ? model : model + kBlank + cbxSeries->currentText();
    vm::LoggerPassword[s] = txtPassword->text();
    passwordBeforeTest_ = vm::LoggerPassword[s];
    vm::ConnectionTimeout[s] = txtConnectionTimeout->text();
    modIdentify::FoundModel[s].clear();
    modIdentify::SeriesText[s].clear();
    vm::CurrentVeloMiner = s;
    testSlot_ = s;
    return s;
}

// The identification works on the Test's own slot, whatever logger was handled meanwhile
// (an Add stored while this Test runs on makes its logger the current one).
void frmAddVeloMiner::identifyOnTestSlot() {
    vm::CurrentVeloMiner = testSlot_;
    modIdentify::IdentifyLogger(true);
}

void frmAddVeloMiner::takeAcceptedPassword() {
    if (!vm::IsSlot(testSlot_)) return;
    const QString& accepted = vm::LoggerPassword[testSlot_];
    if (accepted == passwordBeforeTest_) return;
    // Shown whole, however long: the box's limit is for what the user types.
    txtPassword->setText(accepted);
}

void frmAddVeloMiner::endTestSlot() {
    if (scratchSlot_ == 0) return;
    // The slot was the Test's alone: no logger was stored there meanwhile.
    if (vm::SettingsRecords[scratchSlot_].isEmpty()) vm::ClearVeloMinerSlot(scratchSlot_);
    modIdentify::FoundModel[scratchSlot_].clear();
    modIdentify::SeriesText[scratchSlot_].clear();
    if (vm::CurrentVeloMiner == scratchSlot_) vm::CurrentVeloMiner = currentBeforeTest_;
    add::TestSlot = 0;
    scratchSlot_ = 0;
}

void frmAddVeloMiner::cmdTest_Click() {
    if (state::AddFormTesting) return;
    if (refusesTcpAddress() || refusesPhoneNumber()) return;
    if (!holdTerminalLink(!add::EthernetSelected)) return;
    testFromOptions_ = !changeMode_;
    state::AddFormTesting = true;
    state::CancelRequested = false;
    modPanelState::CommsAbort = false;
    DisableFormInputs();
    const QString savedCaption = windowTitle();
    ModemNotFound = false;
    DialIncomplete = false;
    modRS232::BusyPorts.clear();
    const QString checking =
        Pick(QStringLiteral(" Checking Online Status ..."), kBlank + Lang(808) + kEllipsis);
    setWindowTitle(checking);
    // The messages window the identification shows tells of this Test, not of one before.
    modMessages::ShowStatus(checking.trimmed());
    if (beginTestSlot() == 0) {
        endTest(savedCaption);
        return;
    }

    if (add::EthernetSelected) {
        modCommand::ConnectionType = links::Connection::Ethernet;
        modReceive::TcpConnected = false;
        // A socket left from before is closed; the terminal's is not.
        if (heldConnection_ != links::Connection::Ethernet) modEthernet::CloseEthernet();
        QString protocol = QStringLiteral("TCP");
        modEthernet::OpenEthernet(txtIP->text(), txtTCPPort->text(), protocol);
        for (int poll = 1; !modReceive::TcpConnected && poll <= 5; ++poll)
            modReply::Delay(1000);
        identifyOnTestSlot();
        // A Test whose window was cancelled meanwhile ends quietly: no box tells of a
        // window that is gone.
        if (state::AddFormOpen) {
            showFoundModel();
            modMessages::ClearTopmost();
            reportTest(QString());
            modMessages::SetTopmost();
        }
        endTest(savedCaption);
        return;
    }

    QString letter;
    if (add::DialupSelected) {
        const int port = PortNumber(cbxModemPort->currentText());
        TestViaModem(port);
        if (PortUnusable(port) || ModemNotFound || state::CancelRequested || DialIncomplete) {
            endTest(savedCaption);
            return;
        }
    } else {
        modCommand::ConnectionType = links::Connection::ComPort;
        letter = links::ParityLetter(cbxParity->currentText());
        modRS232::SetComPortSettings(cbxBaud->currentText(), letter, cbxDataBits->currentText(),
                                     cbxStopBits->currentText(), cbxFlowControl->currentText());
        modConnect::VeloMinerConnected = true;
        const int port = PortNumber(cbxPort->currentText());
        modRS232::OpenComPort(port);
        if (PortUnusable(port) || modRS232::BusyPorts.contains(cbxPort->currentText(), Qt::CaseInsensitive)) {
            // A busy port has been told; a port that did not open for another reason is told
            // here, naming its device.
            reportUnopenedPort(port);
            endTest(savedCaption);
            return;
        }
    }

    modCommand::SendCommand(txtPassword->text());
    modReply::Delay(1500);
    identifyOnTestSlot();
    if (!state::AddFormOpen) {
        endTest(savedCaption);
        return;
    }
    if (modIdentify::FoundModel[testSlot_].isEmpty()) {
        identifyOnTestSlot();
        if (!state::AddFormOpen) {
            endTest(savedCaption);
            return;
        }
    }
    showFoundModel();
    modMessages::ClearTopmost();
    reportTest(letter);
    modMessages::SetTopmost();
    endTest(savedCaption);
}

// The model and series the logger named are selected, so that OK stores the logger as it
// is: a model left at the window's default would never be found again on its link.
void frmAddVeloMiner::showFoundModel() {
    const int s = testSlot_;
    const QString& found = modIdentify::FoundModel[s];
    if (found.isEmpty()) return;
    const int model = cbxModel->findText(ModelKey(found), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (model >= 0) cbxModel->setCurrentIndex(model);
    const int series = cbxSeries->findText(QStringLiteral("Series ") + modIdentify::SeriesText[s],
                                           Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!add::IsJobModel(found) && series >= 0) cbxSeries->setCurrentIndex(series);
}

// The Test's box: what was found on the typed link, or that nothing was.
void frmAddVeloMiner::reportTest(const QString& parityLetter) {
    const int s = testSlot_;
    const QString model = modIdentify::FoundModel[s];
    const QString series = modIdentify::SeriesText[s];
    const QString title = Pick(QStringLiteral(" veloMiner Search"), kBlank + Lang(503));
    const bool found = !model.isEmpty();

    if (add::EthernetSelected) {
        const QString where = txtIP->text();
        const QString port = txtTCPPort->text();
        const QString text =
            found ? Pick(QStringLiteral("Found a ") + model + QStringLiteral(" at IP address ") + where +
                             QStringLiteral(" on TCP port ") + port + kBoxEnd,
                         Lang(500) + kBlank + model + kBlank + Lang(507) + kBlank + where + kBlank +
                             Lang(508) + kBlank + port + kBoxEnd)
                  : Pick(QStringLiteral("No veloMiners were found at IP address ") + where +
                             QStringLiteral(" on TCP port ") + port + kBoxEnd,
                         Lang(509) + kBlank + where + kBlank + Lang(508) + kBlank + port + kBoxEnd);
        ShowReport(text, dlg::vbInformation, title);
        return;
    }

    const bool serial = state::LinkType == links::LinkType::RS232;
    const QString modemPort = cbxModemPort->currentText();
    const QString line =
        cbxPort->currentText() + QStringLiteral(" @ ") + cbxBaud->currentText() + QLatin1Char(',');
    const QString tail = QLatin1Char(',') + cbxDataBits->currentText() + QLatin1Char(',') +
                         cbxStopBits->currentText() + QLatin1Char(',') + cbxFlowControl->currentText();
    if (!found) {
        const QString text =
            serial ? Pick(QStringLiteral("No veloMiners were found connected to Com Port ") + line +
                              parityLetter + tail + QStringLiteral(".    "),
                          Lang(505) + kBlank + line + parityLetter + tail + QStringLiteral(".    "))
                   : Pick(QStringLiteral("No veloMiners were found connected to the Modem on Com Port ") +
                              modemPort + kBoxEnd,
                          Lang(506) + kBlank + modemPort + kBoxEnd);
        ShowReport(text, dlg::vbCritical, title);
        return;
    }
    const bool job = add::IsJobModel(model);
    const QString seriesPart = job ? QString() : QStringLiteral(" Series ") + series;
    const QString seriesLang = job ? QString() : kBlank + Lang(501) + kBlank + series;
    QString text;
    if (serial) {
        const QString settings = line + cbxParity->currentText() + tail + kBoxEnd;
        text = Pick(QStringLiteral("Found a ") + model + seriesPart +
                        QStringLiteral(" connected to Com Port ") + settings,
                    Lang(500) + kBlank + model + seriesLang + kBlank + Lang(502) + kBlank + settings);
    } else {
        text =
            Pick(QStringLiteral("Found a ") + model + seriesPart +
                     QStringLiteral(" connected to the Modem on Com Port ") + modemPort + kBoxEnd,
                 Lang(500) + kBlank + model + seriesLang + kBlank + Lang(504) + kBlank + modemPort + kBoxEnd);
        setWindowTitle(
            Pick(QStringLiteral(" Found a ") + vm::Model[s], kBlank + Lang(500) + kBlank + vm::Model[s]));
    }
    ShowReport(text, dlg::vbInformation, title);
}

void frmAddVeloMiner::endTest(const QString& savedCaption) {
    const bool open = state::AddFormOpen;
    if (open) setWindowTitle(Pick(QStringLiteral(" Disconnecting ..."), kBlank + Lang(510) + kEllipsis));
    // To the modem, never down a call that stands.
    if (add::DialupSelected && modCommand::ConnectionType == links::Connection::ComPort)
        EscapeAndHangUp({QStringLiteral("at&h"), QStringLiteral("ath0")});
    closeOwnLink();
    if (open) takeAcceptedPassword();
    endTestSlot();
    // The Test's report box has told its outcome: the messages window, which the
    // identification brought up, does not stay over the windows below.
    modMessages::HideMessagesWindow();
    if (open) {
        setWindowTitle(savedCaption);
        activateWindow();
        EnableFormInputs();
    }
    state::AddFormTesting = false;
    state::CancelRequested = false;
    // Opened from the options window: its controls, locked while the test's messages showed,
    // are given back (in change mode the logger's own window holds them).
    if (testFromOptions_) modMessages::EnableOptionsControls();
    if (!open) {
        state::LinkType = linkTypeBefore_;
        const int owner = changeMode_ ? slot_ : vm::CurrentVeloMiner;
        if (vm::IsSlot(owner))
            if (const QPointer<frmVeloMiners> form = VeloMinerForms[owner]) form->setEnabled(true);
        deleteLater();
    }
}

void frmAddVeloMiner::TestViaModem(int port) {
    if (modPanelState::AbortRequested) return;
    const int s = testSlot_;
    const QString portText = QString::number(port);
    DialIncomplete = true;
    modJobs::VeloMinerLabel = vm::Model[s] + QStringLiteral(" via the Modem on Com ") + vm::PortOrAddress[s];
    auto caption = [this](const QString& english, const QString& language) {
        if (state::AddFormOpen) setWindowTitle(Pick(english, language));
    };
    caption(QStringLiteral("Looking for a Modem on Com ") + portText + kEllipsis,
            Lang(511) + kBlank + portText + kEllipsis);
    modReply::Delay(1000);

    modRS232::SetComPortSettings(cbxModemBaud->currentText(), QStringLiteral("N"), QStringLiteral("8"),
                                 QStringLiteral("1"), QStringLiteral("HWFC"));
    modRS232::OpenComPort(port);
    if (PortUnusable(port) || reportUnopenedPort(port)) return;
    const QString notHungUp = EscapeAndHangUp();
    const bool answered =
        notHungUp.isEmpty() && modConnect::ModemAnswers(QStringLiteral("ate0v1"), QStringLiteral("OK"));
    if (state::CancelRequested) {
        state::CancelRequested = false;
        return;
    }
    if (!answered) {
        modConnect::VeloMinerConnected = false;
        ModemNotFound = true;
        caption(QStringLiteral("Could Not Find a Modem on Com ") + portText + notHungUp,
                Lang(513) + kBlank + portText + notHungUp);
        modReply::Delay(1000);
        modMessages::HideMessagesWindow();
        if (modOptions::ShowMessages)
            dlg::MsgBox(
                Pick(QStringLiteral("Could not find a modem on com ") + portText + notHungUp + kBoxEnd,
                     Lang(513) + kBlank + portText + notHungUp + kBoxEnd),
                dlg::vbCritical, kKoHaulTitle);
        if (!modPanelState::CommandLine.isEmpty()) platform::EndProgram(modPanelState::kExitNotDone);
        state::CancelRequested = false;
        return;
    }
    modConnect::VeloMinerConnected = true;
    caption(QStringLiteral("Found a Modem on Com ") + portText, Lang(512) + kBlank + portText);
    modReply::Delay(1000);
    const QString number = txtPhoneNumber->text();
    caption(QStringLiteral("Dialling ") + number + kEllipsis, Lang(514) + kBlank + number + kEllipsis);

    const double keptTimeout = modReply::DefaultReplyTimeout;
    modReply::DefaultReplyTimeout = modConnect::ModemTimeoutMs();
    modCommand::SendCommand(txtInitString->text());
    modReply::Delay(2000);
    const bool connected =
        modConnect::ModemAnswers(QStringLiteral("atdt") + number, QStringLiteral("CONNECT"));
    if (state::CancelRequested) {
        state::CancelRequested = false;
        modReply::DefaultReplyTimeout = keptTimeout;
        return;
    }
    if (!connected) {
        // The modem's word for the call that failed (BUSY, NO CARRIER, ...), when it gave one.
        const QString why =
            modReply::LastReply.isEmpty() ? QString() : QStringLiteral(" : ") + modReply::LastReply;
        if (!CallStands()) modCommand::SendCommand(QStringLiteral("at&h"));
        modRS232::CloseComPort();
        modConnect::VeloMinerConnected = false;
        caption(QStringLiteral("Could Not Connect to ") + number + why, Lang(515) + kBlank + number + why);
        modReply::Delay(1000);
        dlg::MsgBox(Pick(QStringLiteral("Could not Connect to ") + number + why + kBoxEnd,
                         Lang(515) + kBlank + number + why + kBoxEnd),
                    dlg::vbCritical, kKoHaulTitle);
        modReply::DefaultReplyTimeout = keptTimeout;
        return;
    }
    DialIncomplete = false;
    // "CONNECT 9600": the rate the call runs at, from the result line itself.
    const QString speed = modReply::LastReply.mid(7).trimmed();
    caption(QStringLiteral("Connected at ") + speed + QStringLiteral(" baud"),
            Lang(516) + kBlank + speed + kBlank + Lang(524));
    modReply::Delay(2000);
    modReply::DefaultReplyTimeout = keptTimeout;
    caption(QStringLiteral("Looking for a ") + cbxModel->currentText() + kEllipsis,
            Lang(517) + kBlank + cbxModel->currentText() + kEllipsis);
    state::CancelRequested = false;
}

void frmAddVeloMiner::cmdResetModem_Click() {
    if (modPanelState::AbortRequested || state::AddFormTesting) return;
    if (!holdTerminalLink(true)) return;
    DisableFormInputs();
    state::LinkType = links::LinkType::Dialup;
    state::AddFormTesting = true;
    state::CancelRequested = false;
    const QString savedCaption = windowTitle();
    const double keptTimeout = modReply::DefaultReplyTimeout;
    modReply::DefaultReplyTimeout = 1500;
    const QString portText = cbxModemPort->currentText();
    const int port = PortNumber(portText);
    auto caption = [this](const QString& english, const QString& language) {
        if (state::AddFormOpen) setWindowTitle(Pick(english, language));
    };
    caption(QStringLiteral(" Looking for a Modem on Com ") + portText + kEllipsis,
            kBlank + Lang(518) + kBlank + portText + kEllipsis);
    modRS232::SetComPortSettings(cbxModemBaud->currentText(), QStringLiteral("N"), QStringLiteral("8"),
                                 QStringLiteral("1"), QStringLiteral("HWFC"));
    modRS232::OpenComPort(port);
    if (!PortUnusable(port) && !reportUnopenedPort(port)) {
        const QString notHungUp = EscapeAndHangUp();
        if (notHungUp.isEmpty()) modCommand::SendCommand(QStringLiteral("atz"));
        if (!notHungUp.isEmpty() || !modConnect::ModemAnswers(QStringLiteral("at"), QStringLiteral("OK"))) {
            caption(QStringLiteral(" No Modem Found on Com ") + portText + notHungUp,
                    kBlank + Lang(522) + kBlank + portText + notHungUp);
            modMessages::ClearTopmost();
            dlg::MsgBox(
                Pick(QStringLiteral("Could Not Find a Modem on Com Port ") + portText + notHungUp + kBoxEnd,
                     Lang(523) + kBlank + portText + notHungUp + kBoxEnd),
                dlg::vbCritical, Pick(QStringLiteral(" veloMiner Search"), kBlank + Lang(503)));
            modMessages::SetTopmost();
        } else {
            caption(QStringLiteral(" Found a Modem on Com ") + portText,
                    kBlank + Lang(519) + kBlank + portText);
            modReply::Delay(1000);
            modConnect::VeloMinerConnected = true;
            modCommand::SendCommand(txtInitString->text());
            modReply::Delay(1000);
            caption(QStringLiteral(" Modem Reset"), kBlank + Lang(520));
            modReply::Delay(1000);
            dlg::MsgBox(
                Pick(QStringLiteral("Modem Successfully Reset.     "), Lang(521) + QStringLiteral("     ")),
                dlg::vbInformation, kKoHaulTitle);
        }
    }
    if (modCommand::ConnectionType == links::Connection::ComPort && !CallStands())
        modConnect::ModemAnswers(QStringLiteral("at&h"), QStringLiteral("OK"));
    closeOwnLink();
    modReply::DefaultReplyTimeout = keptTimeout;
    state::AddFormTesting = false;
    state::CancelRequested = false;
    if (state::AddFormOpen) {
        setWindowTitle(savedCaption);
        EnableFormInputs();
    } else {
        state::LinkType = linkTypeBefore_;
        deleteLater();
    }
}

bool frmAddVeloMiner::holdTerminalLink(bool serial) {
    heldConnection_ = links::Connection::None;
    heldSocket_ = modEthernet::SocketIndex;
    heldComPort_ = modRS232::CurrentComPort;
    if (!state::TerminalOpen || !modConnect::LinkOpen()) return true;
    const auto& comm = frmTaskbar::instance().MSComm1;
    if (serial && comm.PortOpen()) {
        const QString text = QStringLiteral("The terminal holds the link on Com ") +
                             QString::number(modRS232::CurrentComPort) +
                             QStringLiteral(". Close the terminal before you test or reset a serial line") +
                             kBoxEnd;
        modMessages::ClearTopmost();
        dlg::MsgBox(text, dlg::vbExclamation, kKoHaulTitle);
        modMessages::SetTopmost();
        return false;
    }
    heldConnection_ = modCommand::ConnectionType;
    return true;
}

void frmAddVeloMiner::closeOwnLink() {
    const links::Connection held = heldConnection_;
    heldConnection_ = links::Connection::None;
    // The socket the TCP test opened; a serial port the terminal holds stays open.
    if (modEthernet::SocketIndex != heldSocket_) modEthernet::CloseEthernet();
    if (held != links::Connection::ComPort) modRS232::CloseComPort();
    if (held == links::Connection::None) return;
    // The terminal's link is the one its lines go to again.
    modEthernet::SocketIndex = heldSocket_;
    modRS232::CurrentComPort = heldComPort_;
    auto& taskbar = frmTaskbar::instance();
    if (held == links::Connection::Ethernet) {
        modReceive::TcpConnected = taskbar.Winsock1(heldSocket_).State() == platform::Winsock::sckConnected;
        modCommand::ConnectionType = modReceive::TcpConnected ? held : links::Connection::None;
    } else {
        modCommand::ConnectionType = taskbar.MSComm1.PortOpen() ? held : links::Connection::None;
    }
}
