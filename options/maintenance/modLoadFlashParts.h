#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/OutputFolder.h"

// The work files of the flash chain ("temp", "cleantemp", "temp.bin", "temp.sre"), kept in
// the install folder, which other users may be able to write to. Every one is made, read and
// removed through the install folder as the chain opened it, by name, whatever AppPath names
// by then: a new one is made new (never through a link), only the user's own plain file is
// read or removed, and anything else at a work file's name (a link, whoever made it, a pipe,
// another user's file) is left as it is and named in the box of the step that met it.
namespace modLoad {

// The install folder the chain holds; closed while no chain runs.
extern platform::OutputFolder FlashFolder;

// The install folder held from the chain's first work file to its end (SendFlashProgram);
// opened by the first step that needs it. Closed, with the text that says why in *error,
// when it cannot be opened.
const platform::OutputFolder& FlashWorkFolder(QString* error = nullptr);
// The chain has ended: the folder is let go.
void ReleaseFlashWorkFolder();

// Why what stands at the name in the folder is no work file the chain may use: the text
// naming it; empty for nothing or the user's own plain file.
QString WorkFileRefusal(const platform::OutputFolder& folder, const QString& name);
// The name made free for a new work file: the user's own plain file there is removed,
// anything else refused. Empty when it is free, else the text that says why.
QString ClearWorkFile(const platform::OutputFolder& folder, const QString& name);
// A new work file of the name holding the bytes, readable by the user alone; empty when it
// was written, else the text that says why.
QString WriteWorkFile(const platform::OutputFolder& folder, const QString& name, const QByteArray& bytes);
// The user's own plain work file whole; nullopt with the text that says why in *error.
std::optional<QByteArray> ReadWorkFile(const platform::OutputFolder& folder, const QString& name,
                                       QString* error);
// The user's own plain work files of those names removed; anything else is left for the next
// preparation to name.
void RemoveWorkFiles(const QStringList& names);

}  // namespace modLoad
