#include "platform/QtFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

[[noreturn]] void Refuse(const char* why) {
    std::fprintf(stderr, "%s: it does not start.\n", why);
    std::exit(EXIT_FAILURE);
}

// The folders Qt may take for the executable's as the application object is made: the one
// /proc names, reckoned as Qt reckons it; and the current folder, which Qt takes where the
// executable's file is gone (replaced while the program starts: /proc then names no file).
QStringList FoldersQtMayTakeForOurs() {
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    // Without /proc, Qt goes by the name the program was started by, which is not known here.
    if (!exe.exists() || !exe.isSymLink())
        Refuse(
            "This program cannot tell the folder it was started from (/proc is not there), where "
            "Qt would look for plugins another user may have put");
    QString folder = exe.canonicalFilePath();
    folder.truncate(folder.lastIndexOf(QLatin1Char('/')));
    QStringList folders{QDir(folder).canonicalPath(), QDir::current().canonicalPath()};
    // A folder of the user's own QT_PLUGIN_PATH is theirs to choose.
    for (const QString& chosen : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':')))
        if (!chosen.isEmpty()) folders.removeAll(QDir(chosen).canonicalPath());
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

}  // namespace

void LoadQtFilesFromTheSystemOnly() {
    if (!QFile::exists(QStringLiteral(":/qt/etc/qt.conf")))
        Refuse(
            "This program was built without its own qt.conf, and would read one another user may have "
            "put beside it");
    // Qt adds the executable's folder to the plugin folders as the application object is made,
    // and keeps out only what was taken out of the folders it knew before: the folders are put
    // among those for a moment (as QT_PLUGIN_PATH puts a folder there), and taken out again.
    // The user's own QT_PLUGIN_PATH is Qt's to read afterwards, as ever.
    const QStringList folders = FoldersQtMayTakeForOurs();
    const bool set = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray given = qgetenv("QT_PLUGIN_PATH");
    qputenv("QT_PLUGIN_PATH", QFile::encodeName(folders.join(QLatin1Char(':'))));
    QStringList paths = QCoreApplication::libraryPaths();
    for (const QString& folder : folders)
        paths.removeAll(folder);
    QCoreApplication::setLibraryPaths(paths);
    if (set)
        qputenv("QT_PLUGIN_PATH", given);
    else
        qunsetenv("QT_PLUGIN_PATH");
}

}  // namespace platform
