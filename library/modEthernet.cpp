/*
 * Opens, closes and writes the control panel's socket link. Each open loads a fresh element of the
 * taskbar's Winsock1 array at the next SocketIndex and marks the link as Ethernet for modCommand;
 * close and send act on the element at SocketIndex.
 */
#include "library/modEthernet.h"

#include "library/frmTaskbar.h"
#include "library/modCommand.h"

namespace modEthernet {

int SocketIndex = 0;
QString SocketHost;
QString SocketPort;
QString SocketProtocol;

void Reset() {
    SocketIndex = 0;
    SocketHost.clear();
    SocketPort.clear();
    SocketProtocol.clear();
}

void OpenEthernet(const QString& host, const QString& port, QString& protocol) {
    auto& taskbar = frmTaskbar::instance();
    modCommand::ConnectionType = links::Connection::Ethernet;
    modReceive::SocketRxData.clear();
    SocketIndex += 1;
    platform::Winsock& element = taskbar.Winsock1.Load(SocketIndex);
    SocketHost = host;
    SocketPort = port;
    SocketProtocol = protocol;
    // Any protocol text other than "TCP" leaves the element's protocol as loaded.
    if (protocol == QLatin1String("TCP")) element.Protocol = platform::Winsock::sckTCPProtocol;
    element.RemoteHost = host;
    element.RemotePort = platform::Winsock::PortFromText(port);
    modReceive::RxChunk.clear();
    modReceive::SocketRxData.clear();
    element.Connect();
}

void CloseEthernet() {
    frmTaskbar::instance().Winsock1(SocketIndex).Close();
    // Only a TCP link clears the connected flag and the link type; any other protocol keeps
    // ConnectionType at Ethernet.
    if (SocketProtocol == QLatin1String("TCP")) {
        modReceive::TcpConnected = false;
        modCommand::ConnectionType = links::Connection::None;
    }
}

void SendEthernet(const QString& line) {
    // A socket that is not connected drops the line without a word.
    frmTaskbar::instance().Winsock1(SocketIndex).SendData(line + QStringLiteral("\r\n"));
}

}  // namespace modEthernet
