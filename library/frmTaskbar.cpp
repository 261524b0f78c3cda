#include "library/frmTaskbar.h"

#include "library/modCommand.h"
#include "library/modEthernet.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modSocketEvents.h"
#include "options/maintenance/frmReceive.h"
#include "platform/Dialogs.h"

namespace modReceive {
QString SocketRxData;
QString RxChunk;
bool TcpConnected = false;
int RThresholdValue = 1;

void Reset() {
    SocketRxData.clear();
    RxChunk.clear();
    TcpConnected = false;
    RThresholdValue = 1;
}
}  // namespace modReceive

using namespace modReceive;

frmTaskbar::frmTaskbar() {
    setObjectName(QStringLiteral("frmTaskbar"));
    MSComm1.setObjectName(QStringLiteral("MSComm1"));
    Winsock1.setObjectName(QStringLiteral("Winsock1"));
    txtCharacterWindow.onChange = [this] { txtCharacterWindow_Change(); };
    connect(&MSComm1, &platform::MSComm::OnComm, this, &frmTaskbar::MSComm1_OnComm);
    connect(&Winsock1, &platform::WinsockArray::DataArrival, this, &frmTaskbar::Winsock1_DataArrival);
    connect(&Winsock1, &platform::WinsockArray::Connected, this, &frmTaskbar::Winsock1_Connect);
    connect(&Winsock1, &platform::WinsockArray::Closed, this, &frmTaskbar::Winsock1_Close);
    connect(&Winsock1, &platform::WinsockArray::Error, this, &frmTaskbar::Winsock1_Error);
}

frmTaskbar::~frmTaskbar() {
    txtCharacterWindow.onChange = nullptr;
    Winsock1.disconnect(this);
    MSComm1.disconnect(this);
}

void frmTaskbar::MSComm1_OnComm() {
    if (MSComm1.CommEvent() == platform::MSComm::comEvReceive) ReadComPort();
    // The serial line went away (unplugged, or its far end hung up): what came before it is
    // kept, and the link is down as when the logger closes a socket.
    if (MSComm1.CommEvent() == platform::MSComm::comEventDeviceLost) {
        ReadComPort();
        if (modCommand::ConnectionType == links::Connection::ComPort) {
            modCommand::ConnectionType = links::Connection::None;
            modMessages::ShowLinkClosed();
        }
    }
}

void frmTaskbar::ReadComPort() {
    // No second receive event while the input is drained; no pumping in here.
    MSComm1.setRThreshold(0);
    while (MSComm1.InBufferCount() >= 1)
        ProcessReceivedData(links::Connection::ComPort);
    MSComm1.setRThreshold(RThresholdValue);
}

void frmTaskbar::ProcessReceivedData(links::Connection source) {
    if (source == links::Connection::ComPort) {
        RxChunk = MSComm1.Input();
    } else if (source == links::Connection::Ethernet) {
        RxChunk = SocketRxData;
    }
    txtCharacterWindow.append(RxChunk);
    txtTerminal.append(RxChunk);
    // The pane takes the text from the event loop, after this chunk has been handled.
    if (TerminalMirrorOn()) frmReceive::instance().ShowReceivedLater();
}

bool frmTaskbar::TerminalMirrorOn() {
    return modMaintenanceState::TerminalOpen && !modPanelState::TerminalConnecting &&
           !modPanelState::SearchRunning && !modMaintenanceState::AddFormTesting;
}

void frmTaskbar::txtCharacterWindow_Change() {
    if (txtCharacterWindow.Length() > kReplyBufferLimit) txtCharacterWindow.setText(QString());
}

void frmTaskbar::Winsock1_DataArrival(int index, qint64 /*bytesTotal*/) {
    modSocketEvents::Winsock1_DataArrival(Winsock1, index, SocketRxData,
                                          [this](links::Connection src) { ProcessReceivedData(src); });
}

void frmTaskbar::Winsock1_Connect(int index) {
    if (Winsock1(index).State() == platform::Winsock::sckConnected) {
        TcpConnected = true;
        modRS232::CurrentComPort = 9;
    } else {
        modReply::Delay(500);
        modCommand::ConnectionType = links::Connection::None;
        TcpConnected = false;
    }
}

void frmTaskbar::Winsock1_Close(int /*index*/) {
    modCommand::ConnectionType = links::Connection::None;
    TcpConnected = false;
    modMessages::ShowLinkClosed();
}

void frmTaskbar::Winsock1_Error(int /*index*/, int number, const QString& description) {
    // The login tests read their own failures from their reply waits.
    if (modPanelState::SMTPTestSession || modPanelState::FTPTestSession) return;
    const QString lead = modLanguage::LanguageInUse ? modLanguage::GetLangText(561) + QLatin1Char(' ')
                                                    : QStringLiteral("Error number ");
    const QString text = lead + QString::number(number) + QLatin1Char('.') + QString(15, QLatin1Char(' ')) +
                         QStringLiteral("\r\n") + description;
    platform::Dialogs::MsgBox(text, platform::Dialogs::vbExclamation,
                              QStringLiteral("Ethernet Engine : Error"));
    modEthernet::CloseEthernet();
}

void frmTaskbar::Form_Unload() {
    // Settings and data files are written whole and closed at once: none is held open.
    const auto serial = [] { return modCommand::ConnectionType == links::Connection::ComPort; };
    if (serial()) {
        MSComm1.setRThreshold(0);
        MSComm1.setInBufferCount(0);
    }
    modReply::Delay(500);
    // The line primitive adds its own line end: the logger gets the quit line and two.
    modCommand::SendCommand(QStringLiteral("Q /H/r\r\n"));
    modReply::Delay(500);
    if (serial()) {
        MSComm1.setRThreshold(1);
        MSComm1.setInBufferCount(0);
    }
    if (Winsock1.Exists(modEthernet::SocketIndex)) Winsock1(modEthernet::SocketIndex).Close();
}
