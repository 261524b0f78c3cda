#pragma once

#include <QString>
#include <QStringList>

// Desktop icons: freedesktop launchers (.desktop files) in the user's desktop folder.
namespace platform {

// The desktop folder (made when missing); empty when there is none to be had.
QString DesktopFolder();

// Places a launcher named `name` that starts `program` with `arguments` (an argv list,
// never a shell line) in `workingFolder`. The file is <name>.desktop, the name made safe
// for a file name, mode 0755 (and marked trusted where the desktop keeps such a mark),
// written whole. Returns its path, or an empty text when it could not be written.
[[nodiscard]] QString CreateDesktopLauncher(const QString& name, const QString& program,
                                            const QStringList& arguments, const QString& workingFolder);

// The pieces of a launcher, exposed for the tests and for callers that name the file.
QString LauncherFileName(const QString& name);
// The Exec value: each argument quoted, "%" doubled, then the key-file string escapes.
QString LauncherExecValue(const QString& program, const QStringList& arguments);

}  // namespace platform
