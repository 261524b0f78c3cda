#include "unload/engine/frmTaskbar.h"

frmTaskbar::frmTaskbar() {
    setObjectName(QStringLiteral("frmTaskbar"));
    MSComm1.setObjectName(QStringLiteral("MSComm1"));
    Winsock1.setObjectName(QStringLiteral("Winsock1"));
}

frmTaskbar::~frmTaskbar() = default;
