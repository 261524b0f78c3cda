#include "unload/support/modEthernet.h"

#include "unload/engine/frmTaskbar.h"

namespace modEthernet {

int SocketIndex = 0;

void SendEthernet(const QString& line) {
    frmTaskbar::instance().Winsock1(SocketIndex).SendData(line + QStringLiteral("\r\n"));
}

}  // namespace modEthernet
