#include "platform/QtFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace platform {

void LoadQtFilesFromTheSystemOnly() {
    if (!QFile::exists(QStringLiteral(":/qt/etc/qt.conf"))) {
        std::fputs(
            "This program was built without its own qt.conf, and would read one another user may have "
            "put beside it: it does not start.\n",
            stderr);
        std::exit(EXIT_FAILURE);
    }
    // Qt adds the executable's folder to the plugin folders as the application object is made,
    // and keeps out only what was taken out of the folders it knew before: the folder is put
    // among those for a moment (as QT_PLUGIN_PATH puts a folder there), and taken out again.
    // The user's own QT_PLUGIN_PATH is Qt's to read afterwards, as ever.
    const QString folder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).canonicalPath();
    const bool set = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray given = qgetenv("QT_PLUGIN_PATH");
    qputenv("QT_PLUGIN_PATH", QFile::encodeName(folder));
    QStringList paths = QCoreApplication::libraryPaths();
    paths.removeAll(folder);
    QCoreApplication::setLibraryPaths(paths);
    if (set)
        qputenv("QT_PLUGIN_PATH", given);
    else
        qunsetenv("QT_PLUGIN_PATH");
}

}  // namespace platform
