#include "unload/engine/frmSmart.h"

frmSmart::frmSmart() : pbStatus(this), cmdUnload(this) {
    setObjectName(QStringLiteral("frmSmart"));
    pbStatus.setObjectName(QStringLiteral("pbStatus"));
    cmdUnload.setObjectName(QStringLiteral("cmdUnload"));
    cmdUnload.setText(QStringLiteral("Unload"));
    setWindowTitle(QStringLiteral(" veloMiner KoHaul"));
}

frmSmart::~frmSmart() = default;

void frmSmart::ShowStatusText(const QString& text) {
    setWindowTitle(text);
}

void frmSmart::SetTopmost(bool on) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    // Changing the flags of a shown window hides it; it is shown again at once.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
}
