#include "unload/engine/frmTaskbar.h"

#include "library/modCommand.h"
#include "library/modSocketEvents.h"
#include "unload/support/modRS232.h"
#include "unload/support/modUnloadState.h"

namespace modReceive {
QString SocketRxData;
QString RxChunk;
bool TcpConnected = false;
}  // namespace modReceive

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
    // Only received characters matter here; the carrier is read where it is needed.
    if (MSComm1.CommEvent() == platform::MSComm::comEvReceive) ReadComPort();
}

void frmTaskbar::ReadComPort() {
    // No second receive event while the input is drained.
    MSComm1.setRThreshold(0);
    while (MSComm1.InBufferCount() >= 1)
        ProcessReceivedData(QStringLiteral("ComPort"));
    MSComm1.setRThreshold(modRS232::RThresholdValue);
}

void frmTaskbar::ProcessReceivedData(const QString& source) {
    if (source == QLatin1String("ComPort")) {
        modReceive::RxChunk = MSComm1.Input();
    } else if (source == QLatin1String("Ethernet")) {
        modReceive::RxChunk = modReceive::SocketRxData;
    }
    txtCharacterWindow.append(modReceive::RxChunk);
}

void frmTaskbar::txtCharacterWindow_Change() {
    if (txtCharacterWindow.Length() > kReplyBufferLimit) txtCharacterWindow.setText(QString());
}

void frmTaskbar::Winsock1_DataArrival(int index, qint64 /*bytesTotal*/) {
    modSocketEvents::Winsock1_DataArrival(Winsock1, index, modReceive::SocketRxData,
                                          [this](const QString& src) { ProcessReceivedData(src); });
}

void frmTaskbar::Winsock1_Connect(int index) {
    if (Winsock1(index).State() == platform::Winsock::sckConnected) {
        modReceive::TcpConnected = true;
    } else {
        modCommand::ConnectionType = QStringLiteral("None");
        modReceive::TcpConnected = false;
    }
}

void frmTaskbar::Winsock1_Close(int /*index*/) {
    // While a logger is being handled a peer's close changes nothing: later sends go
    // nowhere and the waits run out.
    if (modUnloadState::LinkOpen) return;
    modCommand::ConnectionType = QStringLiteral("None");
    modReceive::TcpConnected = false;
}

void frmTaskbar::Winsock1_Error(int /*index*/, int /*number*/, const QString& /*description*/) {
    // A failed connect shows as the connect wait running out; a dropped peer as missing data.
}
