#include "unload/support/modRS232.h"

#include "unload/engine/frmTaskbar.h"

namespace modRS232 {

void ComPortSend(const QString& line) {
    auto& comm = frmTaskbar::instance().MSComm1;
    if (comm.PortOpen()) comm.Output(line + QStringLiteral("\r\n"));
}

}  // namespace modRS232
