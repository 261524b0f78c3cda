/*
 * Drives one socket element at a time in the taskbar form's socket array. Each open closes the
 * current element first, loads a fresh element at the next index, clears the receive buffers and
 * waits for modReceive::TcpConnected to turn true. Nothing here sets that flag except to clear it,
 * so it must be set elsewhere while events are pumped.
 */
#include "unload/support/modEthernet.h"

#include "library/modCommand.h"
#include "platform/Clock.h"
#include "unload/engine/frmTaskbar.h"
#include "unload/support/modReply.h"
#include "unload/support/modVeloMinerSettings.h"

namespace modEthernet {

// Rises by one with every open, so no index is used twice until Reset closes all elements and sets
// it back to 0.
int SocketIndex = 0;
QString SocketHost;
QString SocketPort;

void Reset() {
    frmTaskbar::instance().Winsock1.CloseAll();
    SocketIndex = 0;
    SocketHost.clear();
    SocketPort.clear();
}

bool OpenEthernet(const QString& host, const QString& port, const QString& protocol) {
    auto& taskbar = frmTaskbar::instance();
    CloseEthernet();
    modCommand::ConnectionType = links::Connection::Ethernet;
    SocketHost = host;
    SocketPort = port;
    modReceive::SocketRxData.clear();

    SocketIndex += 1;
    platform::Winsock& element = taskbar.Winsock1.Load(SocketIndex);
    // Only the exact text "TCP" sets the protocol; any other value leaves the element's own
    // default.
    if (protocol == QLatin1String("TCP")) element.Protocol = platform::Winsock::sckTCPProtocol;
    element.RemoteHost = host;
    element.RemotePort = platform::Winsock::PortFromText(port);
    modReceive::RxChunk.clear();
    modReceive::SocketRxData.clear();
    element.Connect();

    // The connection is noticed at the end of a pause, so even a logger that accepts at
    // once costs one.
    modReceive::TcpConnected = false;
    const int timeout = modVeloMinerSettings::CurrentConnectionTimeout();
    int pauses = 0;
    // With a timeout of 5 the loop gives up after the sixth pause without a connection, since the
    // count must exceed the timeout.
    while (!modReceive::TcpConnected) {
        platform::PumpEvents(0);
        modReply::Delay(1000);
        // A connection that came up during the last pause counts.
        if (!modReceive::TcpConnected && ++pauses > timeout) return false;
    }
    return true;
}

void CloseEthernet() {
    // Before any open this closes the element at index 0.
    frmTaskbar::instance().Winsock1(SocketIndex).Close();
    modReceive::TcpConnected = false;
    modCommand::ConnectionType = links::Connection::None;
}

void SendEthernet(const QString& line) {
    // Each line is sent with a carriage return and line feed appended.
    frmTaskbar::instance().Winsock1(SocketIndex).SendData(line + QStringLiteral("\r\n"));
}

}  // namespace modEthernet
