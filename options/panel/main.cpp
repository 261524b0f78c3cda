#include <QApplication>

#include "library/frmTaskbar.h"
#include "platform/Dialogs.h"
#include "platform/SessionEnd.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kohaulop"));
    platform::Dialogs::SetDefaultTitle(QStringLiteral("kohaulop"));
    // The start-up window is loaded and never shown; it owns the link.
    frmTaskbar::instance();
    // The desktop session ending leaves the logger link quiet.
    platform::WatchSessionEnd([] { frmTaskbar::instance().Form_Unload(); });
    return 0;
}
