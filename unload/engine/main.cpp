#include <QApplication>

#include "platform/Dialogs.h"
#include "unload/engine/frmTaskbar.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kohaul"));
    platform::Dialogs::SetDefaultTitle(QStringLiteral("kohaul"));
    frmTaskbar::instance();
    return 0;
}
