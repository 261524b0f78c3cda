#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The settings files' "key=value" lines, read and written the same in both programs.
// Files are written whole, so that a file that cannot be written (a read-only install
// folder, a full disk) stays as it was.
namespace modSettingsFile {

// The value of a line that sets the key: what follows the line's first "=", when the name
// before it is the key (any case, blanks around the name passed over); nullopt for any
// other line. A value may hold any text, another key's name included.
std::optional<QString> ValueOfLine(const QString& line, const QString& key);

// Writes the file; false when it could not be written. *tell then gets the message for
// the user that names the file and why (every failure is told).
[[nodiscard]] bool Write(const QString& path, const QStringList& lines, QString* tell);

// The settings files the programs and kohaul-config write whole into the install folder:
// options.ini, found.ini, smart.ini, install.ini and the e-mail lists emaillist<n>.ini.
bool IsInstallFolderSettingsFile(const QString& name);
// Removes what a writer of those files that ended midway (killed, the computer
// switched off) left in the install folder: their new files (platform::NewFileName), the
// user's own that no writer holds. No other name is ever removed. Each program does so as it
// starts.
void DropLeftNewFiles(const QString& installFolder);

// The message for a settings file that could not be written, for the given reason; each
// program ends it as its boxes end.
QString NotSavedText(const QString& path, const QString& reason);

}  // namespace modSettingsFile
