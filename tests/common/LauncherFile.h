#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Desktop launchers read back as a desktop reads them.
namespace testenv {

// The key=value lines of the [Desktop Entry] group with the string escapes undone.
QMap<QString, QString> ReadLauncher(const QString& path);

// The argv an Exec value stands for: "%%" is "%", arguments split at blanks outside
// double quotes, and inside them \" \` \$ \\ stand for the character.
QStringList ExecArguments(const QString& exec);

}  // namespace testenv
