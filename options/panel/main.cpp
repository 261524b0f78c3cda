#include <QApplication>

#include "library/frmTaskbar.h"
#include "platform/Dialogs.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kohaulop"));
    platform::Dialogs::SetDefaultTitle(QStringLiteral("kohaulop"));
    // The start-up window is loaded and never shown; it owns the link.
    frmTaskbar::instance();
    return 0;
}
