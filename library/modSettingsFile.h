#pragma once

#include <QString>
#include <QStringList>

// The writing of a settings file, the same in both programs: written whole, so that a file
// that cannot be written (a read-only install folder, a full disk) stays as it was.
namespace modSettingsFile {

// When a failed write is told: once, until the file has been written again, so that a
// folder that stays read-only does not repeat it at every save; or at every failure, for
// a write the user has just asked for and waits on (a dialog's Ok).
enum class Tell { Once, EveryTime };

// Writes the file; false when it could not be written. *tell then gets the message for
// the user that names the file and why, as `when` says (else it is empty).
[[nodiscard]] bool Write(const QString& path, const QStringList& lines, QString* tell,
                         Tell when = Tell::Once);

// The message for a settings file that could not be written, for the given reason; each
// program ends it as its boxes end.
QString NotSavedText(const QString& path, const QString& reason);

}  // namespace modSettingsFile
